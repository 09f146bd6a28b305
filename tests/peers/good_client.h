// A client of the test service over a real loopback connection, for the tests and the
// benchmark of the service under abuse: its own link and framing over a socket.
#pragma once
#include "base/ErrorList.h"
#include "message/Buffer.h"
#include "message/Messages.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceLink.h"
#include "peers/ServiceMessages.h"
#include "platform/clock.h"
#include "service/registry.h"
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace goodclient {

using Bytes = std::vector<uint8_t>;

inline int connectTo(uint16_t port) {
    const int fd = connect_loopback(port);
    if (fd < 0) return -1;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    return fd;
}

// The same from another address of the loopback network (127.0.0.2 and on), as a client on a
// machine of its own would come.
inline int connectFrom(const char* address, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in to = from;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (inet_pton(AF_INET, address, &from.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    return fd;
}

// True once the line has ended at the far end, closed or reset; what came on it is passed
// over.
inline bool lineEnded(int fd) {
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

// One message framed as the client frames it, with the framing's number 0 (which restarts the
// count, so the same bytes can be sent again and again).
inline Bytes framed(const Message& message) {
    ErrorList errors;
    Buffer b(int32_t(ServiceFraming::kMaxFrame), &errors);
    encodeHeader(message, b);
    (void)encodeBody(b, message);
    ServiceFraming framing;
    return framing.frame(Bytes(b.start(), b.start() + b.size()));
}

// A client that behaves: its own link and framing over a socket. It logs on as the link does,
// and then, when it has a player, signs him on. With no player it stops at the link's log-on,
// which is all a hostile client needs to do to look busy.
struct GoodClient {
    int fd = -1;
    ServiceLink link;
    ServiceFraming framing;
    const player* who;
    bool acked = false;                // the link's log-on was answered
    bool arrived = false;              // the player is signed on
    bool unavailable = false;          // a hello said the service is unavailable
    std::string disconnect;            // the text of a disconnect from the service
    bool ended = false;                // the line has ended
    std::map<uint8_t, int> replies;    // registry replies by kind
    std::map<uint16_t, int> messages;  // every message received, by kind
    std::vector<std::string> refusals; // the reasons of the Rerror replies

    // Without linkLogOn it sends nothing until logOn().
    explicit GoodClient(uint16_t port, const player* signOn = nullptr, bool linkLogOn = true)
        : fd(connectTo(port)), who(signOn) {
        if (linkLogOn) logOn();
    }
    // The same from another address of the loopback network.
    struct From {
        const char* address;
    };
    GoodClient(From from, uint16_t port, const player* signOn = nullptr, bool linkLogOn = true)
        : fd(connectFrom(from.address, port)), who(signOn) {
        if (linkLogOn) logOn();
    }
    // Takes over a line already through, to hear what comes on it.
    struct Line {
        int fd;
    };
    explicit GoodClient(Line line) : fd(line.fd), who(nullptr) {}
    void logOn() { send(Clogin_begin(String(""), String(""), String("7"), String(""))); }
    ~GoodClient() {
        if (fd >= 0) ::close(fd);
    }
    void send(const Message& message) {
        Bytes f = framed(message);
        link.send(f.data(), f.size());
    }
    void request(const RegPacket& packet) {
        Block block;
        const int32_t length = reg_encode(&packet, block);
        send(A2V(block, length));
    }
    // One turn of the client's side; true once it is as far as it goes.
    bool step() {
        uint8_t buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            link.receive(buf, size_t(n), pc_ticks_ms());
        ended = ended || n == 0;
        Bytes payload;
        while (link.take(payload)) (void)framing.feed(payload.data(), payload.size());
        Bytes bytes;
        while (framing.take(bytes)) {
            ErrorList errors;
            std::unique_ptr<Message> message = messageFromBytes(bytes, &errors);
            if (message) ++messages[message->kind()];
            if (message && message_cast<Plogin_ack>(message.get()) && !acked) {
                acked = true;
                // Both numberings start again, as the client's link does on the answer.
                link.resetNumbering();
                if (who) {
                    RegPacket arrive;
                    std::memset(&arrive, 0, sizeof arrive);
                    arrive.kind = Parrive;
                    arrive.u.player = *who;
                    Block block;
                    const int32_t length = reg_encode(&arrive, block);
                    send(A2V(block, length));
                }
            }
            if (auto* hello = message ? message_cast<Phello>(message.get()) : nullptr)
                unavailable = hello->available == 0;
            if (auto* gone = message ? message_cast<Pdisconnect>(message.get()) : nullptr)
                disconnect = gone->text.c_str();
            if (auto* v2a = message ? message_cast<V2A>(message.get()) : nullptr) {
                const RegPacket* reply = reg_decode(v2a->packet, v2a->length);
                arrived = arrived || (reply && reply->kind == Rarrived);
                if (reply) ++replies[reply->kind];
                if (reply && reply->kind == Rerror) refusals.push_back(reply->u.error.reason);
            }
        }
        Bytes out = link.output(pc_ticks_ms());
        if (!out.empty()) (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        return who ? arrived : acked;
    }
};

} // namespace goodclient
