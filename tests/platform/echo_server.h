// A TCP echo server on loopback for tests, on a port of its own choosing. It serves one
// connection at a time on a thread and echoes every byte until the peer closes; it can be
// told to drop each connection as soon as it is accepted.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class EchoServer {
  public:
    explicit EchoServer(bool drop_at_once = false) : m_drop(drop_at_once) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_listen, 4);
        m_thread = std::thread([this] { run(); });
    }
    ~EchoServer() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        int client = m_client.load();
        if (client >= 0) ::shutdown(client, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }
    long echoed() const { return m_echoed; }
    int connections() const { return m_connections; }

    // A port where nothing listens: connections to it are refused.
    static int closed_port() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

  private:
    void run() {
        while (!m_stop) {
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            ++m_connections;
            m_client = fd;
            if (m_drop) {
                m_client = -1;
                ::close(fd);
                continue;
            }
            char buf[4096];
            for (;;) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                ssize_t off = 0;
                while (off < n) {
                    ssize_t w = ::send(fd, buf + off, size_t(n - off), MSG_NOSIGNAL);
                    if (w <= 0) break;
                    off += w;
                }
                m_echoed += n;
            }
            m_client = -1;
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    bool m_drop;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_echoed{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_client{-1};
    std::thread m_thread;
};
