// Session: the visit. It signs the player on when the API asks, makes Player when the service
// accepts, passes pages and forms on, turns registry replies into answers, and ends the visit.
#pragma once
#include "message/Address.h"
#include "message/Process.h"

#include <cstdint>

class Channel;
class Player;
class Ulogin;

class Session : public Process {
  public:
    explicit Session(Address parent);
    ~Session() override;
    void service(Message* message) override;
    void stop();

    static int32_t aservice(Message* message, Process* process);
    static int32_t poll(Process* process);

    Player* child() const { return m_child; }

  private:
    void signOn(const Ulogin& request);
    void report();

    Address m_parent;
    Channel* m_i = nullptr;
    Channel* m_c = nullptr;
    Channel* m_u = nullptr;
    Player* m_child = nullptr;
};
