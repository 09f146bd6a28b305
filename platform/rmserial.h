// The real-mode serial handler, reached through a software interrupt. Function 0 (AX=0) hands
// out the transmit and receive rings in conventional memory (AX:BX and CX:DX, segment:offset),
// in the ring layout the driver uses, size set; 1 installs its side of a port (BX port, CX 1
// with a usable FIFO, DX write time-out), 2 stops it (BX port), 3 configures a port (BX port,
// CX kind, DH interrupt line, DL low byte of the base). Each answers AX=0 on success. Every
// call is recorded and tests may make calls fail or hand out other rings.
#pragma once
#include <cstdint>

constexpr uint8_t kRmSerialDefaultVector = 96;
constexpr int16_t kRmRingSize = 4096;

struct RmSerialCall {
    uint16_t ax, bx, cx, dx; // as called
    uint16_t answer;         // AX as returned (the transmit ring's segment for function 0)
};

// Claims the vector (removing the handler from any earlier one); allocates the rings once.
void rmserial_install(uint8_t vector);
void rmserial_remove();
int rmserial_vector(); // -1 when not installed

int rmserial_call_count();
const RmSerialCall& rmserial_call(int index);
void rmserial_clear_calls();
// The next count calls of function (1-3) answer error instead of 0.
void rmserial_fail(int function, uint16_t error, int count = 1);
// Function 0 hands out these rings instead (linear addresses), until rmserial_reset_rings.
void rmserial_set_rings(uint32_t tx_linear, uint32_t rx_linear);
void rmserial_reset_rings();
uint32_t rmserial_tx_linear();
uint32_t rmserial_rx_linear();
