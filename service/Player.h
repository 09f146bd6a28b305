// Player: speaks for the signed-on player. This part holds what a visit needs of it: the
// registry replies, pages, forms and files, and the leave; offers and rooms build on it.
#pragma once
#include "message/Address.h"
#include "message/Process.h"

#include <cstdint>
#include <memory>

class Channel;
class Room;

class Player : public Process {
  public:
    explicit Player(Address parent);
    ~Player() override;
    void service(Message* message) override;
    void stop();

    static int32_t aservice(Message* message, Process* process);
    static int32_t poll(Process* process);

    Room* child() const { return m_child; }

  private:
    // Offers, lock-in and the room's end: true when the message was one of those.
    bool serveOffers(Message* message);

    Address m_parent;
    std::unique_ptr<Channel> m_i;
    std::unique_ptr<Channel> m_c;
    std::unique_ptr<Channel> m_u;
    Room* m_child = nullptr;
};
