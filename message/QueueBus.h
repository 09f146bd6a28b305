// The in-memory endpoint: a first-in, first-out queue of encoded messages in one buffer.
// Writing encodes the message; reading decodes the oldest into a new object, so a reader
// always gets its own copy and the sender keeps (and deletes) what it wrote.
#pragma once
#include "message/Buffer.h"
#include "message/Bus.h"

#include <deque>

class QueueBus : public RoutingBus {
  public:
    static constexpr int32_t queueSize = 2098;

    QueueBus(const char* name, ErrorList* errors);
    ~QueueBus() override;

    [[nodiscard]] Message* read() override;
    // Queues the message whole or not at all: a message that does not fit in the space left
    // (after moving unread messages to the front) is refused with a "write overflow" report.
    void write(const Message& message) override;
    // As write, for the one channel that is to have it (see Message::deliverTo). A message
    // read and written on again goes without its note: it is for whoever it is sent to now.
    void writeTo(const Message& message, Address channel);
    // As write, but a message that does not fit is refused by the result alone (-1), with no
    // report: nothing of it was queued, so the queue and its readers carry on untouched. For
    // a writer that fails its own request instead. 0 when queued.
    [[nodiscard]] int32_t post(const Message& message);
    // Whether the message would be queued whole now (unread messages are moved to the front
    // to make room when they must).
    [[nodiscard]] bool fits(const Message& message);
    // 1 while anything is queued, whatever the error list says.
    int ready() override;

    // Bytes queued and not yet read.
    int32_t queued() const { return m_queue.unread(); }

  private:
    int32_t queue(const Message& message, Address deliverTo);

    Buffer m_queue;
    // The deliverTo of each message queued, oldest first, beside the encoded bytes.
    std::deque<Address> m_deliverTo;
};
