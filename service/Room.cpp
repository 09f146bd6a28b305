/*
 * Translates both ways for one locked-in room: requests from the screens become registry packets
 * or a Cplay on the service link, and the service's packets, unwrapped by reply(), become answers
 * for the screens. The room id is fixed at construction, while the match id arrives with Lstart
 * and goes out with each later play. The packet helpers and offer handlers at the top are shared
 * with Player. A room does not delete itself: it sends Mroom_end and its parent disposes of it.
 */
#include "service/Room.h"

#include "base/log.h"
#include "base/text.h"
#include "message/Channel.h"
#include "message/FramedBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <cstring>
#include <ostream>
#include <string>

namespace {
void sendChoice(uint8_t kind, int32_t pid, const String& nick) {
    RegPacket packet;
    apiClearPacket(packet, kind);
    packet.u.choice.pid = pid;
    copyText(packet.u.choice.nick, sizeof packet.u.choice.nick, nick);
    (void)apiSend(&packet);
}

void sendId(uint8_t kind, int32_t id) {
    RegPacket packet;
    apiClearPacket(packet, kind);
    packet.u.id = id;
    (void)apiSend(&packet);
}
} // namespace

// Clears the whole packet, so fields a request does not fill go out as zeros and not as leftover
// stack bytes. The kind has to be set after the memset, which would wipe it.
void apiClearPacket(RegPacket& packet, uint8_t kind) {
    std::memset(&packet, 0, sizeof packet);
    packet.kind = kind;
}

// A field filled to its last byte has no terminator, so the length is bounded by the width: a
// 4-byte field holding "abcd" yields "abcd", and one holding "ab" and a zero yields "ab".
String apiPacketText(const char* field, size_t width) {
    return String(std::string(field, strnlen(field, width)).c_str());
}

bool apiServeOffers(Message* message) {
    if (auto* m = message_cast<Uoffer>(message)) {
        sendId(Poffer, m->id);
    } else if (auto* m = message_cast<Uretract>(message)) {
        sendId(Pretract, m->id);
    } else if (auto* m = message_cast<Uaccept>(message)) {
        sendChoice(Paccept, m->pid, m->nick);
    } else if (auto* m = message_cast<Ureject>(message)) {
        sendChoice(Preject, m->pid, m->nick);
    } else {
        return false;
    }
    return true;
}

// Turns an offer reply into its answer, for Player before a lock-in and for Room during one. Both
// callers pass just the kinds listed here; another kind would be dropped silently.
void apiChoiceReply(const RegPacket* packet) {
    const int32_t pid = packet->u.choice.pid;
    String nick = apiPacketText(packet->u.choice.nick, sizeof packet->u.choice.nick);
    switch (packet->kind) {
    case Roffer:
        writeA(Aoffer(pid, nick));
        break;
    case Rretract:
        // This answer takes a bare id, so the pid and nick read above go unused.
        writeA(Aretract(packet->u.id));
        break;
    case Raccept:
        writeA(Aaccept(pid, nick));
        break;
    case Rreject:
        writeA(Areject(pid, nick));
        break;
    case Lselect:
        writeA(Aselect(pid, nick));
        break;
    case Ldeselect:
        writeA(Adeselect(pid, nick));
        break;
    case Rretraction:
        writeA(Aretraction(pid, nick));
        break;
    default:
        break;
    }
}

Room::Room(Address parent, int32_t room) : Process("room"), m_parent(parent), m_room(room) {
    logStream << "Room" << std::endl;
    m_i = std::make_unique<Channel>(vkI, this);
    if (vkC) m_c = std::make_unique<Channel>(vkC, this);
    m_u = std::make_unique<Channel>(vkU, this);
}

Room::~Room() {
    stop();
}

// After a disconnect this runs again from the destructor, which is harmless on empty pointers.
// Between the two the object still exists without channels, hence the null checks on m_i and m_c
// elsewhere.
void Room::stop() {
    logStream << "Room::stop()" << std::endl;
    m_i.reset();
    m_c.reset();
    m_u.reset();
}

