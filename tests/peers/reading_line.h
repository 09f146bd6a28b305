// A line of a test's own to the test service over a real loopback connection, read at the
// pace the test sets.
#pragma once
#include "base/ErrorList.h"
#include "message/Messages.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceLink.h"
#include "peers/ServiceMessages.h"
#include "platform/clock.h"
#include "service/registry.h"
#include "tests/support/loopback.h"
#include "tests/support/reg_packets.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testline {
// A line of the test's own: the service's link and framing classes stand in for the client's.
// It takes at most `allowance` bytes from its socket, so a slow modem is a small allowance.
struct Line {
    int fd;
    ServiceLink link;
    ServiceFraming framing;
    bool acked = false; // the link's log-on was answered
    bool ended = false; // the service closed the line
    size_t allowance = SIZE_MAX;
    size_t taken = 0;           // bytes read so far
    std::vector<RegPacket> got; // registry packets not yet looked at (their data pointers unset)

    explicit Line(uint16_t port) : fd(connect_loopback(port)) {
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        // Frames go out at once, as the client's terminal server sends them: a small write held
        // until the service acknowledges the one before would wait on its delayed ACK, in real
        // time, while the test's clock stands still.
        int one = 1;
        if (fd >= 0) (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        send(Clogin_begin(String(""), String(""), String("7"), String("")));
    }
    ~Line() {
        if (fd >= 0) ::close(fd);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    void send(const Message& message) {
        const std::vector<uint8_t> frame = framing.frame(messageBytes(message));
        link.send(frame.data(), frame.size());
    }
    void request(const RegPacket& packet) { send(regtest::a2v(packet)); }
    // Reads within its allowance, takes what came and writes what its link has for the line.
    void step() {
        uint8_t buf[4096];
        while (allowance > 0) {
            const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, allowance), 0);
            if (n <= 0) {
                ended = ended || n == 0;
                break;
            }
            if (allowance != SIZE_MAX) allowance -= size_t(n);
            taken += size_t(n);
            link.receive(buf, size_t(n), pc_ticks_ms());
        }
        std::vector<uint8_t> bytes;
        while (link.take(bytes)) (void)framing.feed(bytes.data(), bytes.size());
        while (framing.take(bytes)) {
            ErrorList errors;
            std::unique_ptr<Message> message = messageFromBytes(bytes, &errors);
            if (message && message_cast<Plogin_ack>(message.get()) && !acked) {
                acked = true;
                link.resetNumbering(); // as the client's link does on the answer
            }
            if (auto* v2a = message ? message_cast<V2A>(message.get()) : nullptr)
                if (const RegPacket* p = reg_decode(v2a->packet, v2a->length)) {
                    got.push_back(*p);
                    got.back().u.obj.data = nullptr;
                }
        }
        const std::vector<uint8_t> out = link.output(pc_ticks_ms());
        if (!out.empty()) (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
};
} // namespace testline
