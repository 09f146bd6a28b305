// Anything that receives messages: screens, controllers, the service processes. A process
// runs only inside service, which the pump calls with a message it then deletes.
#pragma once
#include "base/String.h"

class Message;

class Process {
  public:
    explicit Process(const char* name = nullptr);
    virtual ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The message belongs to the pump, which deletes it when service returns.
    virtual void service(Message* message);

    const String& name() const { return m_name; }

  private:
    String m_name;
};