// The room's own requests are matched first, then the offer requests, then the common ones; a
// message none of them takes is just logged by aservice.
void Room::service(Message* message) {
    switch (message->kind()) {
    case Udisconnect::Kind: {
        if (apiLeave() == 0) writeA(Adisconnect(String("")));
        if (m_i) {
            // The 1 marks a disconnect: Player deletes this room and passes the end on to its own
            // parent with Mplayer_end. It must be sent before stop() drops m_i.
            Mroom_end end(1);
            m_i->sendto(end, m_parent);
        }
        stop();
        return;
    }
    case A2V::Kind:
        return;
    case V2A::Kind:
        reply(message);
        return;
    case Ulockout::Kind:
        sendId(Plockout, m_room);
        return;
    case Ucancel::Kind:
        sendId(Pcancel, m_room);
        return;
    case Umessage::Kind: {
        auto* m = static_cast<Umessage*>(message);
        RegPacket packet;
        apiClearPacket(packet, Pmessage);
        copyText(packet.u.msg.nick, sizeof packet.u.msg.nick, m->nick);
        copyText(packet.u.msg.text, sizeof packet.u.msg.text, m->text);
        (void)apiSend(&packet);
        return;
    }
    case Usetparam::Kind: {
        auto* m = static_cast<Usetparam*>(message);
        RegPacket packet;
        apiClearPacket(packet, Psetparam);
        // The pid field carries the room's id in this request.
        packet.u.param.pid = m_room;
        copyText(packet.u.param.name, sizeof packet.u.param.name, m->name);
        copyText(packet.u.param.value, sizeof packet.u.param.value, m->value);
        (void)apiSend(&packet);
        return;
    }
    case Ustart::Kind: {
        RegPacket packet;
        apiClearPacket(packet, Pstart);
        packet.u.match.offer = m_room;
        (void)apiSend(&packet);
        return;
    }
    case Uplay::Kind: {
        // Keeps the low byte, which the next line reads as signed before widening it: code 5 is
        // sent as 5, code 200 as -56, and code 300, cut to 44, as 44.
        m_playCode = uint8_t(static_cast<Uplay*>(message)->code & 0xff);
        Cplay play(m_room, m_match, int16_t(int8_t(m_playCode)));
        if (m_c) m_c->send(play);
        return;
    }
    case Pnowplay::Kind:
        writeA(Aplay());
        return;
    default:
        break;
    }
    if (apiServeOffers(message)) return;
    if (apiServeCommon(message, this, m_c.get())) return;
    (void)aservice(message, this);
}

// The cast is unchecked, so the caller must already know the message is a V2A, as the switch in
// service() does. Packets about the room are answered here and other kinds fall through to the
// common handler.
void Room::reply(Message* message) {
    auto* v2a = static_cast<V2A*>(message);
    const RegPacket* packet = reg_decode(v2a->packet, v2a->length);
    if (!packet) {
        writeA(Mproto());
        return;
    }
    switch (packet->kind) {
    case Roffer:
    case Rretract:
    case Raccept:
    case Rreject:
    case Lselect:
    case Ldeselect:
    case Rretraction:
        apiChoiceReply(packet);
        return;
    case Rlockout:
        writeA(Alockout());
        if (m_i) {
            // The 0 means the player stays signed on: Player deletes the room but sends no
            // Mplayer_end. The channels are left in place here and go when the room is deleted.
            Mroom_end end(0);
            m_i->sendto(end, m_parent);
        }
        return;
    case Lsetparam:
        writeA(Asetparam(apiPacketText(packet->u.param.name, sizeof packet->u.param.name),
                         apiPacketText(packet->u.param.value, sizeof packet->u.param.value)));
        return;
    case Larrived:
        writeA(Aarrived(packet->u.arrive.id, packet->u.arrive.status,
                        apiPacketText(packet->u.arrive.nick, sizeof packet->u.arrive.nick)));
        return;
    case Lcancel:
        writeA(Acancel());
        return;
    case Lleft:
        writeA(Aleft(packet->u.leave.id,
                     apiPacketText(packet->u.leave.nick, sizeof packet->u.leave.nick),
                     apiPacketText(packet->u.leave.reason, sizeof packet->u.leave.reason)));
        return;
    case Lstart:
        // Stored before the screens hear of the start, so that a play they send in response
        // carries this match's id. Until the first Lstart it is 0.
        m_match = packet->u.match.matchid;
        writeA(Astart());
        return;
    case Lendplay:
        writeA(Aendplay());
        return;
    case Lmessage:
        writeA(Amessage(apiPacketText(packet->u.msg.nick, sizeof packet->u.msg.nick),
                        apiPacketText(packet->u.msg.text, sizeof packet->u.msg.text)));
        return;
    case Rwithdrawn:
        writeA(Awithdrawn());
        return;
    default:
        // Database, browser and refusal replies: as every signed-on process.
        (void)apiServeCommon(message, this, m_c.get());
        return;
    }
}

// Unlike Player's version this one sends no Mproto; the message is logged and nothing more.
int32_t Room::aservice(Message* message, Process*) {
    logStream << "Room::aservice got unexpected message: " << *message << std::endl;
    return 0;
}

int32_t Room::poll(Process*) {
    return 0;
}
