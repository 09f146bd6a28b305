#include "peers/ServiceLink.h"

#include "comms/mx328dl_crc.h"

#include <algorithm>
#include <cstring>

ServiceLink::ServiceLink(const LinkFaults& faults)
    : m_faults(faults), m_rng(faults.seed),
      m_faultsIn(!faults.drop_bytes_in.empty() || !faults.flip_bytes_in.empty() ||
                 faults.bit_error_rate > 0),
      m_faultsOut(!faults.drop_bytes_out.empty() || !faults.flip_bytes_out.empty() ||
                  faults.bit_error_rate > 0) {}

bool ServiceLink::hits(const std::vector<int>& list, int ordinal) const {
    return std::find(list.begin(), list.end(), ordinal) != list.end();
}

bool ServiceLink::randomError() {
    if (m_faults.bit_error_rate <= 0) return false;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    return u(m_rng) < m_faults.bit_error_rate;
}

// ---- receiving ----------------------------------------------------------------------------

void ServiceLink::receive(const uint8_t* data, size_t n, uint64_t now_ms) {
    m_now = now_ms;
    // Without a fault on the way in, and with the line the client's (a game's line is the
    // game's only once output() has lent it), a byte costs only what the receiver does with it.
    if (!m_faultsIn && !m_gameLine) {
        for (size_t i = 0; i < n && !m_dropLine;) i += rxBytes(data + i, n - i);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        if (m_dropLine) return;
        uint8_t c = data[i];
        ++m_bytesIn;
        if (hits(m_faults.drop_bytes_in, m_bytesIn)) continue;
        if (hits(m_faults.flip_bytes_in, m_bytesIn)) c ^= 1;
        for (int bit = 0; bit < 8; ++bit)
            if (randomError()) c ^= uint8_t(1u << bit);
        if (m_gameLine) {
            gameByte(c);
        } else {
            rxByte(c);
        }
    }
}

size_t ServiceLink::rxBytes(const uint8_t* data, size_t n) {
    // Inside a frame's payload or between frames, every byte up to the next DLE is payload or
    // noise: taken as a run, so that a frame that never ends, or noise without end, costs a
    // search a read rather than a step a byte.
    if (!m_dle && !m_ackNext && (m_rx == Rx::Payload || m_rx == Rx::Idle)) {
        const void* dle = std::memchr(data, kDlDle, n);
        const size_t run = dle ? size_t(static_cast<const uint8_t*>(dle) - data) : n;
        if (run > 0) {
            if (m_rx == Rx::Payload) {
                keep(data, run);
            } else {
                m_lastReply = kNak; // noise between frames
                m_counters.noise += int(run);
            }
            return run;
        }
    }
    rxByte(data[0]);
    return 1;
}

void ServiceLink::gameByte(uint8_t c) {
    m_fillerRun = c == kFillerByte ? m_fillerRun + 1 : 0;
    if (m_fillerRun < kFillerBytes) {
        rxByte(c);
        return;
    }
    // The line is the client's again. Whatever the game left unfinished (a frame begun, a DLE)
    // goes with it: it must not take what the client says next.
    ++m_counters.fillers;
    m_gameLine = false;
    m_fillerRun = 0;
    m_rx = Rx::Idle;
    m_dle = false;
    m_ackNext = false;
    m_rxPayload.clear();
}

