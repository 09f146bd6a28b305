// Raw packets beside the message framing: a little-endian header (total length with the
// header, destination, source; 16 bits each) and the payload, written and read straight
// through the stream's top module. Game mode uses them on the stream of the last connect.
#pragma once
#include "comms/stream.h"

#include <cstdint>

constexpr int kPacketHeader = 6;

extern int clientio_trace; // trace lines are written while this is nonzero

// Up to n bytes, fewer when the stream has no more now; -1 when a read fails.
int32_t areadn(struct stream* s, uint8_t* buffer, int32_t n);
// One packet: the payload bytes read, 0 for an empty packet or a short header, -1 on failure.
// A payload larger than capacity is read and thrown away whole (-1), so the next read starts
// on the next packet's header.
int32_t aread(struct stream* s, uint8_t* buffer, int32_t capacity, int32_t* destination,
              int32_t* source);
// size when the whole packet (header and data as one frame) was accepted; -1 otherwise.
int32_t awrite(struct stream* s, const uint8_t* data, int32_t size, int32_t destination,
               int32_t source);

// The stream the routines below work on.
void aset_stream(struct stream* s);
struct stream* aget_stream();
int32_t anread();
int32_t aread_conn(uint8_t* buffer, int32_t capacity, int32_t* destination, int32_t* source);
int32_t awrite_conn(const uint8_t* data, int32_t size, int32_t destination, int32_t source);
