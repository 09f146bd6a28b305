#include "platform/uart.h"
#include "platform/pic.h"

namespace {
constexpr uint8_t kIerRx = 0x01, kIerTx = 0x02, kIerLine = 0x04, kIerModem = 0x08;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kIirNone = 0x01, kIirModem = 0x00, kIirThre = 0x02, kIirRx = 0x04,
                  kIirLine = 0x06, kIirTimeout = 0x0C;
constexpr uint8_t kIirFifoOn = 0x80, kIirFifoUsable = 0x40; // the 16550's FIFO works; the 16550A's
constexpr uint8_t kFcrEnable = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04;
// The modem status: the lines' states in the high nibble (as the line side reports them), and
// what changed since the last read in the low one.
constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08;
constexpr uint8_t kMsrLines = 0xF0, kMsrDeltas = 0x0F;
constexpr uint8_t kIerMask = 0x0F, kMcrMask = 0x1F; // the bits the chip keeps
constexpr int kTriggers[4] = {1, 4, 8, 14};
constexpr int kMaxRounds = 4096; // bytes and interrupts one pump may move, either way
} // namespace

Uart::Uart(UartKind kind, uint16_t base, int irq, uint32_t source)
    : m_kind(kind), m_base(base), m_irq(irq), m_source(source) {}

void Uart::attach(LineSide* line) {
    m_line = line;
    if (m_line) {
        m_line->set_control(m_mcr & kMcrDtr, m_mcr & kMcrRts);
        m_line->set_speed(speed());
    }
    update_status();
    m_msr &= kMsrLines; // a line plugged in is where the chip starts from, not a change
    update_irq();
}

long Uart::speed() const {
    long divisor = m_dll | (m_dlm << 8);
    return 115200L / (divisor ? divisor : 65536L);
}

uint64_t Uart::char_ns() const {
    uint64_t divisor = uint64_t(m_dll | (m_dlm << 8));
    if (!divisor) divisor = 65536;
    return divisor * 10'000'000'000ull / 115200ull; // ten bits a byte
}

uint8_t Uart::ident() const {
    if ((m_ier & kIerLine) && m_overrun) return kIirLine;
    if (m_ier & kIerRx) {
        if (m_rx.count > 0 && (!m_fifo_on || m_rx.count >= m_trigger)) return kIirRx;
        if (m_fifo_on && m_timeout && m_rx.count > 0) return kIirTimeout;
    }
    if ((m_ier & kIerTx) && m_thre_pending) return kIirThre;
    if ((m_ier & kIerModem) && (m_msr & kMsrDeltas)) return kIirModem;
    return kIirNone;
}

void Uart::update_irq() {
    // OUT2 gates the chip's interrupt output onto the bus, as on the PC's serial cards.
    bool up = (m_mcr & kMcrOut2) && ident() != kIirNone;
    pic_request(m_irq, m_source, up);
}

void Uart::deliver() {
    update_irq();
    pic_deliver();
}

void Uart::update_status() {
    uint8_t lines = 0;
    if (m_mcr & kMcrLoop) {
        if (m_mcr & kMcrRts) lines |= kLineCts;
        if (m_mcr & kMcrDtr) lines |= kLineDsr;
        if (m_mcr & kMcrOut1) lines |= kLineRi;
        if (m_mcr & kMcrOut2) lines |= kLineDcd;
    } else if (m_line) {
        lines = m_line->status() & kMsrLines;
    }
    uint8_t old = m_msr & kMsrLines;
    uint8_t changed = old ^ lines;
    uint8_t deltas = m_msr & kMsrDeltas;
    if (changed & kLineCts) deltas |= kMsrDcts;
    if (changed & kLineDsr) deltas |= kMsrDdsr;
    if ((old & kLineRi) && !(lines & kLineRi)) deltas |= kMsrTeri; // trailing edge only
    if (changed & kLineDcd) deltas |= kMsrDdcd;
    m_msr = uint8_t(lines | deltas);
}

