// Registry packets for the tests that speak the service's side of the line themselves.
#pragma once

#include "message/Messages.h"
#include "service/record.h"
#include "service/registry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace regtest {

// An empty packet of one kind.
inline RegPacket packet(uint8_t kind) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

// A packet of a kind whose one field is an id (a proposal's, a room's).
inline RegPacket withId(uint8_t kind, int32_t id) {
    RegPacket p = packet(kind);
    p.u.id = id;
    return p;
}

// A packet naming a player on a proposal: an offer, an accept or reject, a selection.
inline RegPacket choice(uint8_t kind, int32_t pid, const std::string& nick) {
    RegPacket p = packet(kind);
    p.u.choice.pid = pid;
    std::snprintf(p.u.choice.nick, sizeof p.u.choice.nick, "%s", nick.c_str());
    return p;
}

// The client's sign-on of a player.
inline RegPacket signOn(const player& who) {
    RegPacket p = packet(Parrive);
    p.u.player = who;
    return p;
}

// A database request carrying a record in its line form, packed into `line`, which holds the
// bytes while the packet is sent.
template <class Record, class Pack>
inline RegPacket withRecord(uint8_t kind, const char* type, const Record& record, Pack pack,
                            std::vector<uint8_t>& line) {
    line.assign(kRecordLineMax, 0);
    line.resize(size_t(pack(&record, line.data())));
    RegPacket p = packet(kind);
    std::snprintf(p.u.obj.object, sizeof p.u.obj.object, "%s", type);
    p.u.obj.size = int32_t(line.size());
    p.u.obj.data = line.data();
    return p;
}

// The A2V that carries the packet to the service.
inline A2V a2v(const RegPacket& p) {
    Block block;
    const int32_t length = reg_encode(&p, block);
    return A2V(block, length);
}

// A registry packet as a short text: its kind and the fields that say who and what.
inline std::string show(const RegPacket& p) {
    std::ostringstream out;
    out << reg_kind_name(p.kind);
    switch (p.kind) {
    case Rerror:
        out << " " << p.u.error.reason;
        break;
    case Roffer:
    case Raccept:
    case Rreject:
    case Rretraction:
    case Lselect:
    case Ldeselect:
        out << " " << p.u.choice.pid << " " << p.u.choice.nick;
        break;
    case Rlockin:
    case Rlockout:
    case Rretract:
        out << " " << p.u.id;
        break;
    case Larrived:
        out << " " << p.u.arrive.nick;
        break;
    case Lleft:
        out << " " << p.u.leave.nick << " " << p.u.leave.reason;
        break;
    case Lmessage:
        out << " " << p.u.msg.nick << " " << p.u.msg.text;
        break;
    case Lsetparam:
        out << " " << p.u.param.name << "=" << p.u.param.value;
        break;
    case Lstart:
        out << " " << p.u.match.offer;
        break;
    default:
        break;
    }
    return out.str();
}

} // namespace regtest
