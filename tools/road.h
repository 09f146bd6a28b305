// The road of one visit without any screen: the client API over the real communication stack
// (serial driver on the emulated UART, emulated modem and terminal server, loopback TCP) to
// the test service with its registry, both running in this process on the test clock. The
// road program and the end-to-end tests drive the client through it.
#pragma once
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"

#include <memory>
#include <string>
#include <vector>

class Modem;

class Road {
  public:
    // players: fixture text ("NICKNAME,PASSWORD[,online]" lines).
    explicit Road(const std::string& players);
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    bool ready() const { return m_ready; }
    const std::string& problem() const { return m_problem; }

    // The options of the service's next connections.
    SessionOptions options;
    ServiceRegistry registry;

    Modem* modem() const;
    // The newest connection the service accepted, or null.
    RegistrySession* lastSession() const;
    // The connections in the order the service accepted them, closed ones included.
    RegistrySession* session(int i) const;
    int connections() const { return int(m_server.sessions().size()); }
    // The service's port, for a second connection made beside the client's.
    uint16_t port() const { return m_server.port(); }
    // Polls the client side a number of times (the main loop's part while no call waits).
    void settle(int passes = 200);

  private:
    ServiceServer m_server;
    std::vector<char*> m_argv;
    bool m_ready = false;
    std::string m_problem;
};
