#include "platform/termserver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr size_t kPendingLimit = 64 * 1024; // bytes from the caller waiting for the socket
constexpr size_t kReadChunk = 16 * 1024;
// The layer polls on every port access, thousands of times a millisecond; the socket need
// not be asked that often. After an empty read it is left alone for a few polls, and small
// writes are gathered for a few polls before they go.
constexpr int kQuietReads = 4;
constexpr int kFlushTicks = 1;
constexpr size_t kFlushBytes = 4096;
constexpr size_t kTermLineLimit = 256;
const char* const kPrompt = "ascend% ";

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool host_allowed(const std::string& host) {
    for (const std::string& allowed : pc_termserver_settings().allowed_hosts)
        if (lower(allowed) == lower(host)) return true;
    return false;
}

// A port is one to five digits naming 1-65535.
bool parse_port(const std::string& text, int* port) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    int value = std::atoi(text.c_str());
    if (value < 1 || value > 65535) return false;
    *port = value;
    return true;
}

// The port a file names: its first line, blanks around it allowed. False when the file cannot
// be read or names none.
bool read_port_file(const std::string& path, int* port) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[32];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    std::string line(text, size_t(n));
    line = line.substr(0, line.find('\n'));
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return false;
    line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    return parse_port(line, port);
}
} // namespace

TermServerSettings& pc_termserver_settings() {
    static TermServerSettings settings;
    return settings;
}

long pc_socket_unacknowledged(int fd) {
    if (fd < 0) return 0;
    // A connection its far end reset keeps the count it had: nothing will ever take those.
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        info.tcpi_state == TCP_CLOSE)
        return 0;
    int n = 0;
    return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : 0;
}

TermServer::~TermServer() {
    close_socket();
}

void TermServer::close_socket() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void TermServer::say(const std::string& text) {
    m_out += text;
}

void TermServer::start(bool prompt) {
    close_socket();
    m_state = prompt ? State::Prompt : State::Stuck;
    m_line.clear();
    m_out.clear();
    m_out_pos = 0;
    m_in.clear();
    m_in_pos = 0;
    m_pending.clear();
    m_to_caller = 0;
    if (!prompt) return;
    say("\r\n");
    say(kPrompt);
}

void TermServer::hangup() {
    close_socket();
    m_state = State::Idle;
    m_out.clear();
    m_out_pos = 0;
}

void TermServer::drop() {
    if (m_state == State::Idle) return;
    close_socket();
    m_state = State::Dead;
}

void TermServer::let_go() {
    if (m_state != State::Relay) return;
    // The program has its own descriptor of the connection: only this end of it closes.
    close_socket();
    m_state = State::LetGo;
    m_in.clear();
    m_in_pos = 0;
    m_pending.clear();
}

void TermServer::command(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    if (words.empty()) {
        say(kPrompt);
        return;
    }
    int port = 0;
    if (lower(words[0]) != "tcp" || words.size() != 3 || !parse_port(words[2], &port)) {
        say("usage: tcp HOST PORT\r\n");
        say(kPrompt);
        return;
    }
    const std::string& host = words[1];
    if (!host_allowed(host)) {
        say("tcp: " + host + ": not permitted\r\n");
        m_state = State::Dead;
        return;
    }
    if (pc_termserver_settings().refuse) {
        say("tcp: connection refused\r\n");
        m_state = State::Dead;
        return;
    }
    // Tests run several services side by side, each on a port of its own; a run whose service
    // may be started again on another port names it in a file, read afresh at every call.
    const TermServerSettings& settings = pc_termserver_settings();
    std::string service = words[2];
    if (!settings.port_file.empty()) {
        int named = 0;
        if (!read_port_file(settings.port_file, &named)) {
            say("tcp: connection refused\r\n");
            m_state = State::Dead;
            return;
        }
        service = std::to_string(named);
    } else if (settings.port) {
        service = std::to_string(settings.port);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        say("tcp: " + host + ": unknown host\r\n");
        m_state = State::Dead;
        return;
    }
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      found->ai_protocol);
    int rc = fd < 0 ? -1 : ::connect(fd, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    if (fd < 0 || (rc != 0 && errno != EINPROGRESS)) {
        if (fd >= 0) ::close(fd);
        say("tcp: connection refused\r\n");
        m_state = State::Dead;
        return;
    }
    // What the caller sends goes on at once: a small write held until the host acknowledges
    // the one before can wait tens of milliseconds on a far end that answers rarely.
    int one = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    m_state = rc == 0 ? State::Relay : State::Connecting;
}