uint8_t Uart::read(int reg) {
    uint8_t value = 0xFF;
    switch (reg & 7) {
    case kRbr:
        if (m_lcr & kLcrDlab) return m_dll;
        if (m_rx.count > 0) m_last_rbr = m_rx.pop();
        value = m_last_rbr;
        m_timeout = false;
        m_rx_event_ns = m_now_ns;
        break;
    case kIer:
        return (m_lcr & kLcrDlab) ? m_dlm : m_ier;
    case kIir: {
        uint8_t id = ident();
        value = id;
        if (m_fifo_on)
            value |= m_kind == UartKind::U16550A ? kIirFifoOn | kIirFifoUsable : kIirFifoOn;
        if (id == kIirThre) m_thre_pending = false; // reading the cause clears it
        break;
    }
    case kLcr:
        return m_lcr;
    case kMcr:
        return m_mcr;
    case kLsr:
        value = 0;
        if (m_rx.count > 0) value |= kLsrDr;
        if (m_overrun) value |= kLsrOe;
        if (m_tx.count == 0) value |= kLsrThre;
        if (m_tx.count == 0 && !m_tx_busy) value |= kLsrTemt;
        m_overrun = false;
        break;
    case kMsr:
        update_status();
        value = m_msr;
        m_msr &= kMsrLines;
        break;
    case kScr:
        return m_kind == UartKind::U8250 ? 0xFF : m_scr;
    }
    update_irq();
    return value;
}

void Uart::write(int reg, uint8_t value) {
    switch (reg & 7) {
    case kThr:
        if (m_lcr & kLcrDlab) {
            if (m_dll != value) {
                m_dll = value;
                if (m_line) m_line->set_speed(speed());
            }
            return;
        }
        if (m_tx.count < capacity())
            m_tx.push(value);
        else
            m_tx.data[(m_tx.head + m_tx.count - 1) & 15] = value; // a full holder is overwritten
        m_thre_pending = false;
        break;
    case kIer:
        if (m_lcr & kLcrDlab) {
            if (m_dlm != value) {
                m_dlm = value;
                if (m_line) m_line->set_speed(speed());
            }
            return;
        }
        // Enabling the transmit interrupt while the holder is empty raises it again: drivers
        // rely on this to restart a stalled transmitter.
        if (!(m_ier & kIerTx) && (value & kIerTx) && m_tx.count == 0) m_thre_pending = true;
        m_ier = value & kIerMask;
        ++m_ier_writes;
        break;
    case kFcr: {
        if (!has_fifo()) return;
        bool on = value & kFcrEnable;
        bool had_tx = m_tx.count > 0;
        if (on != m_fifo_on) {
            m_rx.clear();
            m_tx.clear();
            m_fifo_on = on;
        }
        if (value & kFcrClearRx) {
            m_rx.clear();
            m_timeout = false;
        }
        if (value & kFcrClearTx) m_tx.clear();
        if (had_tx && m_tx.count == 0) m_thre_pending = true;
        m_trigger = kTriggers[value >> 6];
        break;
    }
    case kLcr:
        m_lcr = value;
        break;
    case kMcr: {
        uint8_t old = m_mcr;
        m_mcr = value & kMcrMask;
        if (((old ^ m_mcr) & (kMcrDtr | kMcrRts)) && m_line)
            m_line->set_control(m_mcr & kMcrDtr, m_mcr & kMcrRts);
        update_status();
        break;
    }
    case kScr:
        if (m_kind != UartKind::U8250) m_scr = value;
        break;
    default: // LSR and MSR are read-only here
        break;
    }
    update_irq();
}

void Uart::arrive(uint8_t byte) {
    if (m_rx.count < capacity()) {
        m_rx.push(byte);
    } else {
        m_overrun = true;
        ++m_overruns;
        if (!m_fifo_on) m_rx.data[m_rx.head] = byte; // the holder keeps the newest byte
    }
    m_timeout = false;
    m_rx_event_ns = m_now_ns;
}

bool Uart::pump_tx(uint64_t now_ns) {
    bool progress = false;
    bool loop = m_mcr & kMcrLoop;
    if (!m_paced) {
        while (m_tx.count > 0) {
            if (loop)
                arrive(m_tx.front());
            else if (!m_line || !m_line->send(m_tx.front()))
                break;
            m_tx.pop();
            progress = true;
            if (m_tx.count == 0) m_thre_pending = true;
        }
        return progress;
    }
    uint64_t t = m_tx_free_ns > m_prev_ns ? m_tx_free_ns : m_prev_ns;
    uint64_t step = char_ns();
    while (m_tx.count > 0 && t <= now_ns) {
        if (loop)
            arrive(m_tx.front());
        else if (!m_line || !m_line->send(m_tx.front()))
            break;
        m_tx.pop();
        t += step;
        progress = true;
        if (m_tx.count == 0) m_thre_pending = true;
    }
    if (progress) m_tx_free_ns = t;
    return progress;
}