void ServiceLink::rxByte(uint8_t c) {
    if (m_ackNext) {
        m_ackNext = false;
        handleAck(c);
        return;
    }
    // The sequence byte and the check bytes are sent as they are: a 0x10 there is data.
    if (m_rx == Rx::Seq) {
        m_rxSeq = c;
        m_rxPayload.clear();
        m_rxTooBig = false;
        m_rx = Rx::Payload;
        return;
    }
    if (m_rx == Rx::CrcLo) {
        m_rxCrc = c;
        m_rx = Rx::CrcHi;
        return;
    }
    if (m_rx == Rx::CrcHi) {
        m_rxCrc = uint16_t(m_rxCrc | (c << 8));
        m_rx = Rx::Idle;
        frameDone();
        return;
    }
    if (!m_dle) {
        if (c == kDlDle) {
            m_dle = true;
        } else if (m_rx == Rx::Payload) {
            keep(c);
        } else if (!m_gameLine) {
            m_lastReply = kNak; // noise between frames
            ++m_counters.noise;
        }
        return;
    }
    m_dle = false;
    switch (c) {
    case kDlAck:
        m_ackNext = true;
        return;
    case kDlNak:
        if (m_gameLine) return; // a game's, or nothing the client could mean now
        ++m_counters.naks_in;
        m_probeOut = false;
        goBack();
        return;
    case kDlStx:
        m_rx = Rx::Seq; // also restarts a frame cut short
        return;
    case kDlEnq:
        if (m_rx == Rx::Idle) {
            if (m_gameLine) return; // nothing is written into a game's line
            ++m_counters.enqs_in;
            reply(m_lastReply);
            return;
        }
        break;
    case kDlDle:
        if (m_rx == Rx::Payload) {
            keep(kDlDle);
            return;
        }
        break;
    case kDlEtx:
        if (m_rx == Rx::Payload) {
            m_rx = Rx::CrcLo;
            return;
        }
        break;
    default:
        break;
    }
    if (m_rx == Rx::Payload) {
        // A broken escape spoils the frame: it opens a gap like a bad check. In a game's line
        // it was no frame of the client's.
        if (!m_gameLine) refuse(0);
        m_rx = Rx::Idle;
    } else if (!m_gameLine) {
        m_lastReply = kNak;
    }
}

void ServiceLink::keep(uint8_t c) {
    keep(&c, 1);
}

void ServiceLink::keep(const uint8_t* data, size_t n) {
    // A frame that never ends must not cost more than the longest one that may come.
    const size_t room = kMaxPayload - std::min(m_rxPayload.size(), kMaxPayload);
    if (n > room) m_rxTooBig = true;
    m_rxPayload.insert(m_rxPayload.end(), data, data + std::min(n, room));
}

bool ServiceLink::clientsFrame() const {
    // Only the frame the client's link sends next, as it sends it: the game may speak a link
    // of its own, with its own numbering and checks, but not the client's messages in it.
    return !m_rxTooBig && m_rxSeq == m_expected &&
           dl_crc(m_rxSeq, m_rxPayload.data(), m_rxPayload.size()) == m_rxCrc && m_clientsPayload &&
           m_clientsPayload(m_rxPayload);
}

void ServiceLink::frameDone() {
    // In a game's line a frame that cannot be the client's is the game's: it is not counted,
    // refused or answered.
    if (m_gameLine && !clientsFrame()) {
        m_rxPayload.clear();
        return;
    }
    // A frame lost on the way leaves no trace: the reply an ENQ gets stays what it was.
    if (hits(m_faults.drop_frames_in, ++m_framesIn)) return;
    ++m_framesSeen;
    if (m_faults.drop_line_after > 0 && m_framesSeen > m_faults.drop_line_after) {
        m_dropLine = true;
        return;
    }
    if (m_faults.silent_after > 0 && m_framesSeen > m_faults.silent_after) m_silent = true;
    if (m_silent) return;
    if (m_rxTooBig) {
        ++m_counters.too_big;
        m_rxPayload.clear();
        if (m_rxSeq != kDlDatagram) refuse(0);
        return;
    }

    uint16_t sum = dl_crc(m_rxSeq, m_rxPayload.data(), m_rxPayload.size());
    if (sum != m_rxCrc) {
        ++m_counters.bad_crc;
        if (m_rxSeq != kDlDatagram) refuse(0);
        return;
    }
    if (m_rxSeq == kDlDatagram) {
        m_delivered.push_back(m_rxPayload);
        return;
    }
    if (m_rxSeq > 127) {
        reply(kNak);
        return;
    }
    int8_t d = int8_t(uint8_t((m_rxSeq - m_expected) * 2));
    if (d < 0) {
        ++m_counters.duplicates;
        reply(m_rxSeq); // our ACK was lost: say it again
        return;
    }
    if (d > 0) {
        ++m_counters.ahead;
        refuse(d / 2);
        return;
    }
    ++m_inOrder;
    if (m_faults.nak_all || hits(m_faults.nak_frames, m_inOrder)) {
        reply(kNak);
        return;
    }
    ++m_counters.frames_in;
    m_nakPending = false;
    if (m_faults.ack_only_from <= 0 || m_framesSeen < m_faults.ack_only_from)
        m_delivered.push_back(m_rxPayload);
    reply(m_rxSeq);
    m_expected = uint8_t((m_expected + 1) & 0x7F);
}

