/*
 * Sends and receives length-prefixed packets through whichever module is on top of a stream at the
 * time of the call. Reading takes the fixed header first, checks the length in it, then collects
 * exactly that much payload; writing hands header and data down together. The connection routines
 * do the same on one remembered stream, which has to be set before they can do more than return
 * -1.
 */
#include "comms/clientio/clientio.h"

#include "comms/trace.h"
#include "platform/clock.h"

#include <cerrno>
#include <cstring>

int clientio_trace = 1;

namespace {
struct stream* g_stream = nullptr;

// The result is unsigned, 0 to 65535: bytes FF FF give 65535, not -1.
int32_t get16(const uint8_t* p) {
    return int32_t(uint16_t(p[0] | (p[1] << 8)));
}
void put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}
} // namespace

// Repeats the read because one call may deliver only part of what was asked. A zero read ends the
// loop with the bytes so far, but a failure returns -1 even when earlier turns have filled part of
// the buffer.
int32_t areadn(struct stream* s, uint8_t* buffer, int32_t n) {
    module* top = s->top;
    int32_t total = 0;
    while (total < n) {
        int32_t r = top->read(top, buffer + total, n - total);
        if (clientio_trace) comms_trace("areadn: s_read(%d bytes) = %d", n, r);
        if (r < 0) return -1;
        if (r == 0) break;
        total += r;
    }
    return total;
}

int32_t aread(struct stream* s, uint8_t* buffer, int32_t capacity, int32_t* destination,
              int32_t* source) {
    uint8_t header[kPacketHeader];
    int32_t r = areadn(s, header, kPacketHeader);
    if (clientio_trace)
        comms_trace("%ld - aread: areadn(%d bytes requested) = %d", long(pc_time()), capacity, r);
    if (r < kPacketHeader) {
        if (r < 0) return -1;
        *destination = 0;
        *source = 0;
        return 0;
    }
    *destination = get16(header + 2);
    *source = get16(header + 4);
    // The length on the wire counts the header too: 10 means 4 bytes of payload, and anything
    // below 6 cannot be a packet.
    int32_t total = get16(header);
    if (total < kPacketHeader) return -1;
    int32_t length = total - kPacketHeader;
    if (length > capacity) {
        // Drop the payload whole: left on the stream it would be read as the next header.
        uint8_t sink[256];
        int32_t left = length;
        while (left > 0) {
            int32_t chunk = left < int32_t(sizeof sink) ? left : int32_t(sizeof sink);
            int32_t got = areadn(s, sink, chunk);
            // Without this stop, a stream that runs dry in mid-packet would keep the loop turning.
            if (got <= 0) break;
            left -= got;
        }
        return -1;
    }
    if (length == 0) return 0;
    r = areadn(s, buffer, length);
    if (clientio_trace)
        comms_trace("aread: areadn(%d bytes, dst %d, src %d) = %d", length, *destination, *source,
                    r);
    // A payload that ends early is reported as 0, like a short header, though the addresses have
    // already been filled in.
    if (r == length) return length;
    if (r < 0) return -1;
    return 0;
}

int32_t awrite(struct stream* s, const uint8_t* data, int32_t size, int32_t destination,
               int32_t source) {
    uint8_t header[kPacketHeader];
    put16(header, size + kPacketHeader);
    put16(header + 2, destination);
    put16(header + 4, source);
    if (clientio_trace)
        comms_trace("awrite(%d bytes, dst %d, src %d)", size, int(int16_t(destination)),
                    int(int16_t(source)));
    mspan spans[2] = {{header, kPacketHeader}, {data, size}};
    module* top = s->top;
    int32_t r = top->writev(top, spans, 2);
    // A partly accepted packet counts as a failure too, but errno is looked at only when the
    // module itself reported one.
    if (r != size + kPacketHeader) {
        if (r < 0) comms_trace("rwrite %d: write error: %s", top->descriptor, std::strerror(errno));
        return -1;
    }
    return size;
}

// The pointer is kept, not the stream: it must stay valid until replaced, and null turns the
// routines below off.
void aset_stream(struct stream* s) {
    g_stream = s;
}
struct stream* aget_stream() {
    return g_stream;
}

int32_t anread() {
    if (!g_stream) return -1;
    module* top = g_stream->top;
    return top->nread(top);
}

int32_t aread_conn(uint8_t* buffer, int32_t capacity, int32_t* destination, int32_t* source) {
    if (!g_stream) return -1;
    return aread(g_stream, buffer, capacity, destination, source);
}

int32_t awrite_conn(const uint8_t* data, int32_t size, int32_t destination, int32_t source) {
    if (!g_stream) return -1;
    // Addresses are cut to 16 bits, so -1 goes out as 65535.
    return awrite(g_stream, data, size, int32_t(uint16_t(destination)), int32_t(uint16_t(source)));
}
