// An emulated 8250-family UART: the 8250 (no scratch register), the 16450, the 16550 (whose
// FIFO reports itself unusable) and the 16550A. The registers behave as the driver expects of
// the real chips; the far side is a LineSide. Time passes only in pump(), which the layer's
// poll calls: bytes move over the line there, unpaced (as fast as the far side gives them, only
// while the receiver has room) or paced at the programmed speed, ten bits a byte.
#pragma once
#include "platform/line.h"

#include <cstdint>

enum class UartKind { None, U8250, U16450, U16550, U16550A };

// Register offsets from the base address.
enum UartReg : int {
    kRbr = 0,
    kThr = 0,
    kDll = 0,
    kIer = 1,
    kDlm = 1,
    kIir = 2,
    kFcr = 2,
    kLcr = 3,
    kMcr = 4,
    kLsr = 5,
    kMsr = 6,
    kScr = 7
};

class Uart {
  public:
    Uart(UartKind kind, uint16_t base, int irq, uint32_t source);

    uint8_t read(int reg);
    void write(int reg, uint8_t value);
    // Moves the line along to now_ns (monotonic nanoseconds), delivering interrupts as bytes
    // come and go, as the PC would between the program's instructions. True when a byte moved.
    bool pump(uint64_t now_ns);
    // What the chip waits on: the next byte's time on a paced line, the line's own waits.
    void wait_for(PcWaitSet& set);

    void attach(LineSide* line); // not owned; null detaches
    LineSide* line() const { return m_line; }
    // A line paced from now on counts its bytes' times from the last pump, not from before.
    void set_paced(bool paced) {
        if (paced && !m_paced) m_prev_ns = m_tx_free_ns = m_rx_next_ns = m_rx_event_ns = m_now_ns;
        m_paced = paced;
    }
    bool paced() const { return m_paced; }

    UartKind kind() const { return m_kind; }
    uint16_t base() const { return m_base; }
    int irq() const { return m_irq; }
    long speed() const; // from the divisor latch
    long overruns() const { return m_overruns; }
    int rx_level() const { return m_rx.count; }
    int tx_level() const { return m_tx.count; }
    uint8_t mcr() const { return m_mcr; }
    uint8_t ier() const { return m_ier; }
    long ier_writes() const { return m_ier_writes; }

  private:
    struct Fifo {
        uint8_t data[16] = {};
        int head = 0;
        int count = 0;
        void push(uint8_t b) {
            data[(head + count) & 15] = b;
            ++count;
        }
        uint8_t pop() {
            uint8_t b = data[head];
            head = (head + 1) & 15;
            --count;
            return b;
        }
        uint8_t front() const { return data[head]; }
        void clear() { head = count = 0; }
    };

    uint8_t ident() const; // the pending cause in IIR's low bits, 0x01 for none
    void update_irq();
    void deliver(); // interrupt line up to date, then let the controller act
    void arrive(uint8_t byte);
    int capacity() const { return m_fifo_on ? 16 : 1; }
    bool has_fifo() const { return m_kind == UartKind::U16550 || m_kind == UartKind::U16550A; }
    uint64_t char_ns() const;
    void update_status();
    bool pump_tx(uint64_t now_ns);
    bool pump_rx(uint64_t now_ns, bool& line_idle);

    UartKind m_kind;
    uint16_t m_base;
    int m_irq;
    uint32_t m_source;
    LineSide* m_line = nullptr;
    bool m_paced = false;

    Fifo m_rx, m_tx;
    uint8_t m_ier = 0, m_lcr = 0, m_mcr = 0, m_scr = 0, m_dll = 0x0C, m_dlm = 0;
    uint8_t m_msr = 0; // lines in the high nibble, deltas in the low
    uint8_t m_last_rbr = 0;
    bool m_fifo_on = false;
    int m_trigger = 1;
    bool m_overrun = false; // OE, until LSR is read
    bool m_thre_pending = false;
    bool m_timeout = false; // character time-out indication
    bool m_tx_busy = false; // a byte is in the shift register (paced line only)
    bool m_started = false;
    uint64_t m_now_ns = 0;      // the time of the pump in progress or the last one
    uint64_t m_prev_ns = 0;     // the time of the pump before
    uint64_t m_tx_free_ns = 0;  // when the shift register is free again
    uint64_t m_rx_next_ns = 0;  // earliest time the next byte can finish arriving
    uint64_t m_rx_event_ns = 0; // last arrival or read, for the character time-out
    long m_overruns = 0;
    long m_ier_writes = 0;
};