bool TermServer::from_modem(uint8_t byte) {
    switch (m_state) {
    case State::Prompt:
        if (byte == '\r' || byte == '\n') {
            std::string line;
            line.swap(m_line);
            command(line);
        } else if (byte == 8 || byte == 127) {
            if (!m_line.empty()) m_line.pop_back();
        } else if (m_line.size() < kTermLineLimit) {
            m_line.push_back(char(byte));
        }
        return true;
    case State::Connecting:
    case State::Relay:
        if (m_pending.size() >= kPendingLimit) {
            flush_socket();
            if (m_pending.size() >= kPendingLimit) return false;
        }
        m_pending.push_back(byte);
        return true;
    default:
        return true; // nobody listens: the bytes go nowhere, as on a dead call
    }
}

int TermServer::relay_fd() {
    flush_socket();
    return m_state == State::Relay ? m_fd : -1;
}

void TermServer::flush_socket() {
    if (m_state != State::Relay || m_pending.empty()) return;
    ssize_t n = ::send(m_fd, m_pending.data(), m_pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + n);
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // The far end has gone, but what it sent before it went still reaches the caller:
        // the reads end the call once they find the end.
        m_pending.clear();
    }
}

bool TermServer::to_modem(uint8_t* byte) {
    if (m_out_pos < m_out.size()) {
        *byte = uint8_t(m_out[m_out_pos++]);
        if (m_out_pos == m_out.size()) {
            m_out.clear();
            m_out_pos = 0;
        }
        return true;
    }
    if (m_state != State::Relay) return false;
    if (m_in_pos == m_in.size()) {
        if (m_quiet_reads > 0) {
            --m_quiet_reads;
            return false;
        }
        // The socket is read only when the caller's side asks for a byte, so a receiver
        // without room leaves the data in the host's buffers.
        m_in.resize(kReadChunk);
        m_in_pos = 0;
        ssize_t n = ::recv(m_fd, m_in.data(), m_in.size(), MSG_DONTWAIT);
        if (n <= 0) {
            m_in.clear();
            m_in_pos = 0;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                close_socket();
                m_state = State::Dead;
            } else {
                m_quiet_reads = kQuietReads;
            }
            return false;
        }
        m_in.resize(size_t(n));
    }
    long limit = pc_termserver_settings().drop_after;
    if (limit >= 0 && m_to_caller >= limit) {
        drop();
        return false;
    }
    *byte = m_in[m_in_pos++];
    ++m_to_caller;
    return true;
}

void TermServer::tick() {
    if (m_state == State::Connecting) {
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) > 0) {
            int error = 0;
            socklen_t len = sizeof error;
            if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
                close_socket();
                say("tcp: connection refused\r\n");
                m_state = State::Dead;
                return;
            }
            m_state = State::Relay;
        }
    }
    if (m_pending.size() >= kFlushBytes || ++m_ticks_unflushed >= kFlushTicks) {
        m_ticks_unflushed = 0;
        flush_socket();
    }
}

bool TermServer::ready() {
    if (m_out_pos < m_out.size()) return true;
    if (m_state != State::Relay) return false;
    if (m_in_pos < m_in.size()) return true;
    // A closed or broken connection reads as ready too: the read finds the end.
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    m_quiet_reads = 0; // the next read is not skipped: the chip takes the byte on its time
    return true;
}

void TermServer::wait_for(PcWaitSet& set) {
    switch (m_state) {
    case State::Connecting:
        pc_wait_fd(set, m_fd, POLLOUT);
        break;
    case State::Relay:
        // Bytes already waiting are the chip's to take on their times (a paced line takes
        // them slowly): the descriptor would only say so again and again.
        if (!ready()) pc_wait_fd(set, m_fd, POLLIN);
        // What the caller sent and the socket could not take yet goes once there is room.
        if (!m_pending.empty()) pc_wait_fd(set, m_fd, POLLOUT);
        break;
    default:
        break;
    }
}
