// The serial module: the lowest working module of a stream. It binds the stream to one COM
// port of the UART driver, collects received bytes into a queue on the stream's pool, reports
// line loss, and holds the stack's timed wait, which calls the idle routine start-up hands it
// on every pass so that the player can cancel.
#pragma once
#include "comms/stream.h"

#include <cstdint>

using mserial_idle_fn = int32_t (*)();

struct mserial_private {
    uint8_t flags;         // bit 0: started
    cblock_pool* own_pool; // a pool of the module's own
    CLIST* spare[2];       // two queues on the own pool, otherwise unused
    CLIST* rxq;            // received bytes not yet taken, on the stream's pool
    int32_t port;          // 0-3 for COM1-COM4
    int32_t irq;           // 0 takes the port's default
    int32_t base;          // 0 takes the port's default
    int32_t speed;
    int32_t timeout;      // write time-out in seconds
    mserial_idle_fn idle; // nonzero cancels the wait in progress
    int32_t blocking;     // 1 when read waits for data
    int32_t handler;      // the real-mode handler's interrupt from "-cvec", -1 for none
};
constexpr uint8_t kMserialStarted = 0x01;

struct module* mserial_create();
void mserial_destroy(module* m);

[[nodiscard]] int32_t mserial_configure(stream* s, module* m, int32_t port, int32_t irq,
                                        int32_t base, int32_t speed, int32_t timeout,
                                        mserial_idle_fn idle, int32_t argc, char** argv);
int32_t mserial_suspend(stream* s, module* m);
int32_t mserial_resume(stream* s, module* m);
// Waits until every byte written through the serial module at or below m has left the chip
// (the transmit ring empty, the chip's FIFO and shift register too), for at most the time
// those bytes take at the port's speed and a second more, turning the idle routine: 0 all
// sent, 1 still sending at the limit, -1 cancelled or no open serial port below m.
int32_t mserial_flush(module* m);
// Drops what the port still holds to send (its transmit ring and the chip's FIFO): the bytes
// dropped, or -1 with no open serial port at or below m.
int32_t mserial_discard(module* m);
// Whether the modem on the port at or below m reports a carrier: 1 or 0, -1 with no open port.
int32_t mserial_carrier(module* m);
// A new call begins on the port at or below m: the drop of the call before is forgotten (see
// ser_new_call). 0, or -1 with no open port.
int32_t mserial_new_call(module* m);
// The number after the last "-cvec" among arguments 1 to argc - 2, or -1 when there is none.
int32_t mserial_cvec(int32_t argc, char** argv);

// Kept beside the operations: a read that takes n bytes only when n are waiting (or the line
// is gone), and the reporter of an operation the module does not have.
int32_t mserial_readn(module* m, uint8_t* buffer, int32_t n);
void mserial_bad(const char* operation);