void ServiceLink::refuse(int ahead) {
    // One NAK per gap: the frames already on their way behind the missing one come again
    // anyway. No more than a window of them can follow the NAK, though, and they come in
    // rising order: one refused frame more, or a frame numbered no further ahead than one seen
    // already, means the sender went back and the missing frame was lost again. That is
    // answered with a NAK at once instead of leaving the sender to its 4-second probe.
    bool again = m_nakPending &&
                 (m_refusedSinceNak >= kWindow - 1 || (ahead > 0 && ahead <= m_aheadSinceNak));
    if (!m_nakPending || again) {
        reply(kNak);
        m_nakPending = true;
        m_refusedSinceNak = 0;
        m_aheadSinceNak = ahead;
        return;
    }
    ++m_refusedSinceNak;
    m_aheadSinceNak = std::max(m_aheadSinceNak, ahead);
}

void ServiceLink::handleAck(uint8_t n) {
    // The client takes frames only in order, so an ACK stands for every frame up to it. An ACK
    // for nothing on the line is a stale repeat (an answer to an old duplicate) and is let be:
    // going back on it would send duplicates that draw more stale ACKs, without end.
    // While a game has the line only an ACK of a frame on it can be the client's (sent as its
    // link took Pnowplay, before the game began); the game only runs once the client has taken
    // every frame up to that one, so such an ACK says nothing untrue whoever sent it.
    size_t named = 0;
    while (named < m_window.size() && named < m_nextSend && m_window[named].seq != n) ++named;
    const bool onLine = named < m_window.size() && named < m_nextSend;
    if (m_gameLine && !onLine) return;
    ++m_counters.acks_in;
    const bool answersProbe = m_probeOut;
    m_probeOut = false;
    if (onLine) {
        for (size_t j = 0; j <= named; ++j) m_frameCost -= costOf(m_window[j].payload.capacity());
        m_window.erase(m_window.begin(), m_window.begin() + long(named) + 1);
        m_nextSend -= named + 1;
        m_framesAcked += named + 1;
        if (m_watched != 0 && m_framesAtWatched < 0 && m_framesAcked >= m_watched)
            m_framesAtWatched = m_counters.frames_in;
        m_probes = 0;
        m_stamp = m_now;
        return;
    }
    // The answer to a probe, though, names the last frame the client took: one before the
    // window means the frames on the line were lost, and with nothing sent behind them no
    // NAK will ever come. They go again.
    if (answersProbe && m_nextSend > 0) {
        int8_t d = int8_t(uint8_t((n - m_window.front().seq) * 2));
        if (d < 0) goBack();
    }
}

void ServiceLink::enquire() {
    ++m_counters.enqs_out;
    m_replies.push_back(kEnq);
}

void ServiceLink::peerAway(bool lineLent) {
    m_away = true;
    if (lineLent) {
        m_lending = true;
        m_lendAfter = m_queuedAll;
    }
}

void ServiceLink::peerBack(uint64_t now_ms) {
    m_away = m_lending = m_lent = m_gameLine = false;
    m_fillerRun = 0;
    // What waited for it is asked after from now on, as if just sent.
    m_probes = 0;
    m_stamp = now_ms;
}

