/*
 * Drives the PC's UARTs by interrupt, between the chip and two rings per port that a real-mode
 * handler supplies. The interrupt path fills the rx ring and empties the tx ring; the main flow
 * works on the other ends under an interrupt lock, and starts the chip when it puts bytes into an
 * empty tx ring. ser_setpmint and the configuring calls come before ser_init, which takes the
 * rings, opens the port and tells the real-mode handler; stopping tells that handler first, then
 * closes the port. Port rows, counters and the lock flag share one block, locked in memory at each
 * open.
 */
#include "comms/pserial.h"
#include "comms/trace.h"
#include "platform/clock.h"
#include "platform/dpmi.h"
#include "platform/memory.h"
#include "platform/softint.h"

#include <cstring>
#include <initializer_list>

// The code the interrupt path runs lies in one section, so it can be locked as one stretch.
#define VK_SERIAL_CODE __attribute__((section("vk_serial_text"), noinline))
// The linker defines these two symbols at the ends of a section whose name is a valid C
// identifier; renaming the section means renaming them too.
extern "C" const char __start_vk_serial_text[];
extern "C" const char __stop_vk_serial_text[];

// ints_on has to start at 1, because lock_ints takes the lock only from that value.
ser_locked_block ser_locked = {1, {}, 0, 0, 0, 0};
int32_t& ser_ints_on = ser_locked.ints_on;
ser_port (&ser_ports)[kSerPorts] = ser_locked.ports;
// At 1, ser_lost also reports a line whose DSR is off; at any other value only a carrier drop
// counts.
int32_t ser_detect_dsr = 1;
// Software interrupt number of the real-mode handler; 0 means there is none, and ports can then be
// neither opened nor stopped.
int32_t pmint = 0;
// Bytes the main flow has taken out of the rx rings, over all ports; ser_locked.rcnt counts them
// earlier, as they leave the chip.
int32_t rxcnt = 0;
int32_t txcnt = 0;

