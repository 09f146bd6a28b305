// The base of every message: a 16-bit kind, an origin and a target. The kinds themselves,
// with their body fields, are the classes of Messages.h.
//
// Encoded, a message is three big-endian 16-bit numbers (kind, origin, target) followed by
// its body. Only the low 16 bits of an address travel, so an id above 32767 comes back as a
// different (negative) number: the connection tables hand out ids that stay below that.
#pragma once
#include "message/Address.h"

#include <cstdint>

class Buffer;
class ErrorList;

class Message {
  public:
    explicit Message(uint16_t kind) : m_kind(kind) {}
    virtual ~Message() = default;

    uint16_t kind() const { return m_kind; }
    Address origin() const { return m_origin; }
    Address target() const { return m_target; }
    void setOrigin(Address address) { m_origin = address; }
    void setTarget(Address address) { m_target = address; }
    // The channel an unaddressed message is for, when its writer knew: an answer goes to the
    // one that asked, and to nobody once that channel has closed. Never encoded, so it shows
    // in no trace; 0 leaves the message to the newest opener.
    Address deliverTo() const { return m_deliverTo; }
    void setDeliverTo(Address address) { m_deliverTo = address; }

  protected:
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;

  private:
    uint16_t m_kind;
    Address m_origin;
    Address m_target;
    Address m_deliverTo;
};

// Bytes of the header in front of every encoded body.
constexpr int messageHeaderSize = 6;

// Writes kind, origin and target (each address cut to its low 16 bits).
void encodeHeader(const Message& message, Buffer& buffer);

// Reads a header and returns a new, empty message of that kind (a Munknown and a kind 7
// report for a kind outside the catalogue) holding the addresses, widened from signed 16
// bits. Null when the kind could not be read or no message could be made. The body is left
// for decodeBody.
[[nodiscard]] Message* decodeHeader(Buffer& buffer, ErrorList* errors);
