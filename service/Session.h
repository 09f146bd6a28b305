// Session: the visit. It signs the player on when the API asks, makes Player when the service
// accepts, passes pages and forms on, turns registry replies into answers, and ends the visit.
#pragma once
#include "message/Address.h"
#include "message/Process.h"

#include <cstdint>
#include <memory>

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
    std::unique_ptr<Channel> m_i;
    std::unique_ptr<Channel> m_c;
    std::unique_ptr<Channel> m_u;
    Player* m_child = nullptr;
};
