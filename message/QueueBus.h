// The in-memory endpoint: a first-in, first-out queue of encoded messages in one buffer.
// Writing encodes the message; reading decodes the oldest into a new object, so a reader
// always gets its own copy and the sender keeps (and deletes) what it wrote.
#pragma once
#include "message/Buffer.h"
#include "message/Bus.h"

class QueueBus : public RoutingBus {
  public:
    static constexpr int32_t queueSize = 2098;

    QueueBus(const char* name, ErrorList* errors);
    ~QueueBus() override;

    [[nodiscard]] Message* read() override;
    // Queues the message whole or not at all: a message that does not fit in the space left
    // (after moving unread messages to the front) is refused with a "write overflow" report.
    void write(const Message& message) override;
    // 1 while anything is queued, whatever the error list says.
    int ready() override;

    // Bytes queued and not yet read.
    int32_t queued() const { return m_queue.unread(); }

  private:
    Buffer m_queue;
};
