/*
 * Hands out channel ids and finds the process a message is for. ConnTable pairs each open id with
 * its handler and keeps a bitmap of the ids in use; Bus opens, closes and routes through it.
 * RoutingBus also remembers its ids in order of opening, so that closing the newest channel makes
 * the one before it current again.
 */
#include "message/Bus.h"

#include "message/Message.h"

#include <new>

void ConnTable::mark(int32_t id, bool used) {
    // Id 70, for example, is bit 6 of word 1.
    uint64_t bit = uint64_t(1) << (id % 64);
    if (used)
        m_used[id / 64] |= bit;
    else
        m_used[id / 64] &= ~bit;
}

Address ConnTable::add(Process* handler) {
    // Also guarantees that the search below ends: with fewer than maxId entries, some id from 1 to
    // maxId is free.
    if (m_entries.count() >= maxId) return 0;
    int32_t id = m_nextId;
    while (inUse(id)) id = id >= maxId ? 1 : id + 1;
    // Moves on even if lower ids have been closed: after opening 1, 2, 3 and closing 2, the next
    // id is 4, so a late message for 2 does not reach a new opener.
    m_nextId = id >= maxId ? 1 : id + 1;
    ConnEntry* entry = new (std::nothrow) ConnEntry{id, handler};
    if (!entry) return 0;
    if (!m_entries.append(entry)) {
        delete entry;
        return 0;
    }
    // Marked only once the entry is stored, so a failed add does not use up the id.
    mark(id, true);
    return id;
}

void ConnTable::remove(Address id) {
    for (int i = m_entries.count() - 1; i >= 0; --i) {
        if (m_entries.at(i)->id == id) {
            mark(id.value(), false);
            m_entries.removeAt(i);
            return;
        }
    }
}

Process* ConnTable::find(Address id) const {
    for (int i = m_entries.count() - 1; i >= 0; --i)
        if (m_entries.at(i)->id == id) return m_entries.at(i)->handler;
    return nullptr;
}

Bus::Bus(const char* name, ErrorList* errors) : m_errors(errors), m_name(name) {}

Bus::~Bus() = default;

void Bus::write(const Message&) {}

Process* Bus::route(const Message& message) {
    if (message.target().value() != 0) return m_connections.find(message.target());
    return m_default;
}

void Bus::setDefault(Process* process) {
    m_default = process;
}

Address Bus::open(Process* process) {
    return m_connections.add(process);
}

void Bus::close(Address id) {
    m_connections.remove(id);
}

int Bus::fd() {
    return -1;
}

Message* Bus::wait(int) {
    return nullptr;
}

int Bus::failed() {
    return 0;
}

void Bus::reply(Message& message, const Message& request) {
    message.setTarget(request.origin());
    write(message);
}

RoutingBus::RoutingBus(const char* name, ErrorList* errors) : Bus(name, errors) {}

RoutingBus::~RoutingBus() = default;

Process* RoutingBus::route(const Message& message) {
    if (message.target().value() != 0) return Bus::route(message);
    if (message.deliverTo().value() != 0) return m_connections.find(message.deliverTo());
    return m_current ? m_current : m_default;
}

Address RoutingBus::channelOf(const Process* process) const {
    if (!process) return Address();
    // Runs from the newest id down, so a process with several channels gets its latest.
    for (int i = m_openIds.count() - 1; i >= 0; --i)
        if (m_connections.find(*m_openIds.at(i)) == process) return *m_openIds.at(i);
    return Address();
}

Address RoutingBus::open(Process* process) {
    const Address id = Bus::open(process);
    if (Address* held = new (std::nothrow) Address(id)) {
        if (!m_openIds.append(held)) delete held;
    }
    m_current = process;
    return id;
}

void RoutingBus::close(Address id) {
    Bus::close(id);
    for (int i = m_openIds.count() - 1; i >= 0; --i) {
        if (*m_openIds.at(i) == id) {
            m_openIds.removeAt(i);
            break;
        }
    }
    // Worked out afresh because any channel may close, not just the newest: with 1, 2, 3 open,
    // closing 2 leaves 3 current, and closing 3 then makes 1 current.
    const int n = m_openIds.count();
    m_current = n > 0 ? m_connections.find(*m_openIds.at(n - 1)) : nullptr;
}
