#include "peers/ServiceServer.h"

#include "platform/clock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void nonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}
} // namespace

ServiceServer::ServiceServer(const SessionOptions& options) : m_options(options) {
    m_factory = [this] { return std::make_unique<ServiceSession>(m_options); };
}

ServiceServer::~ServiceServer() {
    for (Connection& c : m_connections) ::close(c.fd);
    if (m_listener >= 0) ::close(m_listener);
}

int ServiceServer::listen(uint16_t port) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0) return -1;
    int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Loopback only: the test service has no business answering the network.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(m_listener, 8) < 0) {
        int e = errno;
        ::close(m_listener);
        m_listener = -1;
        errno = e;
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    nonBlocking(m_listener);
    return 0;
}

void ServiceServer::close(Connection& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
}

bool ServiceServer::poll() {
    bool busy = false;
    if (m_listener >= 0) {
        for (;;) {
            int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) break;
            nonBlocking(fd);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Connection c{fd, std::shared_ptr<ServiceSession>(m_factory()), {}};
            m_all.push_back(c.session);
            m_connections.push_back(std::move(c));
            busy = true;
        }
    }
    uint64_t now = pc_ticks_ms();
    for (Connection& c : m_connections) {
        uint8_t buf[4096];
        for (;;) {
            ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                c.session->receive(buf, size_t(n), now);
                busy = true;
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) close(c);
            break;
        }
        if (c.fd < 0) continue;
        std::vector<uint8_t> out = c.session->output(now);
        c.pending.insert(c.pending.end(), out.begin(), out.end());
        while (!c.pending.empty()) {
            ssize_t n = ::send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            c.pending.erase(c.pending.begin(), c.pending.begin() + n);
            busy = true;
        }
        if (c.session->dropLine()) close(c);
    }
    std::erase_if(m_connections, [](const Connection& c) { return c.fd < 0; });
    return busy;
}

void ServiceServer::waitForActivity(int ms) {
    std::vector<pollfd> fds;
    if (m_listener >= 0) fds.push_back({m_listener, POLLIN, 0});
    for (const Connection& c : m_connections)
        fds.push_back({c.fd, short(POLLIN | (c.pending.empty() ? 0 : POLLOUT)), 0});
    ::poll(fds.data(), nfds_t(fds.size()), ms);
}
