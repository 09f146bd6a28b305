// The service link: messages carried in frames over a byte stream. Each frame is an 8-byte
// big-endian header (magic 0x7EAF, total length with the header, checksum of the rest modulo
// 1023, sequence number) and one encoded message. Any framing or stream error is sticky: from
// the first one on, the link is not ready (-1) and nothing more is read from it.
#pragma once
#include "message/Buffer.h"
#include "message/Bus.h"

#include <cstdint>

class ByteStream;

class FramedBus : public RoutingBus {
  public:
    static constexpr uint16_t magic = 0x7EAF;
    static constexpr int headerSize = 8;
    static constexpr int maxFrame = 2098;

    FramedBus(ByteStream* stream, const char* name, ErrorList* errors);
    ~FramedBus() override;

    [[nodiscard]] Message* read() override;
    void write(const Message& message) override;
    int ready() override;
    int fd() override;
    [[nodiscard]] Message* wait(int seconds) override;
    int failed() override;
    // 1 once a wait on the stream failed (the idle routine's cancel): the link stops there.
    int waitFailed() const { return m_waitFailed ? 1 : 0; }

    // Which kinds the far end may send. A message of any other kind that arrives is dropped
    // with a line in the log, never handed on: kinds that only the client's own parts make
    // would otherwise act from outside. Without a filter every kind is taken.
    using KindFilter = bool (*)(uint16_t kind);
    void acceptOnly(KindFilter filter) { m_accept = filter; }

    void resetSequence();
    uint16_t sendSequence() const { return m_sendSeq; }
    uint16_t expectedSequence() const { return m_expected; }

    // The checksum of bytes [from, to): their sum modulo 1023.
    static uint16_t checksum(const uint8_t* from, const uint8_t* to);

  private:
    enum State : uint8_t { Idle = 0, Header = 1, Body = 2, Complete = 3 };
    void receive();
    int report(int kind, const char* text);

    ByteStream* m_stream; // not owned
    Buffer m_send;
    Buffer m_recv;
    uint16_t m_expected = 0;
    uint16_t m_sendSeq = 0;
    uint16_t m_recvChecksum = 0;
    uint8_t m_state = Idle;
    int32_t m_wanted = 0;
    bool m_waitFailed = false;
    KindFilter m_accept = nullptr;
};
