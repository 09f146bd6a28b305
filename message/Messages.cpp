/*
 * Expands the catalogue into the name lookup, the factory and the body codec. Encoder, Decoder and
 * Sizer are visitors that visitFields takes through a message's fields in the same order, so
 * decodeBody reads back what encodeBody wrote as long as the message is of the same kind.
 * newMessage makes the empty object that decodeBody then fills.
 */
#include "message/Messages.h"

#include "base/ErrorList.h"
#include "message/Buffer.h"

#include <new>

namespace {

struct Encoder {
    Buffer& buffer;
    void operator()(const int16_t& value, const char*) { buffer.outshort(value); }
    void operator()(const int32_t& value, const char*) { buffer.outlong(value); }
    void operator()(const String& text, const char*) { buffer.outstring(text); }
    void operator()(const Block& block, const char*) { buffer.outblock(block); }
};

struct Decoder {
    Buffer& buffer;
    // The cast brings the sign back: bytes FF FF give -1.
    void operator()(int16_t& value, const char*) { value = int16_t(buffer.inshort()); }
    void operator()(int32_t& value, const char*) { value = buffer.inlong(); }
    void operator()(String& text, const char*) { buffer.instring(text); }
    void operator()(Block& block, const char*) { buffer.inblock(block); }
};

// Must agree with what Encoder writes, since QueueBus takes back a message whose queued length
// differs from this sum. Texts and blocks count 2 bytes more than their length: an int16_t, a
// 5-character text and an int32_t make 2 + 7 + 4 = 13.
struct Sizer {
    int32_t bytes = 0;
    void operator()(const int16_t&, const char*) { bytes += 2; }
    void operator()(const int32_t&, const char*) { bytes += 4; }
    void operator()(const String& text, const char*) { bytes += 2 + text.length(); }
    void operator()(const Block& block, const char*) { bytes += 2 + block.length(); }
};

} // namespace

const char* messageName(uint16_t kind) {
    switch (kind) {
#define KIND(number, name, ...)                                                                    \
    case number:                                                                                   \
        return #name;
#include "message/kinds.def"
#undef KIND
    default:
        return nullptr;
    }
}

Message* newMessage(uint16_t kind, ErrorList* errors) {
    switch (kind) {
#define KIND(number, name, ...)                                                                    \
    case number:                                                                                   \
        return new (std::nothrow) name();
#include "message/kinds.def"
#undef KIND
    default:
        // The number is not kept: the body cannot be skipped without knowing the kind, and
        // the report is what stops the endpoint from reading on.
        if (errors) errors->report(errMessage, "unknown message");
        // Still an object, so decodeHeader can read the addresses into it.
        return new (std::nothrow) Munknown();
    }
}

int encodeBody(Buffer& buffer, const Message& message) {
    visitFields(message, Encoder{buffer});
    return 0;
}

int decodeBody(Buffer& buffer, Message& message) {
    visitFields(message, Decoder{buffer});
    return 0;
}

int32_t encodedBodySize(const Message& message) {
    Sizer sizer;
    // Passed as a named object, not a temporary, because the sum is read from it afterwards.
    visitFields(message, sizer);
    return sizer.bytes;
}
