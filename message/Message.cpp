#include "message/Message.h"

#include "message/Buffer.h"
#include "message/Messages.h"

void encodeHeader(const Message& message, Buffer& buffer) {
    buffer.outshort(message.kind());
    buffer.outshort(message.origin().value());
    buffer.outshort(message.target().value());
}

Message* decodeHeader(Buffer& buffer, ErrorList* errors) {
    if (buffer.unread() < 2) {
        (void)buffer.inshort(); // reports the underflow
        return nullptr;
    }
    Message* message = newMessage(uint16_t(buffer.inshort()), errors);
    if (!message) return nullptr;
    // A header cut short leaves the addresses at 0; the underflow is on the list.
    if (buffer.unread() >= 4) {
        message->setOrigin(int16_t(buffer.inshort()));
        message->setTarget(int16_t(buffer.inshort()));
    } else {
        (void)buffer.inlong();
    }
    return message;
}
