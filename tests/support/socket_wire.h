// A test's wire whose far end is a TCP connection to the test service on this machine.
#pragma once

#include "tests/comms/link_wire.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

// Connects a new socket (left in *fd, to be closed by the caller) to the service. Frames go out at
// once, as the client's terminal server sends them: a small write held until the service
// acknowledges the one before would wait on its delayed ACK.
inline bool connect_to_service(uint16_t port, int* fd) {
    *fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (*fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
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
