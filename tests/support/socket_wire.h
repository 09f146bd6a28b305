// A test's wire whose far end is a TCP connection to the test service on this machine.
#pragma once

#include "base/Block.h"
#include "message/Messages.h"
#include "service/registry.h"
#include "tests/comms/link_wire.h"
#include "tests/support/link_end.h"
#include "tests/support/loopback.h"
#include "tests/support/reg_packets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Connects a new socket (left in *fd, to be closed by the caller) to the service. Frames go out at
// once, as the client's terminal server sends them: a small write held until the service
// acknowledges the one before would wait on its delayed ACK.
inline bool connect_to_service(uint16_t port, int* fd) {
    *fd = connect_loopback(port);
    if (*fd < 0) return false;
    int one = 1;
    (void)::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// What the link writes goes to the socket; what the socket holds comes up the wire.
inline void wire_to_socket(Wire& wire, int fd) {
    wire.far_receive = [fd](const uint8_t* d, size_t n, uint64_t) {
        while (n > 0) {
            ssize_t k = ::send(fd, d, n, MSG_NOSIGNAL);
            if (k <= 0) return;
            d += k;
            n -= size_t(k);
        }
    };
    wire.far_output = [fd](uint64_t) {
        std::vector<uint8_t> in;
        uint8_t buf[4096];
        for (;;) {
            ssize_t k = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (k <= 0) break;
            in.insert(in.end(), buf, buf + k);
        }
        return in;
    };
}

// A client's link of its own over a TCP connection to the service: a second player beside the
// client under test, speaking registry packets himself.
struct SocketLinkEnd {
    bool connected = false;
    int fd = -1;
    LinkEnd link;
    std::deque<std::unique_ptr<Message>> inbox;
    RegPacket last{}; // the registry packet take() read last

    explicit SocketLinkEnd(uint16_t port)
        : link([&](Wire& wire) {
              connected = connect_to_service(port, &fd);
              wire_to_socket(wire, fd);
          }) {}
    ~SocketLinkEnd() {
        if (fd >= 0) ::close(fd);
    }
    SocketLinkEnd(const SocketLinkEnd&) = delete;
    SocketLinkEnd& operator=(const SocketLinkEnd&) = delete;

    // Takes the next message once the one before has been looked at: the message just read
    // may renumber the link (the log-on's acknowledgement), which must happen before the
    // frames behind it are read.
    void pump() {
        if (inbox.empty() && link.bus.ready() > 0) inbox.emplace_back(link.bus.read());
        link.wire.step();
    }
    // The first message of the inbox as a text (registry packets by show()); a registry
    // packet stays in last.
    std::string take() {
        std::unique_ptr<Message> m = std::move(inbox.front());
        inbox.pop_front();
        if (auto* v2a = message_cast<V2A>(m.get())) {
            const RegPacket* p = reg_decode(v2a->packet, v2a->length);
            if (!p) return "(undecodable)";
            last = *p;
            m_lastMessage = std::move(m); // the packet's data points into it
            return regtest::show(last);
        }
        return messageName(m->kind());
    }
    void write(const Message& m) { link.bus.write(m); }
    void send(const RegPacket& p) {
        Block block;
        int32_t n = reg_encode(&p, block);
        link.bus.write(A2V(block, n));
    }
    // Bytes written on the line below the data link, as the client's filler after a game is.
    void raw(const std::vector<uint8_t>& bytes) {
        link.wire.sent.insert(link.wire.sent.end(), bytes.begin(), bytes.end());
        link.wire.step();
    }

  private:
    std::unique_ptr<Message> m_lastMessage;
};