namespace {
// Register offsets and bits, by their datasheet names.
constexpr int kRbr = 0, kThr = 0, kDll = 0, kIer = 1, kDlm = 1, kIir = 2, kFcr = 2, kLcr = 3,
              kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;
constexpr uint8_t kIerRx = 0x01, kIerTx = 0x02;
constexpr uint8_t kLcrDlab = 0x80, kLcr8n1 = 0x03;
// DTR, RTS and OUT2. On a PC the UART's interrupt reaches the interrupt controller only while OUT2
// is on.
constexpr uint8_t kMcrDtrRtsOut2 = 0x0B;
// Byte received; holding register empty; and transmitter wholly empty, shift register included,
// which is what ser_txbusy needs.
constexpr uint8_t kLsrDr = 0x01, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kMsrDcts = 0x01, kMsrDdcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20, kMsrDcd = 0x80;
constexpr uint8_t kFcrEnable = 0x01;
// FIFO on, both FIFOs cleared, receive trigger at 8 bytes.
constexpr uint8_t kFcrOnClearRx8 = 0x87;
// FIFO on, the transmit FIFO cleared, the receive trigger kept at 8 bytes.
constexpr uint8_t kFcrOnClearTx8 = 0x85;
constexpr uint8_t kIirFifoOn = 0x80, kIirFifoUsable = 0x40;
// The interrupt identification: bit 0 set while nothing is pending, bits 1 and 2 the cause.
constexpr uint8_t kIirNone = 0x01, kIirCause = 0x06;
constexpr uint8_t kIirModem = 0x00, kIirThre = 0x02, kIirRx = 0x04, kIirLine = 0x06;
// Complementary patterns, so that each bit of the scratch register is tried both as 0 and as 1.
constexpr uint8_t kScratchProbes[] = {0x55, 0xAA};
constexpr uint16_t kPicCmd = 0x20, kPicMask = 0x21;
constexpr uint8_t kPicEoi = 0x20;
// Below the 16 bytes the transmit FIFO of a 16550A holds, so a burst into an empty FIFO fits.
constexpr int kFifoBurst = 14; // bytes written per transmit interrupt with a usable FIFO
constexpr int kDrainChunk = 128;

struct Defaults {
    int base;
    int irq;
};
constexpr Defaults kDefaults[kSerPorts] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

uint8_t reg_in(const ser_port* row, int reg) {
    return inp(uint16_t(row->base + reg));
}
void reg_out(const ser_port* row, int reg, uint8_t value) {
    outp(uint16_t(row->base + reg), value);
}

// The interrupt lock: only the outermost bracket turns interrupts back on.
bool lock_ints() {
    // An inner bracket gets false and its unlock does nothing: when ser_write calls ser_kick under
    // its own lock, interrupts stay off until ser_write unlocks.
    if (ser_ints_on != 1) return false;
    pc_disable_interrupts();
    ser_ints_on = 0;
    return true;
}
void unlock_ints(bool took) {
    if (took && ser_ints_on == 0) {
        ser_ints_on = 1;
        pc_enable_interrupts();
    }
}

// True from a successful p_ser_init until p_ser_stop. The row's rings and base are set during that
// time, so the functions below use them without further checks.
bool usable_row(int port) {
    return port >= 0 && port < kSerPorts && (ser_ports[port].flags & kSerOpen);
}

// The modem status. Reading it clears its delta bits, so a carrier drop it shows is remembered
// until the port closes, or until a new call begins on it.
uint8_t read_msr(ser_port* row) {
    // The register is read once and the value kept, since a second read would find the delta bits
    // already cleared.
    const uint8_t msr = reg_in(row, kMsr);
    // A drop is a change that left the carrier off: 0x08 marks the call lost, while 0x88, a
    // carrier that has just come on, does not.
    if ((msr & kMsrDdcd) && !(msr & kMsrDcd)) row->flags |= kSerLost;
    return msr;
}

// Runs one request in the real-mode handler; its answer replaces the contents of regs. -1 when no
// handler is set or it returns with the carry flag on.
int call_handler(RealModeRegs& regs) {
    if (pmint <= 0) return -1;
    dpmi_simulate_rm_int(uint8_t(pmint), regs);
    return (regs.flags & kCarryFlag) ? -1 : 0;
}

int DPMI_lock(const void* address, uint32_t length) {
    if (dpmi_lock_linear(address, length) == 0) return 0;
    comms_trace("DPMI_lock %lu %lu failed", (unsigned long)(uintptr_t)address,
                (unsigned long)length);
    return -1;
}
int DPMI_unlock(const void* address, uint32_t length) {
    if (dpmi_unlock_linear(address, length) == 0) return 0;
    comms_trace("DPMI_unlock %lu %lu failed", (unsigned long)(uintptr_t)address,
                (unsigned long)length);
    return -1;
}

struct Region {
    const void* address;
    uint32_t length;
};
Region regions[3];
// The order matters to the trace in p_ser_init, which prints the lengths by index. p_ser_stop
// fills the table again and gets the same stretches, so its unlocks match the locks.
void fill_regions() {
    regions[0] = {cb_code_start(), cb_code_length()};
    regions[1] = {ser_code_start(), ser_code_length()};
    regions[2] = {&ser_locked, uint32_t(sizeof ser_locked)};
}

// The rings come from outside the program: check that each lies whole in conventional memory,
// aligned for its 16-bit fields, with a sane size, and that the two do not overlap.
cbuf* checked_ring(uint32_t linear) {
    constexpr uint32_t kTopOfConventional = 0xA0000;
    // The header must lie below the limit before the size inside it may be read; the ring's full
    // extent can be checked only after that.
    if (linear == 0 || (linear & 1) || linear + kCbufHeader > kTopOfConventional) return nullptr;
    uint8_t* p = pc_linear_ptr(linear, kCbufHeader);
    if (!p) return nullptr;
    int16_t size;
    std::memcpy(&size, p, sizeof size);
    if (size <= 0 || linear + kCbufHeader + uint32_t(size) > kTopOfConventional) return nullptr;
    return reinterpret_cast<cbuf*>(p);
}
} // namespace

// ---- Interrupt path (locked) ----------------------------------------------------------------
VK_SERIAL_CODE void ser_rx(ser_port* row) {
    cbuf* rx = row->rx;
    while (rx->count < rx->size && (reg_in(row, kLsr) & kLsrDr)) {
        // While DLAB is set, offset 0 is the divisor's low byte and not the receive buffer, so it
        // is cleared before the read.
        reg_out(row, kLcr, reg_in(row, kLcr) & uint8_t(~kLcrDlab));
        cb_putc(rx, reg_in(row, kRbr));
        ++ser_locked.rcnt;
    }
    // A full ring stops reception; the main flow turns it back on once it has taken bytes.
    if (rx->count >= rx->size) reg_out(row, kIer, reg_in(row, kIer) & uint8_t(~kIerRx));
}

