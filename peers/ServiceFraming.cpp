/*
 * Wraps outgoing messages in numbered frames and rebuilds messages from incoming bytes. Bytes
 * given to feed gather in m_pending until the length in their header is reached; the checked
 * message then moves to m_messages, where take hands them out in arrival order. Both directions
 * share the send count, because a received frame numbered 0 resets it. The first error is final:
 * feed returns -1 from then on.
 */
#include "peers/ServiceFraming.h"

uint16_t ServiceFraming::checksum(const uint8_t* data, size_t n) {
    uint32_t sum = 0;
    // Reducing at each step keeps the sum below 1023, so no length can overflow it: five 0xFF
    // bytes give 1275, stored as 252.
    for (size_t i = 0; i < n; ++i) sum = (sum + data[i]) % 1023;
    return uint16_t(sum);
}

static void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v & 0xFF);
}
static uint16_t get16(const uint8_t* in, size_t at) {
    return uint16_t((in[at] << 8) | in[at + 1]);
}
static uint16_t get16(const std::vector<uint8_t>& in, size_t at) {
    return get16(in.data(), at);
}

std::vector<uint8_t> ServiceFraming::frame(const std::vector<uint8_t>& message) {
    // Accepts 6 to 2090 bytes; a refused message uses up no sequence number.
    if (message.size() < kMessageHeader || message.size() + kHeader > kMaxFrame) return {};
    std::vector<uint8_t> out(kHeader);
    out.insert(out.end(), message.begin(), message.end());
    put16(out, 0, kMagic);
    put16(out, 2, uint16_t(out.size()));
    put16(out, 4, checksum(out.data() + kHeader, out.size() - kHeader));
    put16(out, 6, m_sendSeq);
    m_sendSeq = uint16_t(m_sendSeq + 1);
    return out;
}

size_t ServiceFraming::cost(const std::vector<uint8_t>& message) {
    // Its bytes, its place in the list and the allocator's header.
    return message.capacity() + sizeof message + 16;
}

int ServiceFraming::fail(const char* text) {
    if (m_error.empty()) m_error = text;
    return -1;
}

bool ServiceFraming::startsFrame(const uint8_t* data, size_t n) {
    if (n == 0) return true;
    if (data[0] != uint8_t(kMagic >> 8)) return false;
    return n < 2 || data[1] == uint8_t(kMagic & 0xFF);
}

bool ServiceFraming::isNextFrame(const uint8_t* data, size_t n) const {
    // The length test comes first so that the header reads below stay inside data.
    if (!m_error.empty() || !between() || n < kHeader + kMessageHeader || n > kMaxFrame)
        return false;
    // Numbered as feed takes it: the next in turn, or 0, which restarts the count.
    const uint16_t seq = get16(data, 6);
    return get16(data, 0) == kMagic && get16(data, 2) == n && (seq == m_expected || seq == 0) &&
           checksum(data + kHeader, n - kHeader) == get16(data, 4);
}

int ServiceFraming::feed(const uint8_t* data, size_t n) {
    if (!m_error.empty()) return -1;
    for (size_t i = 0; i < n; ++i) {
        m_pending.push_back(data[i]);
        if (m_pending.size() < kHeader) continue;
        if (get16(m_pending, 0) != kMagic) return fail("bad magic");
        size_t total = get16(m_pending, 2);
        // Checked at the eighth byte, this caps m_pending at kMaxFrame and keeps the subtraction
        // of kHeader below from wrapping.
        if (total < kHeader + kMessageHeader || total > kMaxFrame) return fail("bad length");
        if (m_pending.size() < total) continue;
        uint16_t seq = get16(m_pending, 6);
        // A frame numbered 0 restarts both counts; any other must be the next in turn.
        if (seq == 0) {
            m_expected = 0;
            m_sendSeq = 0;
        } else if (seq != m_expected) {
            return fail("bad sequence");
        }
        m_expected = uint16_t(seq + 1);
        if (checksum(m_pending.data() + kHeader, total - kHeader) != get16(m_pending, 4))
            return fail("bad checksum");
        m_messages.emplace_back(m_pending.begin() + kHeader, m_pending.end());
        m_waitingBytes += cost(m_messages.back());
        m_pending.clear();
    }
    return 0;
}

bool ServiceFraming::take(std::vector<uint8_t>& message) {
    // Taken entries stay as moved-from slots until a call finds nothing waiting, so callers should
    // drain to false.
    if (m_taken >= m_messages.size()) {
        m_messages.clear();
        m_taken = 0;
        return false;
    }
    // Subtracted before the move, which would change the capacity that cost counts.
    m_waitingBytes -= cost(m_messages[m_taken]);
    message = std::move(m_messages[m_taken++]);
    return true;
}
