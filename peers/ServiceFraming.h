// The service's end of the message framing that rides on the data link: every message goes
// in a frame with an 8-byte big-endian header (magic 0x7EAF, total length with the header,
// checksum of the bytes after the header modulo 1023, sequence number). Written apart from
// the client's endpoint, like the service's link.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ServiceFraming {
  public:
    static constexpr uint16_t kMagic = 0x7EAF;
    static constexpr size_t kHeader = 8;
    static constexpr size_t kMessageHeader = 6; // kind, origin, target
    static constexpr size_t kMaxFrame = 2098;

    static uint16_t checksum(const uint8_t* data, size_t n);

    // The frame for one encoded message (header, kind, origin, target, body); empty when the
    // message does not fit a frame. Each frame takes the next sequence number.
    std::vector<uint8_t> frame(const std::vector<uint8_t>& message);
    // Bytes from the link, in order. -1 once the stream is broken (see error()).
    int feed(const uint8_t* data, size_t n);
    // The next complete message (without the frame header); false when none is waiting.
    bool take(std::vector<uint8_t>& message);
    const std::string& error() const { return m_error; }
    // True between frames: no part of a frame is waiting for the rest of it.
    bool between() const { return m_pending.empty(); }
    // Whether bytes that arrive between frames can begin a frame (the magic, or its first byte).
    static bool startsFrame(const uint8_t* data, size_t n);
    // Whether these bytes are exactly one whole frame that feed would take, its length, number
    // and checksum right: what the client's link carries in each of its frames.
    bool isNextFrame(const uint8_t* data, size_t n) const;
    uint16_t sendSeq() const { return m_sendSeq; }
    // True while complete messages wait to be taken.
    bool waiting() const { return m_taken < m_messages.size(); }
    // Bytes held of the frame being received and of the messages not yet taken.
    size_t pendingBytes() const { return m_pending.capacity() + m_waitingBytes; }
    // Frees the frame being received and the messages not yet taken.
    void release() {
        std::vector<uint8_t>().swap(m_pending);
        std::vector<std::vector<uint8_t>>().swap(m_messages);
        m_taken = 0;
        m_waitingBytes = 0;
    }

  private:
    int fail(const char* text);
    static size_t cost(const std::vector<uint8_t>& message);

    uint16_t m_sendSeq = 0;
    uint16_t m_expected = 0;
    std::vector<uint8_t> m_pending; // bytes of the frame being received
    std::vector<std::vector<uint8_t>> m_messages;
    size_t m_taken = 0;
    size_t m_waitingBytes = 0; // what the messages not yet taken take in memory
    std::string m_error;
};
