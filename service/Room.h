// Room: speaks for the player inside a locked-in game room: offers, lock-out, cancel, game
// parameters, chat, start and play; it turns the service's room notices into answers.
#pragma once
#include "message/Address.h"
#include "message/Process.h"

#include <cstdint>
#include <memory>

class Channel;

class Room : public Process {
  public:
    Room(Address parent, int32_t room);
    ~Room() override;
    void service(Message* message) override;
    void stop();

    static int32_t aservice(Message* message, Process* process);
    static int32_t poll(Process* process);

    int32_t room() const { return m_room; }
    int32_t match() const { return m_match; }

  private:
    void reply(Message* message);

    Address m_parent;
    std::unique_ptr<Channel> m_i;
    std::unique_ptr<Channel> m_c;
    std::unique_ptr<Channel> m_u;
    int32_t m_room;
    int32_t m_match = 0;
    uint8_t m_playCode = 0;
};

// What Player and Room share: the offer requests from the screens (true when the message was
// one and its packet has been sent), and a registry packet cleared but for its kind.
bool apiServeOffers(Message* message);
struct RegPacket;
void apiClearPacket(RegPacket& packet, uint8_t kind);
// Copies a text of the packet into a String, reading no further than its field.
class String;
String apiPacketText(const char* field, size_t width);
