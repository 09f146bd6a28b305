// The timer of the client: a process writes an Malarmset of some seconds through its channel
// here, and once that many seconds of the platform clock have passed, reading yields an
// Malarm addressed to that channel. There is no current handler: an alarm reaches its
// requester only through its target.
#pragma once
#include "message/Bus.h"

#include <ctime>

struct AlarmEntry {
    std::time_t due; // clock time, whole seconds
    Address requester;
};

class AlarmBus : public Bus {
  public:
    AlarmBus(const char* name, ErrorList* errors);
    ~AlarmBus() override;

    [[nodiscard]] Message* read() override;
    // Only an Malarmset does anything; the writer keeps its message.
    void write(const Message& message) override;
    int ready() override;

    int pending() const { return m_alarms.count(); }

  private:
    PtrList<AlarmEntry> m_alarms; // by due time, earliest first; equal times in request order
};
