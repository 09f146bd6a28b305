// The test service's listener: a TCP port on the loopback interface, one session per
// connection. poll() does one round without blocking, so the service runs either from its
// own program's loop or inside a test, beside the client, on the test clock.
#pragma once
#include "peers/ServiceSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ServiceServer {
  public:
    using SessionFactory = std::function<std::unique_ptr<ServiceSession>()>;

    explicit ServiceServer(const SessionOptions& options = {});
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). 0, or -1 with errno set.
    int listen(uint16_t port);
    uint16_t port() const { return m_port; }
    // Accepts, reads, runs the sessions and writes what they have, without blocking.
    // Returns whether anything happened.
    bool poll();
    // Waits up to ms for the sockets to have something (the program's loop uses it).
    void waitForActivity(int ms);
    void setFactory(SessionFactory factory) { m_factory = std::move(factory); }

    // Sessions of the connections accepted so far, the closed ones included.
    const std::vector<std::shared_ptr<ServiceSession>>& sessions() const { return m_all; }
    int openConnections() const { return int(m_connections.size()); }

  private:
    struct Connection {
        int fd;
        std::shared_ptr<ServiceSession> session;
        std::vector<uint8_t> pending; // accepted by the session, not yet taken by the socket
    };
    void close(Connection& c);

    SessionOptions m_options;
    SessionFactory m_factory;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<Connection> m_connections;
    std::vector<std::shared_ptr<ServiceSession>> m_all;
};

// Options of the test service's program; an empty string on success, else the complaint.
struct ServiceConfig {
    uint16_t port = 7018;
    SessionOptions session;
    bool verbose = false;
    std::string players; // fixture of players ("NICKNAME,PASSWORD[,online]" lines), or none
    std::string tables;  // rows of the server tables ("TYPE field=value; ..." lines), or none
};
std::string parseServiceOptions(int argc, char** argv, ServiceConfig& config);
const char* serviceUsage();
