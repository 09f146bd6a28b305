// The UART serial driver. It runs one COM port at a time under interrupt control: an 8250,
// 16450 or 16550 programmed through its I/O ports, with an interrupt handler that moves bytes
// between the chip and two rings handed out by the real-mode serial handler. The main flow
// fills the transmit ring and empties the receive ring through the entry points below, each
// access bracketed by the driver's interrupt lock.
#pragma once
#include "comms/cbuf.h"
#include "comms/clist.h"
#include "platform/portio.h"

#include <cstdint>

constexpr int kSerPorts = 4;

// Row flags.
constexpr int32_t kSerConfigured = 0x01;
constexpr int32_t kSerOpen = 0x02;
constexpr int32_t kSerBlocking = 0x04;
constexpr int32_t kSerFifo = 0x08;
constexpr int32_t kSerLost = 0x10; // carrier dropped since the port opened or the call began
constexpr int32_t kSerLent = 0x20; // suspended with a call on it, which the resume must find

struct ser_port {
    cbuf* tx;        // transmit ring (from the real-mode handler)
    cbuf* rx;        // receive ring (from the real-mode handler)
    int32_t kind;    // which COM port's defaults the row was configured with
    int32_t flags;   // kSer*
    int32_t base;    // UART I/O base address
    int32_t irq;     // interrupt line, 0 to 7
    int32_t speed;   // bits per second
    int32_t timeout; // write time-out in seconds
    PmVector saved;  // the vector's handler before the port opened
};

// What the interrupt handler touches, in one block the driver locks while a port is open.
struct ser_locked_block {
    int32_t ints_on; // the driver's record of the interrupt flag
    ser_port ports[kSerPorts];
    int32_t icnt; // calls of the interrupt service routine
    int32_t rcnt; // bytes taken from the UART
    int32_t tcnt; // bytes given to the UART
    int32_t ccnt; // modem-status events with CTS changed and on
};
extern ser_locked_block ser_locked;
extern int32_t& ser_ints_on;
extern ser_port (&ser_ports)[kSerPorts];
extern int32_t ser_detect_dsr; // DSR detection, 1 at start
extern int32_t pmint;          // the real-mode handler's software interrupt, 0 for none
extern int32_t rxcnt;          // bytes taken out of the receive ring
extern int32_t txcnt;          // bytes put into the transmit ring

// Entry points: port is 0-3 for COM1-COM4. 0 success, -1 failure unless said otherwise.
int ser_config(int port, int kind, int irq, int base);    // 1 on a bad port, kind or irq
int ser_configure(int port, int kind, int irq, int base); // and the handler's function 3
void ser_setpmint(int number);
int ser_init(int port, cbuf* rx_unused, cbuf* tx_unused, long speed, int timeout);
int ser_stop(int port);
int ser_suspend(int port);
int ser_resume(int port, long speed, int timeout);
int ser_block(int port, int on);
int ser_write(int port, const uint8_t* bytes, int n);
int ser_drain(int port, CLIST* q);
int ser_lost(int port);
int ser_txroom(int port);
// Bytes written and not yet on the line, as far as the driver sees them: the transmit ring's,
// and one more while the chip still sends (its FIFO, up to 16 bytes, or its shift register not
// empty); 0 once everything has gone, -1 for a bad or closed port.
int ser_txbusy(int port);
// Drops what is written and not yet on the line: the transmit ring, and the chip's FIFO where
// it has a usable one (a byte already in the shift register still goes). The number of bytes
// the ring held, or -1 for a bad or closed port.
int ser_txdiscard(int port);
// Whether the modem reports a carrier (DCD on): 1 or 0, -1 for a bad or closed port. A drop it
// reads is remembered as ser_lost remembers it.
int ser_carrier(int port);
// A new call begins on the port: a carrier drop remembered is an earlier call's, and is
// forgotten while no carrier is up. 0, or -1 for a bad or closed port.
int ser_new_call(int port);

// Kept beside them; nothing in the program calls these.
int ser_setspeed(int port, long speed);
long ser_getspeed(int port);
int ser_rxcount(int port);
int ser_putc(int port, int byte);
int ser_getc(int port);
int ser_read(int port, uint8_t* buffer, int n);
void ser_lock();
void ser_unlock();
int rm_configure(int port, int kind, int irq, int base);
int set_rmhand(int port, int fifo, int timeout);
int rm_stop(int port);
int rm_getbufs(uint32_t* tx_linear, uint32_t* rx_linear);

// The chip's kind as the probe finds it: 1 8250, 2 16450, 3 16550 with unusable FIFO, 4 16550A.
int ser_detect(ser_port* row);

// The driver's code stretch, locked while a port is open.
const void* ser_code_start();
uint32_t ser_code_length();