VK_SERIAL_CODE void ser_tx(ser_port* row) {
    cbuf* rx = row->rx;
    cbuf* tx = row->tx;
    // The status bits worth serving: receive only while the rx ring has room, transmit only while
    // the tx ring has bytes. The loop ends once neither is set in the chip.
    uint8_t mask = uint8_t((rx->count < rx->size ? kLsrDr : 0) | (tx->count > 0 ? kLsrThre : 0));
    for (;;) {
        uint8_t lsr = reg_in(row, kLsr) & mask;
        if (!lsr) break;
        if (lsr & kLsrDr) {
            ser_rx(row);
            // A full ring leaves the byte in the chip and its ready bit set; without dropping that
            // bit from the mask the loop would spin on it.
            if (rx->count >= rx->size) mask &= uint8_t(~kLsrDr);
        }
        if (lsr & kLsrThre) {
            reg_out(row, kLcr, reg_in(row, kLcr) & uint8_t(~kLcrDlab));
            // An empty transmit FIFO takes a whole burst, a plain chip one byte. With a FIFO, 30
            // bytes in the ring go out as 14, 14 and 2.
            int burst = (row->flags & kSerFifo) ? kFifoBurst : 1;
            for (int i = 0; i < burst && tx->count > 0; ++i) {
                reg_out(row, kThr, uint8_t(cb_getc(tx)));
                ++ser_locked.tcnt;
            }
            if (tx->count == 0) {
                mask &= uint8_t(~kLsrThre);
                // An enabled transmit interrupt stands for a transmission under way. ser_kick
                // relies on this being switched off when the ring runs empty, or the next write
                // would not start the chip.
                reg_out(row, kIer, reg_in(row, kIer) & uint8_t(~kIerTx));
            }
        }
    }
}

VK_SERIAL_CODE void ser_service(int port) {
    ser_port* row = &ser_ports[port];
    ++ser_locked.icnt;
    // Service every pending cause before returning. The bound only guards against a chip
    // that never stops asking.
    for (int pass = 0; pass < 1024; ++pass) {
        uint8_t iir = reg_in(row, kIir);
        if (iir & kIirNone) break;
        // Only two bits are compared, so a 16550's receive time-out, 0xCC with the FIFO on, masks
        // to 0x04 and is served as received data.
        switch (iir & kIirCause) {
        case kIirModem:
            // Counts the times CTS came on.
            if ((reg_in(row, kMsr) & (kMsrDcts | kMsrCts)) == (kMsrDcts | kMsrCts))
                ++ser_locked.ccnt;
            break;
        case kIirThre:
            ser_tx(row);
            break;
        case kIirRx:
            ser_rx(row);
            if (reg_in(row, kIer) & kIerTx) {
                // Off and on again, so a transmit interrupt held back meanwhile is raised anew.
                uint8_t ier = reg_in(row, kIer);
                reg_out(row, kIer, ier & uint8_t(~kIerTx));
                reg_out(row, kIer, ier);
            }
            break;
        // Reading the line status register is what clears this cause; the error bits in it are
        // dropped.
        case kIirLine:
            (void)reg_in(row, kLsr);
            break;
        }
    }
}

// One stub per port index: mask the line, end-of-interrupt first, service, unmask. The mask
// keeps the handler from being entered again while it runs.
VK_SERIAL_CODE void ser_stub_body(int port) {
    const ser_port* row = &ser_ports[port];
    uint8_t bit = uint8_t(1u << row->irq);
    outp(kPicMask, inp(kPicMask) | bit);
    outp(kPicCmd, kPicEoi);
    ser_service(port);
    outp(kPicMask, inp(kPicMask) & uint8_t(~bit));
}
VK_SERIAL_CODE void ser_stub0() {
    ser_stub_body(0);
}
VK_SERIAL_CODE void ser_stub1() {
    ser_stub_body(1);
}
VK_SERIAL_CODE void ser_stub2() {
    ser_stub_body(2);
}
VK_SERIAL_CODE void ser_stub3() {
    ser_stub_body(3);
}
// An interrupt vector passes no argument, so the port number is fixed in the stub; the index here
// must equal the port each stub serves.
constexpr PmHandler kStubs[kSerPorts] = {ser_stub0, ser_stub1, ser_stub2, ser_stub3};

