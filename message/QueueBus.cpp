#include "message/QueueBus.h"

#include "base/ErrorList.h"
#include "base/log.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"

#include <ostream>

QueueBus::QueueBus(const char* name, ErrorList* errors)
    : RoutingBus(name, errors), m_queue(queueSize, errors) {}

QueueBus::~QueueBus() = default;

bool QueueBus::fits(const Message& message) {
    const int32_t needed = messageHeaderSize + encodedBodySize(message);
    // Reclaim what has been read so far: a queue that always holds one message must not
    // creep to the end of its buffer.
    if (m_queue.room() < needed) m_queue.compact();
    return m_queue.room() >= needed;
}

int32_t QueueBus::post(const Message& message) {
    return queue(message, Address());
}

int32_t QueueBus::queue(const Message& message, Address deliverTo) {
    if (!fits(message)) return -1;
    const int32_t needed = messageHeaderSize + encodedBodySize(message);
    const int32_t before = m_queue.size();
    encodeHeader(message, m_queue);
    encodeBody(m_queue, message);
    // A field the codec refused (a string without text) would leave a message that decodes
    // into garbage and takes the rest of the queue with it: take it back.
    if (m_queue.size() - before != needed) {
        m_queue.cut(before);
        return -1;
    }
    m_deliverTo.push_back(deliverTo);
    if (traceStream) *traceStream << m_name << "<<" << message << '\n';
    return 0;
}

void QueueBus::write(const Message& message) {
    writeTo(message, Address());
}

void QueueBus::writeTo(const Message& message, Address channel) {
    if (!fits(message)) {
        if (m_errors) m_errors->report(errBuffer, "write overflow");
    } else if (queue(message, channel) == 0) {
        return; // traced there
    }
    if (traceStream) *traceStream << m_name << "<<" << message << '\n';
}

Message* QueueBus::read() {
    if (m_queue.isEmpty()) return nullptr;
    Address deliverTo;
    if (!m_deliverTo.empty()) {
        deliverTo = m_deliverTo.front();
        m_deliverTo.pop_front();
    }
    Message* message = decodeHeader(m_queue, m_errors);
    if (message) {
        decodeBody(m_queue, *message);
        message->setDeliverTo(deliverTo);
    }
    if (m_queue.isEmpty()) m_queue.rewind();
    return message;
}

int QueueBus::ready() {
    return m_queue.isEmpty() ? 0 : 1;
}
