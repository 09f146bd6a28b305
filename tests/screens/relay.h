// A relay in front of the test service on the loopback interface, for runs of the real client:
// each connection made to it is passed on to the service byte for byte, on a thread of its own
// that wakes only for its sockets and its stop. It counts the bytes it passes both ways and,
// when told to, closes the first connection without a word, from both sides, once that many
// of the service's bytes have reached the caller.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

class Relay {
  public:
    // dropFirstAfter < 0: no connection is dropped.
    explicit Relay(int servicePort, long dropFirstAfter = -1)
        : m_servicePort(servicePort), m_dropAfter(dropFirstAfter) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0 ||
            ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~Relay() {
        if (m_thread.joinable()) {
            (void)!::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (int fd : {m_listen, m_stop[0], m_stop[1]})
            if (fd >= 0) ::close(fd);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // 0 when the relay could not listen.
    int port() const { return m_port; }
    // Bytes passed on so far, both ways.
    long bytes() const { return m_bytes.load(); }
    // Whether the first connection was closed as it was meant to be.
    bool dropped() const { return m_dropped.load(); }

  private:
    struct Pair {
        int caller = -1, service = -1;
        long toCaller = 0; // bytes of the service's relayed
        bool dropping = false;
    };
    void run() {
        std::vector<Pair> pairs;
        int accepted = 0;
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.caller, POLLIN, 0});
                fds.push_back({p.service, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents) break;
            for (size_t i = 0; i < pairs.size(); ++i) {
                Pair& p = pairs[i];
                if (relay(p, fds[2 + 2 * i].revents, fds[3 + 2 * i].revents)) continue;
                ::close(p.caller);
                ::close(p.service);
                p.caller = p.service = -1;
            }
            std::erase_if(pairs, [](const Pair& p) { return p.caller < 0; });
            if (fds[1].revents & POLLIN) {
                Pair p;
                p.caller = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                p.dropping = m_dropAfter >= 0 && accepted++ == 0;
                if (p.caller >= 0 && connectToService(&p.service))
                    pairs.push_back(p);
                else if (p.caller >= 0)
                    ::close(p.caller);
            }
        }
        for (const Pair& p : pairs) {
            ::close(p.caller);
            ::close(p.service);
        }
    }
    // False once the pair is to be closed.
    bool relay(Pair& p, short fromCaller, short fromService) {
        char buffer[4096];
        if (fromCaller) {
            const ssize_t n = ::recv(p.caller, buffer, sizeof buffer, 0);
            if (n <= 0 || ::send(p.service, buffer, size_t(n), MSG_NOSIGNAL) != n) return false;
            m_bytes += n;
        }
        if (fromService) {
            ssize_t n = ::recv(p.service, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            if (p.dropping && p.toCaller + n >= m_dropAfter) n = m_dropAfter - p.toCaller;
            if (n > 0 && ::send(p.caller, buffer, size_t(n), MSG_NOSIGNAL) != n) return false;
            p.toCaller += n;
            m_bytes += n;
            if (p.dropping && p.toCaller >= m_dropAfter) {
                m_dropped = true;
                return false;
            }
        }
        return true;
    }
    bool connectToService(int* fd) const {
        *fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(m_servicePort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (*fd >= 0 && ::connect(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            int one = 1;
            (void)::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return true;
        }
        if (*fd >= 0) ::close(*fd);
        return false;
    }

    int m_servicePort;
    long m_dropAfter;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::atomic<long> m_bytes{0};
    std::atomic<bool> m_dropped{false};
    std::thread m_thread;
};
