// Interrupt-safe byte rings. The serial driver's handler and the main flow share two of them
// per open port; the main flow brackets its calls with the driver's interrupt lock, so the
// operations take no lock themselves. The layout is shared with the real-mode serial handler,
// which hands the rings out in conventional memory: little-endian 16-bit fields, then data.
#pragma once
#include <cstdint>

struct cbuf {
    int16_t size;   // capacity in bytes
    int16_t head;   // where the next byte is written
    int16_t tail;   // the next byte to read
    int16_t count;  // bytes held, 0..size
    int16_t hwm;    // largest count since the last reset
    uint8_t data[]; // size bytes
};
static_assert(sizeof(cbuf) == 10, "the ring header is shared with real mode");
constexpr int kCbufHeader = 10;

cbuf* cb_alloc(int size); // a heap ring, or null when the heap is exhausted
int cb_putc(cbuf* ring, int byte);
int cb_getc(cbuf* ring);
int cb_write(cbuf* ring, const uint8_t* bytes, int n);
int cb_read(cbuf* ring, uint8_t* buffer, int n);

// The five operations lie in one stretch of code that the driver locks while a port is open,
// because its interrupt handler calls them.
const void* cb_code_start();
uint32_t cb_code_length();
