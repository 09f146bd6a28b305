// Player's part in offers and rooms: the offer requests, the lock-in and its Room, and the
// replies about offers.
#include "base/log.h"
#include "message/Channel.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/Player.h"
#include "service/Room.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <ostream>

bool Player::serveOffers(Message* message) {
    if (apiServeOffers(message)) return true;
    if (auto* m = message_cast<Ulockin>(message)) {
        RegPacket packet;
        apiClearPacket(packet, Plockin);
        packet.u.id = m->id;
        (void)apiSend(&packet);
        return true;
    }
    if (auto* m = message_cast<Mroom_end>(message)) {
        delete m_child;
        m_child = nullptr;
        if (m->disconnect != 0 && m_i) {
            Mplayer_end end;
            m_i->sendto(end, m_parent);
        }
        return true;
    }
    auto* v2a = message_cast<V2A>(message);
    if (!v2a) return false;
    const RegPacket* packet = reg_decode(v2a->packet, v2a->length);
    if (!packet) return false; // the common reply path answers Mproto
    switch (packet->kind) {
    case Roffer:
    case Rretract:
    case Raccept:
    case Rreject:
    case Lselect:
    case Ldeselect:
    case Rretraction:
        apiChoiceReply(packet);
        return true;
    case Rlockin: {
        const int32_t room = packet->u.id;
        // One room at a time: a second lock-in would leave the first one receiving too.
        if (m_child) {
            logStream << "Player: Rlockin " << room << " ignored, already in room "
                      << m_child->room() << std::endl;
            return true;
        }
        if (vkA) vkA->write(Alockin(room));
        if (m_i) m_child = new Room(m_i->address(), room);
        return true;
    }
    default:
        return false;
    }
}