// ---- Main flow ------------------------------------------------------------------------------
VK_SERIAL_CODE void ser_kick(int port) {
    ser_port* row = &ser_ports[port];
    bool took = lock_ints();
    uint8_t ier = reg_in(row, kIer);
    // With the transmit interrupt already on, the handler will fetch the new bytes itself.
    // Otherwise it is enabled and the first burst is written from here.
    if (!(ier & kIerTx)) {
        reg_out(row, kIer, ier | kIerTx);
        ser_tx(row);
    }
    unlock_ints(took);
}

void ser_lock() {
    (void)lock_ints();
}
// Ends the lock outright, whoever took it and however often ser_lock was called. Used inside a
// lock_ints bracket it would turn interrupts on too early.
void ser_unlock() {
    if (ser_ints_on == 0) {
        ser_ints_on = 1;
        pc_enable_interrupts();
    }
}

int ser_config(int port, int kind, int irq, int base) {
    // kind indexes kDefaults, which has kSerPorts entries, hence the same bound as for port.
    if (port < 0 || port >= kSerPorts || kind < 0 || kind >= kSerPorts) return 1;
    // Only the first controller's lines can be masked and acknowledged by this driver.
    if (irq < 0 || irq > 7) return 1;
    ser_port* row = &ser_ports[port];
    row->kind = kind;
    row->base = base ? base : kDefaults[kind].base;
    row->irq = irq ? irq : kDefaults[kind].irq;
    row->flags |= kSerConfigured;
    return 0;
}

// Request 3. DX carries the low eight bits of irq in its high byte and those of base in its low
// byte: irq 3 with base 0 gives 0x0300.
int rm_configure(int port, int kind, int irq, int base) {
    RealModeRegs regs{};
    regs.eax = 3;
    regs.ebx = uint32_t(port);
    regs.ecx = uint32_t(kind);
    regs.edx = uint32_t(((irq & 0xFF) << 8) | (base & 0xFF));
    if (call_handler(regs) != 0) return -1;
    return uint16_t(regs.eax) == 0 ? 0 : -1;
}

// Both halves are tried even if the first fails, and 0 needs both. Without a handler number the
// answer is 1, although the row may already be configured.
int ser_configure(int port, int kind, int irq, int base) {
    int config = ser_config(port, kind, irq, base);
    int handler = rm_configure(port, kind, irq, base);
    return config == 0 && handler == 0 ? 0 : 1;
}

void ser_setpmint(int number) {
    // Traced before the assignment, so the number shown is the previous one.
    comms_trace("ser_setpmint %d", pmint);
    pmint = number >= 1 && number <= 255 ? number : 0;
}

// Request 0. The handler answers with the tx ring's address in AX and BX and the rx ring's in CX
// and DX. Nothing is checked here; ser_init passes both through checked_ring.
int rm_getbufs(uint32_t* tx_linear, uint32_t* rx_linear) {
    RealModeRegs regs{};
    regs.eax = 0;
    if (call_handler(regs) != 0) return -1;
    *tx_linear = pc_linear(uint16_t(regs.eax), uint16_t(regs.ebx));
    *rx_linear = pc_linear(uint16_t(regs.ecx), uint16_t(regs.edx));
    return 0;
}

// Request 1. A failed call gives 0xFFFF, which the handler could also answer itself; ser_init
// treats anything but 0 as a refusal.
int set_rmhand(int port, int fifo, int timeout) {
    RealModeRegs regs{};
    regs.eax = 1;
    regs.ebx = uint32_t(port);
    regs.ecx = uint32_t(fifo);
    regs.edx = uint32_t(timeout);
    if (call_handler(regs) != 0) return 0xFFFF;
    return uint16_t(regs.eax);
}

int rm_stop(int port) {
    RealModeRegs regs{};
    regs.eax = 2;
    regs.ebx = uint32_t(port);
    if (call_handler(regs) != 0) return 0xFFFF;
    return uint16_t(regs.eax);
}

