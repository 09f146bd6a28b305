// Root: the top of the service side's process chain. It starts the communication stack when
// the API connects, sends the link log-on, passes the service's answer on to the connect call,
// makes Init when the service accepts the link, and ends the visit.
#pragma once
#include "base/ErrorList.h"
#include "message/Process.h"

#include <cstdint>
#include <memory>

class Channel;
class ErrorList;
class FramedBus;
class Init;

// What Root needs of the communication stack: by default the one stack object, comm_stack;
// tests may put their own in its place.
struct RootStack {
    // The service link "C" reporting into errors, or null with vkErrorText saying why.
    FramedBus* (*start)(ErrorList* errors) = nullptr;
    void (*stop)() = nullptr; // also when not started
    int32_t (*resetLink)() = nullptr;
    // The visit ends: what the link still has to send waits no longer than its drain.
    int32_t (*endLink)() = nullptr;
    // The player will not wait for the visit's end: the stop that follows hangs up at once.
    int32_t (*giveUpLink)() = nullptr;
};
extern RootStack rootStack;

// The kinds the service sends on the link; every other kind arriving there is dropped.
bool serviceSends(uint16_t kind);

class Root : public Process {
  public:
    Root();
    ~Root() override;
    void service(Message* message) override;
    void stop();

    Init* child() const { return m_child; }
    ErrorList& errors() { return m_errors; }

  private:
    void endVisit();
    void stopStack();

    std::unique_ptr<Channel> m_i;
    std::unique_ptr<Channel> m_u;
    Init* m_child = nullptr;
    ErrorList m_errors; // the service link's
};
