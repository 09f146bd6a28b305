// The far side of an emulated UART: a byte stream with modem-status lines. The chip knows
// nothing of what is out there; the Hayes modem, the host serial device and test doubles each
// implement this.
#pragma once
#include "platform/poll.h"

#include <cstdint>

// Modem-status lines as the chip's MSR shows them.
constexpr uint8_t kLineCts = 0x10;
constexpr uint8_t kLineDsr = 0x20;
constexpr uint8_t kLineRi = 0x40;
constexpr uint8_t kLineDcd = 0x80;

class LineSide {
  public:
    virtual ~LineSide() = default;
    // Time has moved on to now_ms; move data with the host.
    virtual void tick(uint64_t now_ms) { (void)now_ms; }
    // A byte from the chip's transmitter; false when the line cannot take it yet.
    virtual bool send(uint8_t byte) = 0;
    // A byte for the chip's receiver; false when none is there now. The chip only asks while
    // it has room, so nothing is lost on the way in.
    virtual bool recv(uint8_t* byte) = 0;
    // DTR and RTS as the chip's MCR drives them.
    virtual void set_control(bool dtr, bool rts) = 0;
    // CTS, DSR, RI and DCD, in the MSR's bit positions.
    virtual uint8_t status() = 0;
    // The chip's divisor changed: the line now runs at bps bits a second.
    virtual void set_speed(long bps) { (void)bps; }
    // A host descriptor on which a program started meanwhile reaches the far end of the call
    // itself, as a game does with the port the client has let go; -1 when there is none.
    virtual int lend_fd() { return -1; }
    // The program the call was lent to is no longer waited for: the call is its own from now on.
    // The line lets go of its end: nothing more passes either way, though the call seems up
    // until it is hung up.
    virtual void let_go() {}
    // Whether recv would give a byte at once. A line that cannot tell says yes, so that the
    // layer keeps asking it rather than wait for something it cannot see.
    virtual bool ready() { return true; }
    // What can bring the line's next byte or change (its host descriptors, its own timers);
    // while a byte is ready, not what brings the next one: the chip takes it on its time.
    // A line that cannot tell says it has work now.
    virtual void wait_for(PcWaitSet& set) { pc_wait_now(set); }
};