// Answers 1 when the scratch register does not hold its value, 2 without a FIFO, 3 with an
// unusable one and 4 with a usable one. With the FIFO switched on, an identification of 0x01 gives
// 2, 0x81 gives 3 and 0xC1 gives 4.
int ser_detect(ser_port* row) {
    reg_out(row, kMcr, reg_in(row, kMcr));
    uint8_t scr = reg_in(row, kScr);
    bool ok = true;
    for (uint8_t probe : kScratchProbes) {
        reg_out(row, kScr, probe);
        ok = ok && reg_in(row, kScr) == probe;
    }
    // Cleared before the early returns, so a result from an earlier open does not linger.
    row->flags &= ~kSerFifo;
    if (!ok) return 1;
    reg_out(row, kScr, scr);
    reg_out(row, kFcr, kFcrEnable);
    uint8_t iir = reg_in(row, kIir);
    // The FIFO was on only for the test; p_ser_init switches it on for use later, when the vector
    // is in place.
    reg_out(row, kFcr, 0x00);
    if (!(iir & kIirFifoOn)) return 2;
    if (!(iir & kIirFifoUsable)) return 3;
    row->flags |= kSerFifo;
    return 4;
}

namespace {
// Opens the protected-mode half of a port. The row's fields are changed only after the checks, the
// chip probe and the memory locks have succeeded, so a failure leaves them as they were.
int p_ser_init(int port, cbuf* rx, cbuf* tx, long speed, int timeout) {
    fill_regions();
    comms_trace("p_ser_init %d", port);
    comms_trace("cblen=%ld serclen=%ld serdlen=%ld", long(regions[0].length),
                long(regions[1].length), long(regions[2].length));
    if (port < 0 || port >= kSerPorts) return -1;
    ser_port* row = &ser_ports[port];
    if (!(row->flags & kSerConfigured) || (row->flags & kSerOpen) || speed == 0) return -1;
    if (speed < 0 || speed > 115200) {
        comms_trace("p_ser_init: speed %ld out of range", speed);
        return -1;
    }
    // A missing chip reads back all ones: the line control register must keep what is written.
    reg_out(row, kLcr, kLcr8n1);
    if (reg_in(row, kLcr) != kLcr8n1) {
        comms_trace("p_ser_init: no UART at %x", unsigned(row->base));
        return -1;
    }
    // The handler must never page-fault: without its memory locked the port is not opened.
    for (int i = 0; i < 3; ++i) {
        if (DPMI_lock(regions[i].address, regions[i].length) != 0) {
            // Undoes the locks already taken: if the third region fails, the first two are
            // released.
            for (int j = 0; j < i; ++j) DPMI_unlock(regions[j].address, regions[j].length);
            comms_trace("p_ser_init: cannot lock the driver in memory");
            return -1;
        }
    }
    // 9600 gives 12; 300 gives 384, sent as low byte 0x80 and high byte 0x01. The division rounds
    // down, so 50000 gives 2 and the line really runs at 57600.
    long divisor = 115200L / speed;
    row->rx = rx;
    row->tx = tx;
    row->speed = int32_t(speed);
    row->timeout = timeout;
    row->flags |= kSerBlocking;
    // A new open starts without an old call's marks. ser_resume therefore has to read kSerLent
    // before it opens the port.
    row->flags &= ~(kSerLost | kSerLent);
    ser_detect(row);
    if (row->flags & kSerFifo) comms_trace("Usable FIFO");
    // Only positions and counts are reset; the size stays as the real-mode side set it.
    for (cbuf* ring : {rx, tx}) ring->head = ring->tail = ring->count = ring->hwm = 0;

    PmHandler stub = kStubs[port];
    bool took = lock_ints();
    reg_out(row, kLcr, reg_in(row, kLcr) | kLcrDlab);
    reg_out(row, kDll, uint8_t(divisor & 0xFF));
    reg_out(row, kDlm, uint8_t(divisor >> 8));
    // Has to precede the next write: while DLAB is set, offset 1 is the divisor's high byte and
    // not the interrupt enable register.
    reg_out(row, kLcr, kLcr8n1);
    reg_out(row, kIer, 0);
    uint8_t vector = uint8_t(row->irq + 8);
    row->saved = pc_get_pm_vector(vector);
    pc_set_pm_vector(vector, {stub, kPmCodeSelector});
    (void)reg_in(row, kLsr);
    (void)reg_in(row, kRbr);
    (void)reg_in(row, kIir);
    (void)reg_in(row, kMsr);
    if (row->flags & kSerFifo) reg_out(row, kFcr, kFcrOnClearRx8);
    reg_out(row, kMcr, reg_in(row, kMcr) | kMcrDtrRtsOut2);
    // Receive only; ser_kick adds the transmit interrupt when there is something to send.
    reg_out(row, kIer, kIerRx);
    outp(kPicMask, inp(kPicMask) & uint8_t(~(1u << row->irq)));
    unlock_ints(took);
    // The interrupt path does not test this flag; it only admits the port to the main-flow
    // functions.
    row->flags |= kSerOpen;
    return 0;
}

// full also drops DTR and RTS, which a modem may take as a hang-up; without it both lines stay as
// they are, so a call can outlive the closed port.
int p_ser_stop(int port, bool full) {
    if (port < 0 || port >= kSerPorts || !(ser_ports[port].flags & kSerOpen) || pmint == 0)
        return -1;
    ser_port* row = &ser_ports[port];
    bool took = lock_ints();
    uint8_t ier = reg_in(row, kIer), lsr = reg_in(row, kLsr), mcr = reg_in(row, kMcr),
            iir = reg_in(row, kIir);
    comms_trace("p_ser_stop %d ier=%02x lsr=%02x mcr=%02x iir=%02x", port, ier, lsr, mcr, iir);
    comms_trace("txhwm=%d rxhwm=%d ccnt=%d", row->tx->hwm, row->rx->hwm, ser_locked.ccnt);
    reg_out(row, kIer, 0);
    reg_out(row, kLcr, kLcr8n1);
    if (full) reg_out(row, kMcr, 0);
    // The line is masked before the old vector returns, so the previous handler is not entered for
    // this port's interrupts.
    outp(kPicMask, inp(kPicMask) | uint8_t(1u << row->irq));
    pc_set_pm_vector(uint8_t(row->irq + 8), row->saved);
    unlock_ints(took);
    row->flags &= ~(kSerOpen | kSerLost);
    comms_trace("prot mode stop: icnt=%5d rcnt=%5d tcnt=%5d", ser_locked.icnt, ser_locked.rcnt,
                ser_locked.tcnt);
    fill_regions();
    for (const Region& r : regions) DPMI_unlock(r.address, r.length);
    return 0;
}

int stop_common(int port, bool full) {
    // Read while the port is still open, for the trace; a closed port counts as 0.
    int left = usable_row(port) && ser_ports[port].tx ? ser_ports[port].tx->count : 0;
    comms_trace(full ? "ser_stop rxcnt=%d txcnt=%d left=%d enabled=%d"
                     : "ser_suspend rxcnt=%d txcnt=%d left=%d enabled=%d",
                rxcnt, txcnt, left, ser_ints_on);
    if (pmint == 0) return -1;
    if (port < 0 || port >= kSerPorts) return -1;
    // If the real-mode handler refuses, the protected-mode half is left open and the stop fails.
    if (rm_stop(port) != 0) return -1;
    return p_ser_stop(port, full);
}
} // namespace