bool Uart::pump_rx(uint64_t now_ns, bool& line_idle) {
    if (!m_line || (m_mcr & kMcrLoop)) {
        line_idle = true;
        return false;
    }
    bool progress = false;
    uint8_t byte;
    if (!m_paced) {
        // Take from the line only while there is room: the emulation itself loses nothing.
        while (m_rx.count < capacity()) {
            if (!m_line->recv(&byte)) {
                line_idle = true;
                break;
            }
            arrive(byte);
            progress = true;
            if (!m_fifo_on || m_rx.count >= m_trigger) deliver();
        }
        return progress;
    }
    // At line speed bytes come whether or not there is room, so a receiver that is not
    // emptied in time overruns, as on a real line.
    uint64_t t = m_rx_next_ns;
    uint64_t step = char_ns();
    while (t + step <= now_ns) {
        if (!m_line->recv(&byte)) {
            // Nothing was waiting: the next byte starts coming in from now on.
            line_idle = true;
            t = now_ns;
            break;
        }
        t += step;
        uint64_t now = m_now_ns;
        m_now_ns = t;
        arrive(byte);
        m_now_ns = now;
        progress = true;
        if (!m_fifo_on || m_rx.count >= m_trigger) deliver();
    }
    m_rx_next_ns = t;
    return progress;
}

bool Uart::pump(uint64_t now_ns) {
    if (!m_started) {
        m_started = true;
        m_prev_ns = m_tx_free_ns = m_rx_next_ns = m_rx_event_ns = now_ns;
    }
    if (now_ns < m_now_ns) now_ns = m_now_ns;
    m_now_ns = now_ns;
    if (m_line) m_line->tick(now_ns / 1'000'000u);
    update_status();
    bool line_idle = false;
    bool any = false;
    for (int round = 0; round < kMaxRounds; ++round) {
        bool moved = pump_tx(now_ns);
        moved |= pump_rx(now_ns, line_idle);
        deliver();
        any |= moved;
        if (!moved) break;
    }
    m_tx_busy = m_paced && m_tx_free_ns > now_ns;
    // Bytes below the trigger level are handed over after a pause on the line.
    if (m_fifo_on && m_rx.count > 0 && m_rx.count < m_trigger) {
        if (m_paced ? now_ns - m_rx_event_ns >= 4 * char_ns() : line_idle) m_timeout = true;
    }
    update_status();
    deliver();
    m_prev_ns = now_ns;
    return any;
}

void Uart::wait_for(PcWaitSet& set) {
    const bool loop = m_mcr & kMcrLoop;
    const uint64_t step = char_ns();
    if (m_tx.count > 0) {
        // Unpaced, a byte still held is one the far side refused: it is offered again at once.
        if (!m_paced) {
            pc_wait_now(set);
        } else {
            // A driver that sends on interrupts hears of it only once the FIFO has emptied:
            // the wait is for its last byte. The pump sends the ones before on their times.
            const uint64_t first = m_tx_free_ns > m_prev_ns ? m_tx_free_ns : m_prev_ns;
            const uint64_t later = (m_ier & kIerTx) ? uint64_t(m_tx.count - 1) : 0;
            pc_wait_due(set, first + later * step);
        }
    } else if (m_paced && m_tx_free_ns > m_now_ns) {
        pc_wait_due(set, m_tx_free_ns); // the shift register empties: TEMT
    }
    const bool line_ready = m_line && !loop && m_line->ready();
    // Bytes below the trigger level are handed over after a pause; while the line brings more
    // there is no pause, and the next byte's time decides.
    if (m_fifo_on && m_rx.count > 0 && m_rx.count < m_trigger && !m_timeout &&
        !(m_paced && line_ready)) {
        if (m_paced)
            pc_wait_due(set, m_rx_event_ns + 4 * step);
        else
            pc_wait_now(set);
    }
    if (!m_line || loop) return;
    if (line_ready) {
        if (!m_paced && m_rx.count < capacity()) {
            pc_wait_now(set);
        } else if (m_paced) {
            // A driver that takes bytes on interrupts sees none below the trigger level: the
            // wait is for the byte that reaches it, or for the pause after the next byte,
            // should that one be the last. The pump moves the bytes between on their times.
            uint64_t bytes = 1;
            if (m_fifo_on && (m_ier & kIerRx) && m_rx.count < m_trigger) {
                bytes = uint64_t(m_trigger - m_rx.count);
                if (bytes > 5) bytes = 5;
            }
            pc_wait_due(set, m_rx_next_ns + bytes * step);
        }
    }
    m_line->wait_for(set);
}
