#include "peers/ServiceRooms.h"

#include "base/text.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceTables.h"
#include "platform/clock.h"

#include <algorithm>
#include <climits>
#include <cstring>

const char* const roomsNotSignedOn = "Not signed on";
const char* const roomsNoProposal = "No such proposal";
const char* const roomsOwnProposal = "Cannot offer on your own proposal";
const char* const roomsOfferExists = "You have already offered to play in this game";
const char* const roomsNoOffer = "No such offer";
const char* const roomsNotProposer = "Only the proposer may do that";
const char* const roomsAlreadyIn = "Already locked in";
const char* const roomsNotInRoom = "Not locked in to that room";
const char* const roomsRoomOpen = "The room is open: cancel it first";
const char* const roomsInPlay = "A match is in play";
const char* const roomsNoneAccepted = "Nobody in the room has been accepted to play: accept a "
                                      "player before you start";
const char* const roomsTooManyAccepted = "More players have been accepted than the game is for: "
                                         "reject one before you start";
const char* const roomsLookingOn = "You have not been accepted to play this game: you are "
                                   "looking on";
const char* const roomsNoMatch = "No match started";
const char* const roomsNoSuchPlayer = "No such player";
const char* const roomsNoParamName = "Parameter has no name";
const char* const roomsToYourself = "Cannot message yourself";