void ServiceLink::watchLastFrame() {
    m_watched = m_framesQueued;
    m_framesAtWatched = m_watched != 0 && m_framesAcked >= m_watched ? m_counters.frames_in : -1;
}

int ServiceLink::framesSinceWatched() const {
    return m_framesAtWatched < 0 ? -1 : m_counters.frames_in - m_framesAtWatched;
}

void ServiceLink::goBack() {
    if (m_nextSend == 0) return;
    ++m_counters.go_backs;
    m_nextSend = 0;
}

bool ServiceLink::take(std::vector<uint8_t>& payload) {
    if (m_delivered.empty()) return false;
    payload = std::move(m_delivered.front());
    m_delivered.pop_front();
    return true;
}

// ---- sending -------------------------------------------------------------------------------

size_t ServiceLink::costOf(size_t payload) {
    // The frame's own record, and the payload's block with the allocator's header on it.
    return sizeof(Frame) + 2 * sizeof(void*) + payload;
}

void ServiceLink::send(const uint8_t* data, size_t n, bool datagram) {
    Frame f;
    f.seq = datagram ? kDlDatagram : 0;
    f.payload.assign(data, data + n);
    m_frameCost += costOf(f.payload.capacity());
    m_backlog.push_back(std::move(f));
    ++m_queuedAll;
    if (!datagram) ++m_framesQueued;
}

void ServiceLink::resetNumbering() {
    m_nakPending = false;
    Frame marker;
    marker.seq = 0;
    marker.renumber = true;
    m_frameCost += costOf(0);
    m_backlog.push_back(std::move(marker));
    m_expected = 0;
    // An ENQ from here on must not be taken as acknowledging a frame sent after the reset.
    m_lastReply = kNak;
    // Frames still waiting for their acknowledgement keep the numbers the peer saw them
    // with; only frames numbered from now on use the new count.
}

void ServiceLink::reply(int code) {
    if (code != kEnq) m_lastReply = code;
    m_replies.push_back(code);
}

void ServiceLink::emit(const std::vector<uint8_t>& bytes) {
    if (!m_faultsOut) {
        for (uint8_t b : bytes) m_out.push_back({m_now + m_faults.delay_ms, b});
        return;
    }
    for (uint8_t b : bytes) {
        ++m_bytesOut;
        if (hits(m_faults.drop_bytes_out, m_bytesOut)) continue;
        if (hits(m_faults.flip_bytes_out, m_bytesOut)) b ^= 1;
        for (int bit = 0; bit < 8; ++bit)
            if (randomError()) b ^= uint8_t(1u << bit);
        m_out.push_back({m_now + m_faults.delay_ms, b});
    }
}

void ServiceLink::emitFrame(const Frame& frame) {
    ++m_counters.transmissions;
    int ordinal = m_counters.transmissions;
    std::vector<uint8_t> bytes{kDlDle, kDlStx, frame.seq};
    for (uint8_t b : frame.payload) {
        bytes.push_back(b);
        if (b == kDlDle) bytes.push_back(b);
    }
    uint16_t crc = dl_crc(frame.seq, frame.payload.data(), frame.payload.size());
    bytes.push_back(kDlDle);
    bytes.push_back(kDlEtx);
    bytes.push_back(uint8_t(crc & 0xFF));
    bytes.push_back(uint8_t(crc >> 8));
    if (hits(m_faults.drop_frames, ordinal)) return;
    if (hits(m_faults.corrupt_frames, ordinal)) bytes[3] ^= 0x40; // first payload byte or DLE
    emit(bytes);
    if (hits(m_faults.duplicate_frames, ordinal)) emit(bytes);
}

