/*
 * Keeps pending alarms sorted by due time, so the front entry alone tells whether one can be read.
 * write() files an alarm for the requesting channel, ready() compares the front with the clock,
 * and read() turns the front entry into an Malarm.
 */
#include "message/AlarmBus.h"

#include "base/log.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "platform/clock.h"

#include <new>
#include <ostream>

AlarmBus::AlarmBus(const char* name, ErrorList* errors) : Bus(name, errors) {}

AlarmBus::~AlarmBus() = default;

void AlarmBus::write(const Message& message) {
    const Malarmset* request = message_cast<Malarmset>(&message);
    if (!request) return;
    // An alarm that cannot be stored is dropped without a report.
    if (AlarmEntry* alarm =
            new (std::nothrow) AlarmEntry{pc_time() + request->seconds, message.origin()}) {
        // Passing over equal times keeps request order: among due times 5, 8, 8 a new 8 goes to
        // index 3, a new 6 to index 1.
        int at = 0;
        while (at < m_alarms.count() && m_alarms.at(at)->due <= alarm->due) ++at;
        const int stored =
            at < m_alarms.count() ? m_alarms.insert(alarm, at) : m_alarms.append(alarm);
        if (!stored) delete alarm;
    }
    if (traceStream) *traceStream << m_name << "<<" << message << '\n';
}

int AlarmBus::ready() {
    return m_alarms.count() > 0 && m_alarms.at(0)->due <= pc_time() ? 1 : 0;
}

Message* AlarmBus::read() {
    if (ready() <= 0) return nullptr;
    // Made before the entry is removed, so an alarm stays queued when memory runs out.
    Malarm* alarm = new (std::nothrow) Malarm();
    if (!alarm) return nullptr;
    alarm->setTarget(m_alarms.at(0)->requester);
    m_alarms.removeAt(0);
    return alarm;
}