namespace {
RegPacket packet(uint8_t kind) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

std::string text(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

RegPacket choice(uint8_t kind, int32_t pid, const std::string& nick) {
    RegPacket p = packet(kind);
    p.u.choice.pid = pid;
    copyText(p.u.choice.nick, sizeof p.u.choice.nick, nick);
    return p;
}

RegPacket idPacket(uint8_t kind, int32_t id) {
    RegPacket p = packet(kind);
    p.u.id = id;
    return p;
}

RegPacket leftPacket(int32_t id, const std::string& nick, const char* reason) {
    RegPacket p = packet(Lleft);
    p.u.leave.id = id;
    copyText(p.u.leave.nick, sizeof p.u.leave.nick, nick);
    copyText(p.u.leave.reason, sizeof p.u.leave.reason, reason);
    return p;
}
} // namespace

RegistryVisit* ServiceRooms::visitOf(const std::string& nickname) const {
    for (RegistryVisit* v : m_visits)
        if (v->playerId != 0 && v->nickname == nickname) return v;
    return nullptr;
}

void ServiceRooms::tell(RegistryVisit* visit, const RegPacket& p, RoomKey of, Told told) {
    if (!visit) return; // not signed on now: nobody to tell
    if (visit == m_asker && m_replies) {
        m_replies->push_back(p);
    } else {
        visit->notify(p, m_asker ? m_asker->queuedForOthers : nullptr, of, told);
    }
}

void ServiceRooms::tellRoom(RoomKey key, const RegPacket& p, const std::string& except, Told told) {
    auto it = m_rooms.find(key);
    if (it == m_rooms.end()) return;
    for (const Member& m : it->second.members)
        if (m.nick != except) tell(visitOf(m.nick), p, key, told);
}

void ServiceRooms::changed(RoomKey key) {
    auto it = m_rooms.find(key);
    if (it == m_rooms.end()) return;
    for (const Member& m : it->second.members)
        if (RegistryVisit* v = visitOf(m.nick)) v->roomChanged(key);
}

void ServiceRooms::changedProposal(int32_t id) {
    if (auto open = m_open.find(id); open != m_open.end()) changed(open->second);
}

RoomPicture ServiceRooms::pictureOf(RoomKey key, const std::string& viewer) const {
    RoomPicture out;
    auto it = m_rooms.find(key);
    if (it == m_rooms.end()) return out;
    const Room& room = it->second;
    out.room = key;
    out.match = room.match;
    // A withdrawn room has no offers left, and its id may be another proposal's by now.
    for (const Member& m : room.members)
        if (m.nick != viewer)
            out.rows[m.nick] = {m.id, true, room.withdrawn ? 'L' : statusOf(room.proposal, m.nick)};
    if (room.withdrawn) return out;
    const int32_t id = room.proposal;
    m_offers.walk(
        OfferKey{id, ""}, [id](const OfferKey& k) { return k.first == id; },
        [&](const OfferKey& k, const Offer& o) {
            if (k.second == viewer || out.rows.count(k.second)) return;
            const RegistryVisit* v = visitOf(k.second);
            out.rows[k.second] = {v ? v->playerId : 0, false, o.status};
        });
    return out;
}

std::vector<RegPacket> ServiceRooms::difference(const RoomPicture& told,
                                                const RoomPicture& now) const {
    std::vector<RegPacket> out;
    auto it = m_rooms.find(now.room);
    if (it == m_rooms.end()) return out;
    const Room& room = it->second;
    const int32_t id = room.proposal;
    auto left = [&](const std::string& nick, int32_t player) {
        auto why = room.leftWhy.find(nick);
        out.push_back(leftPacket(
            player, nick, why == room.leftWhy.end() ? "Not in the room" : why->second.c_str()));
    };
    // What a room screen shows of each standing: a new offer pending, the proposer's word.
    auto standing = [&](const std::string& nick, char status) {
        if (status == 'P') out.push_back(choice(Roffer, id, nick));
        if (status == 'A') out.push_back(choice(Lselect, id, nick));
        if (status == 'R') out.push_back(choice(Ldeselect, id, nick));
        if (status == 'L') out.push_back(choice(Rretraction, id, nick));
    };
    // Each row begins before it changes and changes before it ends, so that nothing is told
    // to end that was not told to begin: an arrival before an offer, a retraction before the
    // leave that then takes the row away.
    auto gone = [&](const std::string& nick, const RoomPicture::Row& was) {
        if (was.status != 'L') standing(nick, 'L');
        left(nick, was.id);
    };
    auto come = [&](const std::string& nick, const RoomPicture::Row& is) {
        if (is.in) {
            RegPacket arrived = packet(Larrived);
            arrived.u.arrive.id = is.id;
            copyText(arrived.u.arrive.nick, sizeof arrived.u.arrive.nick, nick);
            out.push_back(arrived);
        }
        if (is.status != 'L') standing(nick, is.status);
        // An offer standing from outside the room: a row that is not in it.
        if (!is.in && is.status == 'P') left(nick, is.id);
    };
    for (const auto& [nick, was] : told.rows) {
        auto is = now.rows.find(nick);
        // The same player: a nickname registered again is another.
        if (is == now.rows.end() || is->second.id != was.id) {
            gone(nick, was);
            continue;
        }
        if (!was.in && is->second.in) come(nick, {is->second.id, true, 'L'});
        if (was.status != is->second.status) standing(nick, is->second.status);
        if (was.in && !is->second.in) left(nick, was.id);
    }
    for (const auto& [nick, is] : now.rows) {
        auto was = told.rows.find(nick);
        if (was == told.rows.end() || was->second.id != is.id) come(nick, is);
    }
    if (told.match != now.match && told.match != 0) {
        RegPacket ended = packet(Lendplay);
        ended.u.match.matchid = told.match;
        copyText(ended.u.match.reason, sizeof ended.u.match.reason, "Game over");
        out.push_back(ended);
    }
    if (told.match != now.match && now.match != 0) {
        RegPacket started = packet(Lstart);
        started.u.match.offer = id;
        started.u.match.matchid = now.match;
        out.push_back(started);
    }
    return out;
}

namespace {
// The player a deed told of the room names: the one who said a line, or selected himself.
std::string doerOf(const RegPacket& p) {
    if (p.kind == Lmessage) return text(p.u.msg.nick, sizeof p.u.msg.nick);
    if (p.kind == Lselect || p.kind == Ldeselect)
        return text(p.u.choice.nick, sizeof p.u.choice.nick);
    return "";
}
} // namespace

void ServiceRooms::catchUp(RegistryVisit& visit, std::vector<RegPacket>* replies) {
    Outbox& box = visit.outbox;
    if (replies && std::any_of(box.begin(), box.end(), [](const Notice& n) { return !n.mark; }))
        return;
    for (;;) {
        tellMarks(visit, replies);
        // What one did in the room whom the line was never told there goes with him: it would
        // add a row for him, or speak for nobody it knows.
        const Notice* n = box.front();
        if (!n || n->mark || n->told != Told::HisDeed || n->room != visit.told.room) return;
        const std::string doer = doerOf(n->packet);
        if (doer.empty() || doer == visit.nickname || visit.told.rows.count(doer)) return;
        box.pop();
    }
}

void ServiceRooms::tellMarks(RegistryVisit& visit, std::vector<RegPacket>* replies) {
    Outbox& box = visit.outbox;
    bool due = false;
    for (const Notice* n; (n = box.front()) && n->mark; box.pop())
        due = due || (n->room == visit.told.room && n->room != 0);
    if (!box.front() && box.changedRoom() != 0) {
        due = due || box.changedRoom() == visit.told.room;
        box.roomTold();
    }
    if (!due) return;
    RoomKey key = 0;
    if (visit.nickname.empty() || !roomFor(visit.nickname, &key) || key != visit.told.room) {
        // Out of that room: nothing more of it is his.
        visit.told = {};
        return;
    }
    RoomPicture now = pictureOf(key, visit.nickname);
    std::vector<RegPacket> notices = difference(visit.told, now);
    visit.told = std::move(now);
    if (replies) {
        replies->insert(replies->end(), notices.begin(), notices.end());
    } else {
        box.tellFirst(notices, visit.queuedByService);
    }
}

void ServiceRooms::refuse(uint8_t cmd, const char* reason) {
    RegPacket p = packet(Rerror);
    p.u.error.cmd = cmd;
    copyText(p.u.error.reason, sizeof p.u.error.reason, reason);
    // Refusals answer the request being handled, so they go back with it.
    if (m_replies) m_replies->push_back(p);
}

ServiceRooms::Offer* ServiceRooms::findOffer(int32_t proposal, const std::string& nick) {
    Offer* o = m_offers.find({proposal, nick});
    return o && o->status != 'R' ? o : nullptr;
}

char ServiceRooms::statusOf(int32_t proposal, const std::string& nick) const {
    const Offer* o = m_offers.find({proposal, nick});
    return o ? o->status : 'L';
}

void ServiceRooms::addOffer(int32_t proposal, const std::string& nick, const std::string& owner) {
    Offer made{owner};
    if (const Offer* before = m_offers.find({proposal, nick})) {
        made.row = before->row; // made again after a rejection: counted as it was
    } else {
        m_offered.put({nick, proposal}, 0);
        made.row = m_rowOf.count({proposal, nick}) != 0;
        if (!made.row) tally(nick, +1);
    }
    m_offers.put({proposal, nick}, made);
}

void ServiceRooms::removeOffer(int32_t proposal, const std::string& nick) {
    const Offer* o = m_offers.find({proposal, nick});
    if (!o) return;
    const bool row = o->row;
    (void)m_offers.erase({proposal, nick});
    (void)m_offered.erase({nick, proposal});
    if (!row) tally(nick, -1);
}

void ServiceRooms::tally(const std::string& nick, int by) {
    size_t& n = m_offerCount[nick];
    n = by > 0 ? n + 1 : n - (n > 0);
    if (n == 0) m_offerCount.erase(nick);
}

void ServiceRooms::offerRow(int32_t id, const ::offer* row) {
    // The offer it stood for before, if any, counts by itself again.
    if (auto was = m_offerRows.find(id); was != m_offerRows.end()) {
        const OfferKey key = was->second;
        m_offerRows.erase(was);
        m_rowOf.erase(key);
        if (Offer* o = m_offers.find(key); o && o->row) {
            o->row = false;
            tally(key.second, +1);
        }
    }
    if (!row) return;
    const OfferKey key{row->proposal, text(row->player, sizeof row->player)};
    m_offerRows[id] = key;
    m_rowOf[key] = id;
    if (Offer* o = m_offers.find(key); o && !o->row) {
        o->row = true;
        tally(key.second, -1);
    }
}

std::vector<std::string> ServiceRooms::offerersOf(int32_t proposal) {
    std::vector<std::string> out;
    m_offers.walk(
        OfferKey{proposal, ""}, [proposal](const OfferKey& k) { return k.first == proposal; },
        [&out](const OfferKey& k, const Offer&) { out.push_back(k.second); });
    return out;
}

size_t ServiceRooms::offersOf(const std::string& nickname) const {
    auto count = m_offerCount.find(nickname);
    return count == m_offerCount.end() ? 0 : count->second;
}

ServiceRooms::Room* ServiceRooms::roomFor(const std::string& nick, RoomKey* key) {
    for (auto& [at, room] : m_rooms) {
        for (const Member& m : room.members) {
            if (m.nick == nick) {
                if (key) *key = at;
                return &room;
            }
        }
    }
    return nullptr;
}

const ServiceRooms::Room* ServiceRooms::roomFor(const std::string& nick) const {
    return const_cast<ServiceRooms*>(this)->roomFor(nick);
}

const ServiceRooms::Room* ServiceRooms::roomNumbered(int32_t proposal, bool orWithdrawn) const {
    if (auto open = m_open.find(proposal); open != m_open.end()) return &m_rooms.at(open->second);
    if (orWithdrawn)
        for (const auto& [key, room] : m_rooms)
            if (room.proposal == proposal) return &room;
    return nullptr;
}

void ServiceRooms::handle(const RegPacket& request, RegistryVisit& visit,
                          std::vector<RegPacket>& replies) {
    m_asker = &visit;
    m_replies = &replies;
    if (visit.playerId == 0) {
        refuse(request.kind, roomsNotSignedOn);
    } else {
        switch (request.kind) {
        case Poffer:
            offer(request, visit);
            break;
        case Pretract:
            retract(request, visit);
            break;
        case Paccept:
        case Preject:
            choose(request, visit);
            break;
        case Plockin:
            lockin(request.u.id, visit);
            break;
        case Plockout:
            lockout(request.u.id, visit);
            break;
        case Pcancel:
            cancel(request.u.id, visit);
            break;
        case Pmessage:
            message(request, visit);
            break;
        case Psetparam:
            setParam(request, visit);
            break;
        case Pselect:
        case Pdeselect:
            select(request.kind, visit);
            break;
        case Pstart:
            start(request.u.match.offer, visit);
            break;
        case Pplay:
            // The registry form of the play request: answered like the message form.
            if (const char* why = play(visit, request.u.match.offer, request.u.match.matchid)) {
                refuse(request.kind, why);
            } else {
                ++visit.nowPlay;
            }
            break;
        default:
            break;
        }
    }
    m_asker = nullptr;
    m_replies = nullptr;
}

void ServiceRooms::offer(const RegPacket& request, RegistryVisit& visit) {
    const int32_t id = request.u.id;
    std::string owner = m_owner ? m_owner(id) : std::string();
    if (owner.empty()) return refuse(request.kind, roomsNoProposal);
    if (owner == visit.nickname) return refuse(request.kind, roomsOwnProposal);
    if (findOffer(id, visit.nickname)) return refuse(request.kind, roomsOfferExists);
    // An offer is held for him as his rows are, and counts with them; one made again after
    // a rejection takes the rejected one's place, and one whose row he has made counts as it.
    const size_t rows = m_rows ? m_rows(visit.nickname) : 0;
    if (statusOf(id, visit.nickname) != 'R' && !m_rowOf.count({id, visit.nickname}) &&
        rows + offersOf(visit.nickname) >= ServiceTables::kRowsPerPlayer)
        return refuse(request.kind, tablesTooManyRows);
    const bool renewed = statusOf(id, visit.nickname) == 'R';
    addOffer(id, visit.nickname, owner);
    // Both sides hear of the offer under the name of the one who made it. Made in the room,
    // everyone else there hears it too: every room screen marks his line pending, as one
    // coming in reads it from the list.
    const RegPacket offered = choice(Roffer, id, visit.nickname);
    tell(&visit, offered);
    tellOthers(id, offered, owner, renewed);
}

void ServiceRooms::retract(const RegPacket& request, RegistryVisit& visit) {
    const int32_t id = request.u.id;
    std::string owner = m_owner ? m_owner(id) : std::string();
    if (owner.empty()) return refuse(request.kind, roomsNoProposal);
    if (owner == visit.nickname) {
        // The proposer withdraws the proposal from everyone who offered.
        if (m_open.count(id)) return refuse(request.kind, roomsRoomOpen);
        std::vector<std::string> told;
        for (const std::string& nick : offerersOf(id)) {
            if (findOffer(id, nick)) told.push_back(nick);
            removeOffer(id, nick);
        }
        tell(&visit, idPacket(Rretract, id));
        for (const std::string& nick : told) tell(visitOf(nick), idPacket(Rwithdrawn, id));
        return;
    }
    // From inside the room too: the player withdraws his offer and stays on to look on. A
    // rejected one too: it counts against him until he does.
    if (!m_offers.find({id, visit.nickname})) return refuse(request.kind, roomsNoOffer);
    removeOffer(id, visit.nickname);
    // His answer ends his room screen's wait; the retraction itself marks him looking on.
    tell(&visit, idPacket(Rretract, id));
    tell(&visit, choice(Rretraction, id, visit.nickname));
    retracted(id, visit.nickname, owner);
}

void ServiceRooms::retracted(int32_t id, const std::string& nick, const std::string& owner) {
    // Every room screen there may show his offer, heard or read from its list.
    tellOthers(id, choice(Rretraction, id, nick), owner);
}

void ServiceRooms::tellOthers(int32_t id, const RegPacket& about, const std::string& owner,
                              bool renewed) {
    // In his room the proposer sees it as the room stands, as everyone there does. Made again,
    // it changes what he may have been told of the rejected offer: its withdrawal must reach
    // him however soon it follows.
    if (!inRoomOf(owner, id)) tell(visitOf(owner), about, 0, renewed ? Told::Standing : Told::News);
    changedProposal(id);
}

void ServiceRooms::choose(const RegPacket& request, RegistryVisit& visit) {
    const int32_t id = request.u.choice.pid;
    const std::string nick = text(request.u.choice.nick, sizeof request.u.choice.nick);
    std::string owner = m_owner ? m_owner(id) : std::string();
    if (owner.empty()) return refuse(request.kind, roomsNoProposal);
    if (owner != visit.nickname) return refuse(request.kind, roomsNotProposer);
    Offer* made = findOffer(id, nick);
    if (!made) return refuse(request.kind, roomsNoOffer);
    const bool accept = request.kind == Paccept;
    // A rejected player who is in the room stays there, looking on.
    made->status = accept ? 'A' : 'R';
    const uint8_t kind = accept ? Raccept : Rreject;
    // Both sides hear it under the name of the one accepted or rejected, who is told so.
    tell(&visit, choice(kind, id, nick));
    tell(visitOf(nick), choice(kind, id, nick), 0, Told::Decision);
    // Everyone in the proposal's room hears whom it has selected or turned down, so that each
    // room screen shows him so, in the room or not. The one accepted hears it once, wherever
    // he is on the noticeboard, and as no room's: it lights his board's accepted lamp even
    // when he has gone from the room he was in before he read it.
    changedProposal(id);
    if (accept) tell(visitOf(nick), choice(Lselect, id, nick), 0, Told::Decision);
}

void ServiceRooms::lockin(int32_t id, RegistryVisit& visit) {
    std::string owner = m_owner ? m_owner(id) : std::string();
    if (owner.empty()) return refuse(Plockin, roomsNoProposal);
    // Anyone may come in and look on: the offer to play is made from inside the room.
    if (roomFor(visit.nickname)) return refuse(Plockin, roomsAlreadyIn);
    auto open = m_open.find(id);
    if (open != m_open.end() && m_rooms.at(open->second).match != 0)
        return refuse(Plockin, roomsInPlay);
    if (open == m_open.end()) {
        open = m_open.emplace(id, m_nextRoom++).first;
        Room& made = m_rooms[open->second];
        made.proposal = id;
        made.owner = owner;
    }
    const RoomKey key = open->second;
    Room& room = m_rooms.at(key);
    tell(&visit, idPacket(Rlockin, id));
    // The newcomer learns who is there; those there learn of the newcomer.
    RegPacket arrived = packet(Larrived);
    for (const Member& m : room.members) {
        arrived.u.arrive.id = m.id;
        copyText(arrived.u.arrive.nick, sizeof arrived.u.arrive.nick, m.nick);
        tell(&visit, arrived);
    }
    room.members.push_back(Member{visit.nickname, visit.playerId});
    room.leftWhy.erase(visit.nickname);
    changed(key);
    // He reads the offers from the room's lists: his line has been told the room as it is.
    visit.outbox.leaveRoom(key);
    visit.told = pictureOf(key, visit.nickname);
    visit.told.room = key;
}

void ServiceRooms::drop(RoomKey key, const std::string& nick, const char* reason, bool closing) {
    auto it = m_rooms.find(key);
    if (it == m_rooms.end()) return;
    Room& room = it->second;
    auto m = std::find_if(room.members.begin(), room.members.end(),
                          [&](const Member& x) { return x.nick == nick; });
    if (m == room.members.end()) return;
    room.members.erase(m);
    room.leftWhy[nick] = reason;
    changed(key);
    if (room.members.empty()) return erase(key);
    // Only its proposer could cancel a withdrawn room: it closes without him.
    if (nick == room.owner && (closing || room.withdrawn)) return close(key);
    // A player who goes during a match no longer holds its end back.
    endMatchWhenAllBack(key);
}

void ServiceRooms::close(RoomKey key) {
    auto it = m_rooms.find(key);
    if (it == m_rooms.end()) return;
    // Who has gone from it its screens still hear before the cancel, as those who read at once
    // did; nothing else of a room that goes.
    for (const Member& m : it->second.members) {
        RegistryVisit* v = visitOf(m.nick);
        if (!v || v->told.room != key || (v->gone && v->gone())) continue;
        RoomPicture now = v->told;
        for (auto& entry : now.rows) {
            const std::string& nick = entry.first;
            entry.second.in =
                entry.second.in && std::any_of(it->second.members.begin(), it->second.members.end(),
                                               [&nick](const Member& x) { return x.nick == nick; });
        }
        const std::vector<RegPacket> notices = difference(v->told, now);
        v->told = {};
        const bool marksAlone =
            std::all_of(v->outbox.begin(), v->outbox.end(), [](const Notice& n) { return n.mark; });
        if (v == m_asker && m_replies && marksAlone) {
            m_replies->insert(m_replies->end(), notices.begin(), notices.end());
            v->outbox.settle(key, {}, v->queuedByService);
        } else {
            v->outbox.settle(key, notices, v->queuedByService);
        }
    }
    // Everyone hears of the cancel, then every room is closed on its player.
    const int32_t id = it->second.proposal;
    tellRoom(key, idPacket(Lcancel, id));
    tellRoom(key, idPacket(Rlockout, id));
    erase(key);
}

void ServiceRooms::erase(RoomKey key) {
    auto it = m_rooms.find(key);
    if (it == m_rooms.end()) return;
    if (auto open = m_open.find(it->second.proposal); open != m_open.end() && open->second == key)
        m_open.erase(open);
    m_rooms.erase(it);
}

void ServiceRooms::lockout(int32_t id, RegistryVisit& visit) {
    RoomKey key = 0;
    Room* room = roomFor(visit.nickname, &key);
    if (!room || room->proposal != id) return refuse(Plockout, roomsNotInRoom);
    // Nothing more of the room reaches him once he is out of it: its notices do not say which
    // room they are of, and would read as the next one's.
    visit.outbox.leaveRoom(key);
    visit.told = {};
    tell(&visit, idPacket(Rlockout, id));
    drop(key, visit.nickname, "Locked out");
}

void ServiceRooms::cancel(int32_t id, RegistryVisit& visit) {
    RoomKey key = 0;
    Room* room = roomFor(visit.nickname, &key);
    if (!room || room->proposal != id) return refuse(Pcancel, roomsNotInRoom);
    if (room->owner != visit.nickname) return refuse(Pcancel, roomsNotProposer);
    visit.outbox.leaveRoom(key);
    visit.told = {};
    close(key);
}

void ServiceRooms::message(const RegPacket& request, RegistryVisit& visit) {
    const std::string to = text(request.u.msg.nick, sizeof request.u.msg.nick);
    RegPacket out = packet(Lmessage);
    copyText(out.u.msg.nick, sizeof out.u.msg.nick, visit.nickname);
    std::memcpy(out.u.msg.text, request.u.msg.text, sizeof out.u.msg.text);
    out.u.msg.text[sizeof out.u.msg.text - 1] = '\0';
    RoomKey key = 0;
    if (Room* room = roomFor(visit.nickname, &key)) {
        // In a room: a line the speaker signs with his own name is said to the whole room, so
        // that it stands in his own chat too; no name is to all the others; else to the one
        // player named.
        if (to == visit.nickname) return tellRoom(key, out, "", Told::HisDeed);
        if (to.empty()) return tellRoom(key, out, visit.nickname, Told::HisDeed);
        for (const Member& m : room->members)
            if (m.nick == to) return tell(visitOf(to), out, key, Told::HisDeed);
        return refuse(Pmessage, roomsNoSuchPlayer);
    }
    if (to == visit.nickname) return refuse(Pmessage, roomsToYourself);
    RegistryVisit* other = to.empty() ? nullptr : visitOf(to);
    if (!other) return refuse(Pmessage, roomsNoSuchPlayer);
    out.kind = Rmessage;
    tell(other, out);
}

void ServiceRooms::setParam(const RegPacket& request, RegistryVisit& visit) {
    const int32_t id = request.u.param.pid;
    RoomKey key = 0;
    Room* room = roomFor(visit.nickname, &key);
    if (!room || room->proposal != id) return refuse(Psetparam, roomsNotInRoom);
    const std::string name = text(request.u.param.name, sizeof request.u.param.name);
    if (name.empty()) return refuse(Psetparam, roomsNoParamName);
    room->params[name] = text(request.u.param.value, sizeof request.u.param.value);
    RegPacket out = request;
    out.kind = Lsetparam;
    tellRoom(key, out);
}

void ServiceRooms::select(uint8_t kind, RegistryVisit& visit) {
    RoomKey key = 0;
    Room* room = roomFor(visit.nickname, &key);
    if (!room) return refuse(kind, roomsNotInRoom);
    for (Member& m : room->members)
        if (m.nick == visit.nickname) m.selected = kind == Pselect;
    tellRoom(key, choice(kind == Pselect ? Lselect : Ldeselect, room->proposal, visit.nickname), "",
             Told::HisDeed);
}

void ServiceRooms::start(int32_t id, RegistryVisit& visit) {
    RoomKey key = 0;
    Room* room = roomFor(visit.nickname, &key);
    if (!room || room->proposal != id) return refuse(Pstart, roomsNotInRoom);
    if (room->owner != visit.nickname) return refuse(Pstart, roomsNotProposer);
    if (room->match != 0) return refuse(Pstart, roomsInPlay);
    // A withdrawn room waits only for its cancel, and one whose row went behind the rooms'
    // back starts nothing either, nor under a proposal that now has the id.
    if (room->withdrawn || !m_owner || m_owner(id) != room->owner)
        return refuse(Pstart, roomsNoProposal);
    // The match is the proposer's and that of those he accepted who are in the room; the
    // others look on.
    const size_t others = seats(id) - 1;
    size_t accepted = 0;
    for (const Member& m : room->members) accepted += statusOf(id, m.nick) == 'A';
    if (accepted == 0) return refuse(Pstart, roomsNoneAccepted);
    if (accepted > others) return refuse(Pstart, roomsTooManyAccepted);
    room->match = m_nextMatch++;
    room->firstBackMs = 0;
    for (Member& m : room->members) {
        m.plays = m.nick == room->owner || statusOf(id, m.nick) == 'A';
        m.played = m.back = false;
        m.toldMs = 0;
    }
    changed(key);
}

const char* ServiceRooms::play(RegistryVisit& visit, int32_t id, int32_t match, char kind) {
    Room* room = roomFor(visit.nickname);
    if (!room || room->proposal != id) return roomsNotInRoom;
    if (room->match == 0 || room->match != match) return roomsNoMatch;
    auto m = std::find_if(room->members.begin(), room->members.end(),
                          [&visit](const Member& x) { return x.nick == visit.nickname; });
    if (m == room->members.end()) return roomsLookingOn;
    if (!m->plays) {
        // One accepted since the start joins the match while it has a place for him (a game
        // joined while it runs); the others stay in the room with their lines, nothing lent.
        const size_t players = size_t(std::count_if(room->members.begin(), room->members.end(),
                                                    [](const Member& x) { return x.plays; }));
        if (statusOf(id, m->nick) != 'A' || players >= seats(id)) return roomsLookingOn;
        m->plays = true;
    }
    m->played = true;
    m->back = false;
    visit.playing = true;
    visit.playKind = kind != 0 || !m_kind ? kind : m_kind(id);
    return nullptr;
}

void ServiceRooms::gameOver(RegistryVisit& visit) {
    visit.playing = false;
    RoomKey key = 0;
    Room* room = roomFor(visit.nickname, &key);
    if (!room || room->match == 0) return;
    for (Member& m : room->members) {
        if (m.nick != visit.nickname || !m.played || m.back) continue;
        m.back = true;
        if (room->firstBackMs == 0) room->firstBackMs = pc_ticks_ms();
    }
    endMatchWhenAllBack(key);
}

void ServiceRooms::startDelivered(RegistryVisit& visit, int32_t match) {
    Room* room = roomFor(visit.nickname);
    if (!room || room->match != match) return;
    for (Member& m : room->members)
        if (m.nick == visit.nickname && m.toldMs == 0) m.toldMs = pc_ticks_ms();
}

size_t ServiceRooms::seats(int32_t proposal) const {
    // A game for fewer than two is read as one for two.
    return size_t(std::max(m_count ? m_count(proposal) : 0, 2));
}

uint64_t ServiceRooms::matchEndMs(const Room& room) {
    if (room.match == 0) return UINT64_MAX;
    uint64_t due = room.firstBackMs != 0 ? room.firstBackMs + kWaitForOthersMs : UINT64_MAX;
    // Once the last of those who were told and have not played has had his time (counted from
    // when his line had the start: a slow line, or notices queued ahead of it, must not leave
    // him too late to ask), unless one has not been told or is still in his game.
    uint64_t last = 0;
    for (const Member& m : room.members) {
        if (!m.plays) continue;
        if (m.played ? !m.back : m.toldMs == 0) return due;
        if (!m.played) last = std::max(last, m.toldMs + kAskToPlayMs);
    }
    return std::min(due, last);
}

uint64_t ServiceRooms::nextMatchEndMs() const {
    uint64_t due = UINT64_MAX;
    for (const auto& entry : m_rooms) due = std::min(due, matchEndMs(entry.second));
    return due;
}

void ServiceRooms::endMatchesDue() {
    const uint64_t now = pc_ticks_ms();
    std::vector<RoomKey> due;
    for (const auto& entry : m_rooms)
        if (matchOver(entry.second, now)) due.push_back(entry.first);
    for (RoomKey key : due) endMatchWhenAllBack(key);
}

void ServiceRooms::endMatchWhenAllBack(RoomKey key) {
    auto it = m_rooms.find(key);
    if (it == m_rooms.end() || !matchOver(it->second, pc_ticks_ms())) return;
    it->second.match = 0;
    changed(key);
}

std::vector<int32_t> ServiceRooms::leave(RegistryVisit& visit, const std::string& reason) {
    std::vector<int32_t> rows;
    if (visit.nickname.empty()) return rows;
    const RegistryVisit* asker = m_asker;
    std::vector<RegPacket>* replies = m_replies;
    // The one who goes hears nothing more; the others are told.
    m_asker = nullptr;
    m_replies = nullptr;
    // His own offers alone, through their index: the work grows with what he had, not with
    // what everyone else has. Withdrawn, rejected ones too, before he leaves his room: a room
    // screen drops the row of one who leaves only once he has no offer.
    const std::string& nick = visit.nickname;
    std::vector<int32_t> offered;
    m_offered.walk(
        PlayerKey{nick, INT32_MIN}, [&nick](const PlayerKey& k) { return k.first == nick; },
        [&offered](const PlayerKey& k, char) { offered.push_back(k.second); });
    for (int32_t id : offered) {
        if (const Offer* o = m_offers.find({id, nick})) {
            if (auto row = m_rowOf.find({id, nick}); row != m_rowOf.end())
                rows.push_back(row->second);
            retracted(id, nick, o->owner);
            // Once out of that room, his offer alone kept his row on its screens: his going
            // takes it away there too.
            if (auto open = m_open.find(id); open != m_open.end() && !inRoomOf(nick, id))
                m_rooms.at(open->second).leftWhy[nick] = reason;
        }
        removeOffer(id, nick);
    }
    // Without its proposer nobody could start or cancel the room: it closes.
    RoomKey key = 0;
    if (roomFor(visit.nickname, &key)) drop(key, visit.nickname, reason.c_str(), true);
    visit.playing = false;
    m_asker = asker;
    m_replies = replies;
    return rows;
}

void ServiceRooms::askedBy(const RegistryVisit* by, std::vector<RegPacket>* replies,
                           const std::function<void()>& work) {
    const RegistryVisit* asker = m_asker;
    std::vector<RegPacket>* answers = m_replies;
    m_asker = by;
    m_replies = replies;
    work();
    m_asker = asker;
    m_replies = answers;
}

void ServiceRooms::proposalGone(int32_t id, const RegistryVisit* by,
                                std::vector<RegPacket>* replies) {
    askedBy(by, replies, [this, id] {
        // As the proposer's withdrawal tells them, before the room closes: a room screen is
        // still there to show it. Then as its cancel closes it.
        withdrawOffers(id);
        if (auto open = m_open.find(id); open != m_open.end()) close(open->second);
    });
}

void ServiceRooms::withdrawOffers(int32_t id) {
    for (const std::string& nick : offerersOf(id)) {
        if (findOffer(id, nick)) tell(visitOf(nick), idPacket(Rwithdrawn, id));
        removeOffer(id, nick);
    }
    changedProposal(id);
}

void ServiceRooms::proposalWithdrawn(int32_t id, const RegistryVisit* by,
                                     std::vector<RegPacket>* replies) {
    askedBy(by, replies, [this, id] {
        withdrawOffers(id);
        auto open = m_open.find(id);
        if (open == m_open.end()) return;
        const RoomKey key = open->second;
        Room& room = m_rooms.at(key);
        if (std::none_of(room.members.begin(), room.members.end(),
                         [&room](const Member& m) { return m.nick == room.owner; }))
            return close(key);
        // Kept for his cancel, and no longer the room of the id.
        room.withdrawn = true;
        m_open.erase(open);
        changed(key);
    });
}

int32_t ServiceRooms::roomOf(const std::string& nickname) const {
    const Room* room = roomFor(nickname);
    return room ? room->proposal : 0;
}

bool ServiceRooms::inRoomOf(const std::string& nickname, int32_t proposal) const {
    const Room* room = roomNumbered(proposal);
    return room && std::any_of(room->members.begin(), room->members.end(),
                               [&nickname](const Member& m) { return m.nick == nickname; });
}

int32_t ServiceRooms::matchOf(int32_t id) const {
    const Room* room = roomNumbered(id, true);
    return room ? room->match : 0;
}

std::string ServiceRooms::param(int32_t id, const std::string& name) const {
    const Room* room = roomNumbered(id, true);
    if (!room) return "";
    auto p = room->params.find(name);
    return p == room->params.end() ? "" : p->second;
}

namespace {
user userRow(int32_t id, const std::string& nick, char status = 0) {
    user u;
    std::memset(&u, 0, sizeof u);
    u.id = id;
    copyText(u.nickname, sizeof u.nickname, nick);
    u.online = 'Y';
    u.status = status;
    return u;
}
} // namespace

std::vector<user> ServiceRooms::people(int32_t id, bool selectedOnly,
                                       const std::string& viewer) const {
    std::vector<user> out;
    const Room* room = viewer.empty() ? nullptr : roomFor(viewer);
    if (!room || room->proposal != id) room = roomNumbered(id);
    if (!room) return out;
    for (const Member& m : room->members)
        if (!selectedOnly || m.selected)
            out.push_back(userRow(m.id, m.nick, room->withdrawn ? 'L' : statusOf(id, m.nick)));
    return out;
}

std::vector<user> ServiceRooms::playing() const {
    std::vector<user> out;
    for (const auto& [key, room] : m_rooms)
        for (const Member& m : room.members)
            if (room.match != 0 && m.played && !m.back) out.push_back(userRow(m.id, m.nick));
    return out;
}
