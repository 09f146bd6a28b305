/*
 * Turns a message into header and body bytes and back by way of a Buffer, with the header first in
 * both directions.
 */
#include "peers/ServiceMessages.h"

#include "base/ErrorList.h"
#include "message/Buffer.h"
#include "message/Messages.h"

std::vector<uint8_t> messageBytes(const Message& message) {
    ErrorList errors;
    Buffer buffer(4096, &errors);
    encodeHeader(message, buffer);
    (void)encodeBody(buffer, message);
    return std::vector<uint8_t>(buffer.start(), buffer.start() + buffer.size());
}

std::unique_ptr<Message> messageFromBytes(const std::vector<uint8_t>& bytes, ErrorList* errors) {
    Buffer buffer(int32_t(bytes.size()), errors);
    (void)buffer.write(bytes.data(), int32_t(bytes.size()));
    // The header must be decoded first: it yields the message object that decodeBody then fills
    // in.
    std::unique_ptr<Message> message(decodeHeader(buffer, errors));
    if (message) (void)decodeBody(buffer, *message);
    return message;
}