std::vector<uint8_t> ServiceLink::output(uint64_t now_ms) {
    m_now = now_ms;
    if (!m_silent && !m_dropLine && !m_dead && !m_lent) {
        // Probe a silent peer; give up after seven probes without progress. One away in a
        // game is asked seldom, and waited for however long the game.
        if (m_nextSend > 0 && now_ms >= m_stamp + (m_away ? kAwayEnqMs : kEnqMs)) {
            if (!m_away && ++m_probes >= kDeadAfter) {
                m_dead = true;
            } else {
                ++m_counters.enqs_out;
                m_replies.push_back(kEnq);
                m_probeOut = true;
                m_stamp = now_ms; // one probe per period, even after a stall
            }
        }
        // Number what fits in the window.
        while (!m_backlog.empty() &&
               (m_backlog.front().renumber || m_backlog.front().seq == kDlDatagram ||
                int(m_window.size()) < kWindow)) {
            Frame f = std::move(m_backlog.front());
            m_backlog.pop_front();
            if (f.renumber || f.seq == kDlDatagram) m_frameCost -= costOf(f.payload.capacity());
            if (f.renumber) {
                m_sendSeq = 0;
                continue;
            }
            if (f.seq == kDlDatagram) {
                emitFrame(f);
                ++m_putOn;
                continue;
            }
            f.seq = m_sendSeq;
            m_sendSeq = uint8_t((m_sendSeq + 1) & 0x7F);
            m_window.push_back(std::move(f));
        }
        // Replies go between frames, first.
        while (!m_replies.empty()) {
            int code = m_replies.front();
            m_replies.pop_front();
            if (code == kEnq) {
                emit({kDlDle, kDlEnq});
            } else if (code == kNak) {
                emit({kDlDle, kDlNak});
            } else {
                ++m_acksOut;
                ++m_counters.acks_out;
                if (!hits(m_faults.drop_acks, m_acksOut)) emit({kDlDle, kDlAck, uint8_t(code)});
            }
        }
        while (m_nextSend < m_window.size()) {
            if (m_nextSend == 0) m_stamp = now_ms;
            Frame& f = m_window[m_nextSend];
            if (!f.onLine) ++m_putOn;
            f.onLine = true;
            emitFrame(f);
            ++m_nextSend;
        }
        // What was said before the game took the line has all gone out: from now on the line
        // is the game's.
        if (m_lending && m_putOn >= m_lendAfter) {
            m_lending = false;
            m_lent = m_gameLine = true;
            m_fillerRun = 0;
        }
    } else {
        m_replies.clear();
    }
    std::vector<uint8_t> due;
    while (!m_out.empty() && m_out.front().due_ms <= now_ms) {
        due.push_back(m_out.front().byte);
        m_out.pop_front();
    }
    return due;
}

uint64_t ServiceLink::nextDueMs() const {
    uint64_t due = UINT64_MAX;
    if (!m_silent && !m_dropLine && !m_dead && !m_lent) {
        if (!m_replies.empty() || m_nextSend < m_window.size() ||
            (!m_backlog.empty() && int(m_window.size()) < kWindow))
            return 0;
        if (m_nextSend > 0) due = m_stamp + (m_away ? kAwayEnqMs : kEnqMs);
    }
    if (!m_out.empty()) due = std::min(due, m_out.front().due_ms);
    return due;
}

size_t ServiceLink::queuedBytes() const {
    return m_frameCost + m_out.size() * sizeof(Timed) + m_replies.size() * sizeof(int);
}

void ServiceLink::release() {
    std::deque<Frame>().swap(m_backlog);
    std::deque<Frame>().swap(m_window);
    std::deque<Timed>().swap(m_out);
    std::deque<int>().swap(m_replies);
    m_frameCost = 0;
    std::deque<std::vector<uint8_t>>().swap(m_delivered);
    std::vector<uint8_t>().swap(m_rxPayload);
    m_nextSend = 0;
}

size_t ServiceLink::receivedBytes() const {
    size_t n = m_rxPayload.capacity();
    for (const std::vector<uint8_t>& p : m_delivered) n += p.size();
    return n;
}

bool ServiceLink::idle() const {
    return m_backlog.empty() && m_window.empty() && m_replies.empty() && m_out.empty();
}
