/*
 * Carries messages over a byte stream as frames: four 16-bit numbers (magic, total size, checksum,
 * sequence) and then the encoded message. write() builds a whole frame in m_send before handing it
 * to the stream. ready() calls receive(), which gathers one frame in m_recv through the states
 * Idle, Header, Body and Complete, across as many calls as it takes; read() then decodes it and
 * goes back to Idle. Once the error list has a non-zero last result, ready() returns -1.
 */
#include "message/FramedBus.h"

#include "base/ErrorList.h"
#include "base/log.h"
#include "message/ByteStream.h"
#include "message/Message.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"

#include <ostream>

namespace {
// The least a frame can hold: its header and a message header.
constexpr int32_t minFrame = FramedBus::headerSize + messageHeaderSize;
} // namespace

FramedBus::FramedBus(ByteStream* stream, const char* name, ErrorList* errors)
    : RoutingBus(name, errors), m_stream(stream), m_send(maxFrame, errors),
      m_recv(maxFrame, errors) {}

FramedBus::~FramedBus() = default;

int FramedBus::report(int kind, const char* text) {
    return m_errors->report(kind, text);
}

uint16_t FramedBus::checksum(const uint8_t* from, const uint8_t* to) {
    uint32_t sum = 0;
    // Reduced at each step, so the sum stays within 0 to 1022: bytes 200, 255, 255, 255, 255 add
    // up to 1220 and give 197.
    for (const uint8_t* p = from; p < to; ++p) sum = (sum + *p) % 1023;
    return uint16_t(sum);
}

void FramedBus::resetSequence() {
    m_expected = 0;
    m_sendSeq = 0;
}

void FramedBus::write(const Message& message) {
    // A message that cannot fit is not sent at all: half a message would be taken by the peer
    // as a whole one.
    if (headerSize + messageHeaderSize + encodedBodySize(message) > maxFrame) {
        report(errBuffer, "write overflow");
        return;
    }
    m_send.rewind();
    m_send.outshort(magic);
    // Placeholders for size and checksum, patched in at offsets 2 and 4 once the message is
    // encoded and both are known.
    m_send.outshort(0);
    m_send.outshort(0);
    m_send.outshort(m_sendSeq);
    m_sendSeq = uint16_t(m_sendSeq + 1);
    encodeHeader(message, m_send);
    (void)encodeBody(m_send, message);
    int32_t size = m_send.size();
    m_send.patchShort(size, 2);
    // Covers only what follows the frame header; receive() must sum the same range.
    m_send.patchShort(checksum(m_send.start() + headerSize, m_send.start() + size), 4);
    int r = m_stream->write(m_send.start(), size);
    // A short write leaves the peer with part of a frame: as bad as a failed one.
    if (r != size) report(errCommunication, "write failed");
    if (traceStream) *traceStream << m_name << "<<" << message << "\n";
}

void FramedBus::receive() {
    int n = m_stream->available();
    if (n <= 0) return;
    for (;;) {
        // Goes on only while bytes are available and some are wanted; Idle is let through because
        // it has yet to set m_wanted. A complete frame wants nothing and stops here, so the next
        // frame's bytes stay in the stream until read() has emptied m_recv.
        if (!(n > 0 && m_wanted != 0) && m_state != Idle) return;
        switch (m_state) {
        case Idle:
            m_wanted = headerSize;
            m_state = Header;
            continue;
        case Header:
        case Body: {
            if (m_wanted < 0 || m_recv.room() < m_wanted) {
                report(errBuffer, "buffer full");
                return;
            }
            // Room is reserved for all the wanted bytes, then cut back to those that came. If 100
            // are wanted and 30 arrive, the buffer grows by 30, m_wanted drops to 70, and a later
            // pass carries on from there.
            int32_t at = m_recv.size();
            uint8_t* into = m_recv.writeto(m_wanted);
            if (!into) return;
            int c = m_stream->read(into, m_wanted);
            if (c < 0) {
                m_recv.cut(at);
                report(errCommunication, "read failed");
                return;
            }
            m_recv.cut(at + (c > 0 ? c : 0));
            if (c == 0) return;
            m_wanted -= c;
            n -= c;
            if (m_wanted != 0) continue;
            if (m_state == Header) {
                // The four inshort() calls take the read cursor just past the frame header, which
                // is where read() needs it to decode the message.
                if (uint16_t(m_recv.inshort()) != magic) {
                    report(errCommunication, "bad message (magic)");
                    return;
                }
                int32_t total = int16_t(m_recv.inshort());
                m_recvChecksum = uint16_t(m_recv.inshort());
                uint16_t seq = uint16_t(m_recv.inshort());
                if (total < headerSize || total > maxFrame) {
                    report(errBuffer, "buffer full");
                    return;
                }
                if (total < minFrame) {
                    // No room for even a message header: refuse it rather than wait for ever
                    // on a body of nothing.
                    report(errCommunication, "bad message (length)");
                    return;
                }
                m_wanted = total - headerSize;
                // Sequence 0 marks a fresh start and resets both directions, so the next frame
                // sent is also numbered 0. Other numbers must follow on from the last frame.
                if (seq == 0) {
                    resetSequence();
                } else if (seq != m_expected) {
                    report(errCommunication, "bad message (sequence)");
                    return;
                }
                m_expected = uint16_t(m_expected + 1);
                m_state = Body;
                continue;
            }
            if (checksum(m_recv.start() + headerSize, m_recv.start() + m_recv.size()) !=
                m_recvChecksum) {
                report(errCommunication, "bad message (crc)");
                return;
            }
            m_state = Complete;
            continue;
        }
        case Complete:
            if (m_wanted != 0) report(errInternal, "bad process state");
            return;
        }
    }
}

int FramedBus::ready() {
    receive();
    // Tested before the state, so even a complete frame is not announced once the stream has ended
    // or an error is recorded.
    if (m_stream->eof() || m_errors->lastResult() != 0) return -1;
    return m_state == Complete ? 1 : 0;
}

Message* FramedBus::read() {
    if (m_state != Complete) return nullptr;
    Message* message = decodeHeader(m_recv, m_errors);
    if (message) (void)decodeBody(m_recv, *message);
    // Done whether or not decoding worked, so the next frame starts in an empty buffer.
    m_recv.rewind();
    m_state = Idle;
    m_wanted = 0;
    // A message that did not decode is not handed on half filled.
    if (message && m_errors->lastResult() != 0) {
        delete message;
        return nullptr;
    }
    // The filter is optional. A refused message gives null without an error, which is how wait()
    // tells it from a decoding failure.
    if (message && m_accept && !m_accept(message->kind())) {
        logStream << m_name << " dropped " << *message << ": not a kind the far end sends"
                  << std::endl;
        delete message;
        return nullptr;
    }
    return message;
}

Message* FramedBus::wait(int seconds) {
    for (;;) {
        int r = ready();
        if (r > 0) {
            Message* message = read();
            if (message || m_errors->lastResult() != 0) return message;
            continue; // dropped: wait on for the next one
        }
        if (r < 0) return nullptr;
        // The limit applies to one wait, not the whole call: input that does not yet complete a
        // message leads to another wait of the full time.
        int w = m_stream->wait(seconds);
        if (w > 0) continue;
        if (w < 0) {
            m_waitFailed = true;
            report(errCommunication, "error while waiting");
        }
        return nullptr;
    }
}

int FramedBus::fd() {
    return m_stream->fd();
}

int FramedBus::failed() {
    return m_stream->eof() ? 1 : 0;
}
