// Message endpoints. A Bus is something messages are read from and written to, with a table
// of the channels processes have opened on it, a default process, and the ErrorList it
// reports into. A RoutingBus also keeps its open channels as a stack, so that a message with
// no target goes to the opener of the newest channel still open.
//
// The error list belongs to the endpoint's owner and its last result is sticky: once set, the
// endpoint's consumers stop reading it for the rest of the list's life. An owner that builds a
// new endpoint to replace a failed one (a new service link after a reconnect) must give it a
// fresh ErrorList, a new object or one it has drained and cleared, or the new endpoint
// starts out silenced.
#pragma once
#include "base/PtrArray.h"
#include "base/String.h"
#include "message/Address.h"

#include <cstdint>

class ErrorList;
class Message;
class Process;

struct ConnEntry {
    Address id;
    Process* handler; // not owned
};

// The channels open on one endpoint, oldest first.
class ConnTable {
  public:
    // Ids above this do not survive the 16-bit header of an encoded message.
    static constexpr int32_t maxId = 32767;

    // A new connection for the handler; its id, or 0 when none could be had. Ids run 1, 2, 3
    // ... in order of opening and, once maxId is passed, start again from 1, skipping ids that
    // are still open, so that no two open channels ever look alike on the wire.
    [[nodiscard]] Address add(Process* handler);
    void remove(Address id);
    Process* find(Address id) const;
    int count() const { return m_entries.count(); }

  private:
    bool inUse(int32_t id) const { return (m_used[id / 64] >> (id % 64)) & 1; }
    void mark(int32_t id, bool used);

    // Grown in large steps: a table filling towards maxId would otherwise copy itself over
    // and over.
    PtrList<ConnEntry> m_entries{16, 512};
    // One bit per id, so that finding a free one does not search the entries: a full table
    // would otherwise cost a scan of every open channel for each id tried.
    uint64_t m_used[maxId / 64 + 1] = {};
    int32_t m_nextId = 1;
};

class Bus {
  public:
    Bus(const char* name, ErrorList* errors);
    virtual ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // A message for the caller to own and delete, or null.
    [[nodiscard]] virtual Message* read() = 0;
    // Never takes the message over: the sender deletes it. The base drops it.
    virtual void write(const Message& message);
    // > 0 a message can be read, 0 none, < 0 failed.
    virtual int ready() = 0;
    // The process the message is for: its target's opener, else the default process.
    virtual Process* route(const Message& message);
    virtual void setDefault(Process* process);
    [[nodiscard]] virtual Address open(Process* process);
    virtual void close(Address id);
    virtual int fd();
    [[nodiscard]] virtual Message* wait(int seconds);
    virtual int failed();

    ErrorList* errors() const { return m_errors; }
    const String& name() const { return m_name; }
    Process* defaultHandler() const { return m_default; }
    // Sends the message back to where the request came from, through this bus.
    void reply(Message& message, const Message& request);

  protected:
    Process* m_default = nullptr; // not owned
    ConnTable m_connections;
    ErrorList* m_errors; // not owned
    String m_name;
};

class RoutingBus : public Bus {
  public:
    RoutingBus(const char* name, ErrorList* errors);
    ~RoutingBus() override;

    // By target when there is one (a closed target has no handler); then by the channel the
    // message is for (none once it has closed); otherwise the newest opener, else the default
    // process.
    Process* route(const Message& message) override;
    // The newest channel the process has open here; 0 for none.
    Address channelOf(const Process* process) const;
    [[nodiscard]] Address open(Process* process) override;
    void close(Address id) override;

    Process* currentHandler() const { return m_current; }

  private:
    PtrList<Address> m_openIds; // newest last
    Process* m_current = nullptr;
};
