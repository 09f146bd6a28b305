/*
 * Ties a connection on a bus to the lifetime of an object. reply() and sendto() only set the
 * target and then pass through send(), which stamps the channel's id as origin so that answers can
 * be addressed to it.
 */
#include "message/Channel.h"

#include "base/log.h"
#include "message/Bus.h"
#include "message/Message.h"

#include <ostream>

Channel::Channel(Bus* bus, Process* process) : m_bus(bus) {
    m_id = m_bus->open(process);
    if (traceStream) *traceStream << "% open " << m_bus->name() << " on " << m_id.value() << '\n';
}

Channel::~Channel() {
    // The bus is still used here, so it must outlive the channel.
    m_bus->close(m_id);
    if (traceStream) *traceStream << "% close " << m_bus->name() << " on " << m_id.value() << '\n';
}

void Channel::send(Message& message) {
    message.setOrigin(m_id);
    m_bus->write(message);
}

void Channel::reply(Message& message, const Message& request) {
    message.setTarget(request.origin());
    send(message);
}

void Channel::sendto(Message& message, Address address) {
    message.setTarget(address);
    send(message);
}
