// The road of one visit without any screen: the client API over the real communication stack
// (serial driver on the emulated UART, emulated modem and terminal server, loopback TCP) to
// the test service with its registry, both running in this process on the test clock. The
// road program and the end-to-end tests drive the client through it.
#pragma once
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"
#include "service/api.h"

#include <memory>
#include <string>
#include <vector>

class Modem;

// A service elsewhere, reached as the client reaches its own: the terminal server is asked for
// this host and port. An empty host means the test service in this process.
struct RoadService {
    std::string host;
    uint16_t port = 0;
};

class Road {
  public:
    // players: fixture text ("NICKNAME,PASSWORD[,online]" lines), for the service in this
    // process. With a service elsewhere the road runs on the real clock and serves nothing.
    explicit Road(const std::string& players, const RoadService& elsewhere = {});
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
    // The service itself, for its bounds (its slots, what refused connections may hold).
    ServiceServer& server() { return m_server; }
    // Polls the client side a number of times (the main loop's part while no call waits).
    void settle(int passes = 200);
    bool elsewhere() const { return !m_elsewhere.host.empty(); }
    // Moves the test clock on, as every poll and pass does, unless bytes are crossing a socket
    // between the two ends: they take real time, and the clock running on meanwhile, a
    // millisecond a poll, would time the links out on a busy machine. A test's own advances
    // go straight to the clock.
    void advance(uint64_t ms);
    // How far each platform poll moves the test clock: 1 ms, or more for a test whose waits
    // are long beside what its line carries in that time (a slow paced line, a free one), or
    // less where the dialler must read faster than a paced line brings (a byte costs it about
    // a dozen polls). Steps below a millisecond add up until they make one.
    void setPollStep(uint64_t ms) { setPollStepUs(ms * 1000u); }
    void setPollStepUs(uint64_t us) { m_pollStepUs = us ? us : 1; }
    // One poll's step of the clock.
    void pollTick();
    // Whether bytes written on a socket between the two ends have not yet been acknowledged.
    bool crossing() const;
    // A socket of the caller's to the service beside the client's own (a second player's):
    // the clock holds for bytes crossing it too.
    void watch(int fd) { m_watched.push_back(fd); }

  private:
    ServiceServer m_server;
    RoadService m_elsewhere;
    std::vector<char*> m_argv;
    std::vector<int> m_watched;
    uint64_t m_pollStepUs = 1000;
    uint64_t m_owedUs = 0; // steps not yet a whole millisecond
    bool m_ready = false;
    std::string m_problem;
};

// Polls both ends until an answer of kind M reaches "A": the answer, or null after 5000
// passes. Each refusal met on the way goes to refused.
template <class M> std::unique_ptr<M> roadAwait(Road& road, void (*refused)(const char* text)) {
    for (int pass = 0; pass < 5000; ++pass) {
        road.settle(1);
        while (vkA && vkA->ready() > 0) {
            std::unique_ptr<Message> m(vkA->read());
            if (!m) break;
            if (auto* wanted = message_cast<M>(m.get())) {
                (void)m.release();
                return std::unique_ptr<M>(wanted);
            }
            if (auto* e = message_cast<Merror>(m.get())) refused(e->text.c_str());
        }
    }
    return nullptr;
}