// The ring arguments are ignored, which is why ser_resume can pass null.
int ser_init(int port, cbuf*, cbuf*, long speed, int timeout) {
    comms_trace("ser_init: pmint=%d", pmint);
    if (pmint == 0) return -1;
    uint32_t tx_linear = 0, rx_linear = 0;
    if (rm_getbufs(&tx_linear, &rx_linear) != 0) {
        comms_trace("ser_init: the real-mode handler gave no rings");
        return -1;
    }
    cbuf* tx = checked_ring(tx_linear);
    cbuf* rx = checked_ring(rx_linear);
    // Either ring may come first, as long as one ends at or before the start of the other.
    bool apart = tx && rx &&
                 (tx_linear + kCbufHeader + uint32_t(tx->size) <= rx_linear ||
                  rx_linear + kCbufHeader + uint32_t(rx->size) <= tx_linear);
    if (!apart) {
        comms_trace("ser_init: bad rings from the real-mode handler (tx %lx, rx %lx)",
                    (unsigned long)tx_linear, (unsigned long)rx_linear);
        return -1;
    }
    if (p_ser_init(port, rx, tx, speed, timeout) != 0) {
        comms_trace("protmode: ser_init failed");
        return -1;
    }
    int answer = set_rmhand(port, (ser_ports[port].flags & kSerFifo) ? 1 : 0, timeout);
    if (answer != 0) {
        // The port is already open at this point, so a refusal by the real-mode handler has to
        // close it again.
        p_ser_stop(port, true);
        comms_trace("protmode: set_rmhand failed: %d", answer);
        return -1;
    }
    return 0;
}

int ser_stop(int port) {
    return stop_common(port, true);
}

