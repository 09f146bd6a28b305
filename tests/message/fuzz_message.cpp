// Any bytes through the message decoder: no crash, no leak, faults reported on the list.
// Each decoded message is also printed and passed through a queue endpoint.
#include "base/ErrorList.h"
#include "message/Buffer.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    ErrorList errors;
    Buffer buffer(int32_t(size), &errors);
    if (buffer.write(data, int32_t(size)) < 0) return 0;
    QueueBus queue("F", &errors);
    while (!buffer.isEmpty()) {
        const int32_t before = buffer.unread();
        Message* message = decodeHeader(buffer, &errors);
        if (!message) break;
        decodeBody(buffer, *message);
        std::ostringstream text;
        text << *message;
        queue.write(*message);
        delete message;
        while (Message* copy = queue.read()) {
            text << *copy;
            delete copy;
        }
        if (buffer.unread() >= before) break;
    }
    return 0;
}