int ser_suspend(int port) {
    // A call the game takes over: up, or dropped and not yet told.
    const bool call = usable_row(port) && ((read_msr(&ser_ports[port]) & kMsrDcd) ||
                                           (ser_ports[port].flags & kSerLost));
    const int result = stop_common(port, false);
    // Set after the stop and kept in the closed row. The call itself was judged beforehand,
    // because stopping clears kSerOpen and kSerLost.
    if (result == 0 && call) ser_ports[port].flags |= kSerLent;
    return result;
}

int ser_resume(int port, long speed, int timeout) {
    comms_trace("ser_resume minor=%d speed=%ld time=%d", port, speed, timeout);
    const bool lent = port >= 0 && port < kSerPorts && (ser_ports[port].flags & kSerLent);
    const int result = ser_init(port, nullptr, nullptr, speed, timeout);
    // A carrier that went while the port was closed raised no drop the open could see, and
    // the open clears the modem status: the call is as lost as if the drop had been read.
    if (result == 0 && lent && !(read_msr(&ser_ports[port]) & kMsrDcd))
        ser_ports[port].flags |= kSerLost;
    return result;
}

int ser_block(int port, int on) {
    comms_trace("ser_block block: %d", on);
    if (!usable_row(port)) return -1;
    comms_trace("ser_block block: %d", on);
    ser_port* row = &ser_ports[port];
    // Only bit 0 counts: 2 switches waiting off and returns 0.
    if (on & 1)
        row->flags |= kSerBlocking;
    else
        row->flags &= ~kSerBlocking;
    return on & 1;
}

int ser_write(int port, const uint8_t* bytes, int n) {
    comms_trace("pserial: ser_write(%d bytes)", n);
    if (!usable_row(port) || n < 0) return -1;
    ser_port* row = &ser_ports[port];
    int done = 0;
    bool waiting = false;
    std::time_t since = 0;
    while (done < n) {
        bool took = lock_ints();
        int copied = cb_write(row->tx, bytes + done, n - done);
        // A count equal to what was just copied means the ring was empty and the chip idle: 0 plus
        // 20 gives 20 and a kick, 5 plus 20 gives 25 and none. The lock keeps the handler from
        // draining bytes between copy and test.
        if (copied > 0 && row->tx->count == copied) ser_kick(port);
        unlock_ints(took);
        done += copied;
        // Without blocking there is a single attempt, so the result may be less than n, even 0.
        if (!(row->flags & kSerBlocking) || done == n) break;
        std::time_t now = pc_time();
        // The clock starts at the first incomplete pass and progress does not restart it, so the
        // time-out covers the whole write. With a timeout of 5 it fails once the time has advanced
        // by 6.
        if (!waiting) {
            waiting = true;
            since = now;
        } else if (now - since > row->timeout) {
            txcnt += done;
            return -1; // what is in the ring still goes out
        }
        if (copied == 0) dos_release_time_slice(); // the ring is full until the chip sends
    }
    txcnt += done;
    return done;
}

int ser_drain(int port, CLIST* q) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    int total = 0;
    uint8_t chunk[kDrainChunk];
    bool took = lock_ints();
    for (;;) {
        // Take no more than the queue can hold: the rest waits in the ring, where the
        // driver's flow control holds back what follows.
        int room = qroom(q);
        int want = room < kDrainChunk ? room : kDrainChunk;
        if (want <= 0) break;
        int got = cb_read(row->rx, chunk, want);
        if (got == 0) break;
        rxcnt += got;
        total += qwrite(q, chunk, got);
    }
    // ser_rx switches this interrupt off when the ring fills, so whoever takes bytes has to switch
    // it on. If the ring is still full, the next interrupt just switches it off again.
    reg_out(row, kIer, reg_in(row, kIer) | kIerRx);
    unlock_ints(took);
    return total;
}

int ser_lost(int port) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    // Read before the flag is tested, so a drop first seen now already counts.
    const uint8_t msr = read_msr(row);
    if (row->flags & kSerLost) return 1;
    // Unlike a carrier drop this is not remembered: once DSR is back, a later call can answer 0.
    if (!(msr & kMsrDsr) && ser_detect_dsr == 1) return 1;
    return 0;
}

int ser_txroom(int port) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    bool took = lock_ints();
    int room = row->tx->size - row->tx->count;
    unlock_ints(took);
    return room;
}

int ser_carrier(int port) {
    if (!usable_row(port)) return -1;
    // Goes through read_msr, so a drop whose delta bit this read clears is still there for
    // ser_lost.
    return (read_msr(&ser_ports[port]) & kMsrDcd) ? 1 : 0;
}

int ser_new_call(int port) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    // A carrier still up is the old call's, not hung up: its drop is yet to be told.
    if (!(read_msr(row) & kMsrDcd)) row->flags &= ~kSerLost;
    return 0;
}

int ser_txdiscard(int port) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    bool took = lock_ints();
    cbuf* tx = row->tx;
    // Counts ring bytes only; what the chip's FIFO loses below is not included.
    const int dropped = tx->count;
    tx->head = tx->tail = tx->count = 0;
    // As when the ring runs empty: the transmit interrupt goes off, so that the next write
    // starts the chip again.
    reg_out(row, kIer, reg_in(row, kIer) & uint8_t(~kIerTx));
    if (row->flags & kSerFifo) reg_out(row, kFcr, kFcrOnClearTx8);
    unlock_ints(took);
    return dropped;
}

int ser_txbusy(int port) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    bool took = lock_ints();
    int left = row->tx->count;
    // Whatever the chip still holds counts as one: an empty ring with ten bytes in the FIFO gives
    // 1. The answer is 0 only when the last bit has left.
    if (!(reg_in(row, kLsr) & kLsrTemt)) ++left;
    unlock_ints(took);
    return left;
}

int ser_setspeed(int port, long speed) {
    if (!usable_row(port) || speed <= 0 || speed > 115200) return -1;
    ser_port* row = &ser_ports[port];
    long divisor = 115200L / speed;
    bool took = lock_ints();
    uint8_t lcr = reg_in(row, kLcr);
    reg_out(row, kLcr, lcr | kLcrDlab);
    reg_out(row, kDll, uint8_t(divisor & 0xFF));
    reg_out(row, kDlm, uint8_t(divisor >> 8));
    // DLAB goes off before interrupts return, so the handler finds the data registers at offsets 0
    // and 1.
    reg_out(row, kLcr, lcr & uint8_t(~kLcrDlab));
    unlock_ints(took);
    // Keeps the speed asked for, not the rounded one: after 50000, ser_getspeed answers 50000.
    row->speed = int32_t(speed);
    return 0;
}

long ser_getspeed(int port) {
    return usable_row(port) ? ser_ports[port].speed : -1;
}

int ser_rxcount(int port) {
    if (!usable_row(port)) return -1;
    bool took = lock_ints();
    int count = ser_ports[port].rx->count;
    unlock_ints(took);
    return count;
}

int ser_putc(int port, int byte) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    bool took = lock_ints();
    int rc = cb_putc(row->tx, byte);
    // A count of 1 means the ring was empty before this byte, so the chip needs starting. Unlike
    // ser_write, this never waits for room, even on a blocking port.
    if (rc == 0 && row->tx->count == 1) ser_kick(port);
    unlock_ints(took);
    if (rc == 0) ++txcnt;
    return rc;
}

int ser_getc(int port) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    bool took = lock_ints();
    int byte = cb_getc(row->rx);
    reg_out(row, kIer, reg_in(row, kIer) | kIerRx);
    unlock_ints(took);
    if (byte >= 0) ++rxcnt;
    return byte;
}

int ser_read(int port, uint8_t* buffer, int n) {
    if (!usable_row(port)) return -1;
    ser_port* row = &ser_ports[port];
    int got = 0;
    for (;;) {
        bool took = lock_ints();
        got = cb_read(row->rx, buffer, n);
        reg_out(row, kIer, reg_in(row, kIer) | kIerRx);
        unlock_ints(took);
        // Any bytes at all end the wait, so a blocking read can return fewer than n. The row's
        // timeout is not applied here.
        if (got > 0 || !(row->flags & kSerBlocking) || n <= 0) break;
        // A blocking read waits for a byte, or for the line to go.
        if (ser_lost(port) == 1) break;
        // The lock is already released, so the handler can fill the ring during the wait.
        dos_release_time_slice();
    }
    rxcnt += got;
    return got;
}

const void* ser_code_start() {
    return __start_vk_serial_text;
}
// Covers exactly what VK_SERIAL_CODE places in the section; a function added to the interrupt path
// needs that mark to be locked with the rest.
uint32_t ser_code_length() {
    return uint32_t(__stop_vk_serial_text - __start_vk_serial_text);
}
