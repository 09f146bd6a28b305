#include "peers/ServiceRegistry.h"
#include "base/text.h"
#include "peers/TableFields.h"
#include "peers/fixture.h"
#include "platform/clock.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

const char* const registryUnknownNickname = "Nickname not registered";
const char* const registryNicknameTaken = "Nickname already in use";
const char* const registryNicknameEmpty = "Nickname must have 1 or more characters";
const char* const registryBadPassword = "Unable to Login";
const char* const registrySignedOnElsewhere = "already signed on elsewhere";
const char* const registryNotYourAccount = "Only its own player may change an account";
const char* const registrySignedOnHere = "Already signed on over this connection";
const char* const registryTooManyRegistered = "Too many players registered over this connection";
const char* const registryTooManyFromAddress =
    "Too many new players from your address this hour: please try again later";
const char* const registryNoMoreAccounts =
    "The service has all the players it can take: no new player can register now";

namespace {
std::string field(const char* text, size_t width) {
    return std::string(text, strnlen(text, width));
}
} // namespace

ServiceRegistry::ServiceRegistry() {
    m_rooms.setProposalOwner([this](int32_t id) {
        const proposal* p = m_tables.row<proposal>(id);
        return p ? field(p->player, sizeof p->player) : std::string();
    });
    m_rooms.setGameKind([this](int32_t id) {
        const proposal* p = m_tables.row<proposal>(id);
        return p ? p->vornakelcompliant : '\0';
    });
    m_rooms.setPlayerCount([this](int32_t id) {
        const proposal* p = m_tables.row<proposal>(id);
        return p ? int(p->number) : 0;
    });
    // A player's offers in the rooms and his rows count against one bound; a proposal's
    // removal takes its room with it.
    m_rooms.setRowCount([this](const std::string& nick) { return m_tables.madeBy(nick); });
    m_tables.setAlsoCounted([this](const std::string& nick) { return m_rooms.offersOf(nick); });
    m_tables.setCountedRow([this](uint8_t code, int32_t id, const void* row) {
        if (code == RECORD_offer) m_rooms.offerRow(id, static_cast<const offer*>(row));
    });
    m_tables.setProposalGone(
        [this](int32_t id, const RegistryVisit* by, std::vector<RegPacket>* replies) {
            m_rooms.proposalGone(id, by, replies);
        });
    // The user-row tables of rooms: "room" and "selected" name a room after their path, or
    // mean the asking player's own room; "playing" is everyone in a game now.
    auto roomNamed = [this](const std::string& name, const RegistryVisit& visit) {
        if (name.empty()) return m_rooms.roomOf(visit.nickname);
        char* end = nullptr;
        long id = std::strtol(name.c_str(), &end, 10);
        return *end == '\0' && id > 0 && id <= INT32_MAX ? int32_t(id) : 0;
    };
    m_tables.setUserView("room", [this, roomNamed](const std::string& name, const std::string&,
                                                   const RegistryVisit& visit) {
        return m_rooms.people(roomNamed(name, visit), false, visit.nickname);
    });
    m_tables.setUserView("selected", [this, roomNamed](const std::string& name, const std::string&,
                                                       const RegistryVisit& visit) {
        return m_rooms.people(roomNamed(name, visit), true, visit.nickname);
    });
    m_tables.setUserView("playing", [this](const std::string&, const std::string&,
                                           const RegistryVisit&) { return m_rooms.playing(); });
}

int ServiceRegistry::load(const std::string& path) {
    std::string text;
    if (readFixtureFile(path, &text, &m_error) != 0) return -1;
    return loadText(text);
}

int ServiceRegistry::loadText(const std::string& text) {
    return forEachFixtureRow(text, [this](const std::string& line, int number) {
        std::vector<std::string> parts;
        std::stringstream fields(line);
        std::string part;
        while (std::getline(fields, part, ',')) parts.push_back(fixtureTrim(part));
        auto bad = [&] {
            m_error = "fixture line " + std::to_string(number) + ": " + line;
            return -1;
        };
        bool online = false;
        std::string cv, callback;
        for (size_t i = 2; i < parts.size(); ++i) {
            const std::string& p = parts[i];
            if (p == "online" && !online) {
                online = true;
            } else if (p.rfind("cv=", 0) == 0 &&
                       fixtureUnescape(p.substr(3)).size() < sizeof(player::cv)) {
                cv = fixtureUnescape(p.substr(3));
            } else if (p.rfind("callback=", 0) == 0 &&
                       fixtureUnescape(p.substr(9)).size() < sizeof(player::callbacknumber)) {
                callback = fixtureUnescape(p.substr(9));
            } else {
                return bad();
            }
        }
        if (parts.size() < 2 || parts[0].empty() || parts[0].size() > 20 || parts[1].size() > 8)
            return bad();
        const int32_t id = addPlayer(parts[0], parts[1], online);
        if (id == 0) return bad();
        player& record = entry(parts[0])->record;
        copyText(record.cv, sizeof record.cv, cv);
        copyText(record.callbacknumber, sizeof record.callbacknumber, callback);
        return 0;
    });
}

int32_t ServiceRegistry::addPlayer(const std::string& nickname, const std::string& password,
                                   bool online) {
    Entry e;
    std::memset(&e.record, 0, sizeof e.record);
    copyText(e.record.nickname, sizeof e.record.nickname, nickname);
    // Named as its record holds the nickname.
    const std::string named = field(e.record.nickname, sizeof e.record.nickname);
    if (entry(named)) return 0;
    e.record.id = m_nextId++;
    copyText(e.record.password, sizeof e.record.password, password);
    e.record.sendmarketing = 'N';
    e.online = online;
    m_nicknames.put(named, e.record.id);
    m_players.put(e.record.id, e);
    return e.record.id;
}

ServiceRegistry::Entry* ServiceRegistry::entry(const std::string& nickname) {
    const int32_t* id = m_nicknames.find(nickname);
    return id ? m_players.find(*id) : nullptr;
}

const ServiceRegistry::Entry* ServiceRegistry::entry(const std::string& nickname) const {
    const int32_t* id = m_nicknames.find(nickname);
    return id ? m_players.find(*id) : nullptr;
}

const player* ServiceRegistry::find(const std::string& nickname) const {
    const Entry* e = entry(nickname);
    return e ? &e->record : nullptr;
}

bool ServiceRegistry::online(const std::string& nickname) const {
    const Entry* e = entry(nickname);
    return e && e->online;
}

RegPacket ServiceRegistry::refuse(uint8_t cmd, const char* reason) {
    return tablefields::refusal(cmd, reason);
}

RegPacket ServiceRegistry::refuseMalformed(const uint8_t* bytes, int32_t length) {
    // A sign-on carries the account's fields in the record's own line form.
    if (bytes[0] == Parrive)
        return refuse(Parrive,
                      ServiceTables::unpackRefusal(RECORD_player, bytes + 1, length - 1).c_str());
    return refuse(bytes[0],
                  reg_kind_name(bytes[0]) ? "Request does not unpack" : "Request not supported");
}

RegPacket ServiceRegistry::objectReply(uint8_t kind, const player& record) {
    RegPacket reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = kind;
    int32_t length = player_pack(&record, m_scratch);
    m_replyData.emplace_back(m_scratch, m_scratch + length);
    copyText(reply.u.obj.object, sizeof reply.u.obj.object, "player");
    reply.u.obj.size = length;
    reply.u.obj.data = m_replyData.back().data();
    return reply;
}

// Each request to the phase that answers it: the player table's finds and registrations, the
// other tables, the sign-on and the leave, and the rooms.
std::vector<RegPacket> ServiceRegistry::handle(const RegPacket& request, RegistryVisit& visit) {
    // Replies of earlier calls have been sent by now; their bytes can go.
    m_replyData.clear();
    m_replyData.reserve(4);
    std::vector<RegPacket> replies;
    // What changed in his room before he asked he hears before the answers, as he would had
    // his line taken it already; but nothing more of a room he leaves.
    if (request.kind != Plockout && request.kind != Pcancel) m_rooms.catchUp(visit, &replies);
    switch (request.kind) {
    case Pfind:
    case Pcreate:
        if (ServiceTables::takes(request)) {
            replies = m_tables.handle(request, visit);
        } else {
            replies.push_back(playerRequest(request, visit));
        }
        break;
    case Pupdate:
    case Pdelete:
        if (ServiceTables::takes(request)) {
            replies = m_tables.handle(request, visit);
            if (request.kind == Pupdate) withdrawIfAsked(replies, visit);
        } else {
            replies.push_back(changePlayer(request, visit));
        }
        break;
    case Popen:
    case Pread:
    case Pclose:
        replies = m_tables.handle(request, visit);
        break;
    case Parrive:
        replies.push_back(signOn(request.u.player, visit));
        break;
    case Pleave:
        signOff(request, visit);
        break;
    case Pcancel:
    case Poffer:
    case Pretract:
    case Paccept:
    case Preject:
    case Plockin:
    case Plockout:
    case Pmessage:
    case Psetparam:
    case Pselect:
    case Pdeselect:
    case Pstart:
    case Pplay:
        m_rooms.handle(request, visit, replies);
        break;
    default:
        replies.push_back(refuse(request.kind, "Request not supported"));
        break;
    }
    // What the request changed of the asker's own room he hears with its answers, when nothing
    // else waits for him.
    m_rooms.catchUp(visit, &replies);
    return replies;
}

RegPacket ServiceRegistry::playerRequest(const RegPacket& request, RegistryVisit& visit) {
    player record;
    std::memset(&record, 0, sizeof record);
    if (strncmp(request.u.obj.object, "player", sizeof request.u.obj.object) != 0)
        return refuse(request.kind, tablesNotKeptHere);
    if (!request.u.obj.data ||
        player_unpack(request.u.obj.data, &record, request.u.obj.size) == 0) {
        const std::string why =
            ServiceTables::unpackRefusal(RECORD_player, request.u.obj.data, request.u.obj.size);
        return refuse(request.kind, why.c_str());
    }
    return request.kind == Pfind ? findPlayer(record, visit) : registerPlayer(record, visit);
}

RegPacket ServiceRegistry::findPlayer(const player& asked, RegistryVisit& visit) {
    const Entry* e = entry(field(asked.nickname, sizeof asked.nickname));
    if (!e) {
        // The first half of a sign-on refused: "Nickname not registered".
        if (visit.playerId == 0) ++visit.attendedAnswers;
        return refuse(Pfind, registryUnknownNickname);
    }
    if (visit.playerId != 0 && visit.playerId != e->record.id) {
        // Another player looking at this one (his CV) never gets his password.
        player shown = e->record;
        std::memset(shown.password, 0, sizeof shown.password);
        return objectReply(Rfind, shown);
    }
    return objectReply(Rfind, e->record);
}

const char* ServiceRegistry::registrationBound(const RegistryVisit& visit, uint64_t now) {
    if (visit.registered >= kRegistrationsPerLine) return registryTooManyRegistered;
    if (m_registeredOverTheLine >= m_inAll) return registryNoMoreAccounts;
    size_t recent = 0;
    if (auto from = m_registeredFrom.find(visit.addressOf()); from != m_registeredFrom.end()) {
        // A clock set back ends the window rather than stretching it.
        std::deque<uint64_t>& times = from->second;
        while (!times.empty() &&
               (now < times.front() || now - times.front() >= kRegistrationWindowMs))
            times.pop_front();
        recent = times.size();
        if (times.empty()) m_registeredFrom.erase(from);
    }
    return recent >= size_t(std::max(m_perAddress, 0)) ? registryTooManyFromAddress : nullptr;
}

RegPacket ServiceRegistry::registerPlayer(player record, RegistryVisit& visit) {
    const uint64_t now = pc_ticks_ms();
    if (const char* bound = registrationBound(visit, now)) return refuse(Pcreate, bound);
    const std::string nickname = field(record.nickname, sizeof record.nickname);
    if (nickname.empty()) return refuse(Pcreate, registryNicknameEmpty);
    if (entry(nickname)) return refuse(Pcreate, registryNicknameTaken);
    ++visit.registered;
    ++visit.attendedAnswers;
    ++m_registeredOverTheLine;
    m_registeredFrom[visit.addressOf()].push_back(now);
    record.id = m_nextId++;
    // The registry's own marks are never the new player's to set.
    record.suspect = 0;
    record.blacklisted = 0;
    m_nicknames.put(nickname, record.id);
    m_players.put(record.id, Entry{record, false, nullptr});
    return objectReply(Rcreate, record);
}

RegPacket ServiceRegistry::signOn(const player& asked, RegistryVisit& visit) {
    // A line is one player for its whole visit: another sign-on would leave the first player
    // signed on for everyone else, with nobody there.
    if (visit.playerId != 0) return refuse(Parrive, registrySignedOnHere);
    Entry* e = entry(field(asked.nickname, sizeof asked.nickname));
    if (!e || e->record.id != asked.id ||
        strncmp(e->record.password, asked.password, sizeof e->record.password) != 0) {
        ++visit.attendedAnswers;
        return refuse(Parrive, registryBadPassword);
    }
    // A visit whose line dropped without a leave does not keep the player signed on.
    if (e->online && e->by && e->by->gone && e->by->gone()) e->online = false;
    if (e->online) {
        ++visit.attendedAnswers;
        return refuse(Parrive, registrySignedOnElsewhere);
    }
    e->online = true;
    e->by = &visit;
    if (std::find(m_visits.begin(), m_visits.end(), &visit) == m_visits.end())
        m_visits.push_back(&visit);
    visit.playerId = e->record.id;
    visit.nickname = field(e->record.nickname, sizeof e->record.nickname);
    visit.leftBehind = e->leftBehind;
    RegPacket reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = Rarrived;
    reply.u.arrive.id = e->record.id;
    reply.u.arrive.status = 0;
    std::memcpy(reply.u.arrive.nick, e->record.nickname, sizeof reply.u.arrive.nick);
    return reply;
}

void ServiceRegistry::signOff(const RegPacket& request, RegistryVisit& visit) {
    if (visit.leaves.size() >= RegistryVisit::kLeavesKept) visit.leaves.erase(visit.leaves.begin());
    visit.leaves.push_back(field(request.u.leave.reason, sizeof request.u.leave.reason));
    if (visit.playerId != 0) visit.whyLoggedOff = "its player signed off";
    endVisit(visit, visit.leaves.back());
}

void ServiceRegistry::withdrawIfAsked(std::vector<RegPacket>& replies, const RegistryVisit& visit) {
    if (replies.size() != 1 || replies[0].kind != Rupdate) return;
    const RegPacket& done = replies[0];
    proposal p;
    if (strncmp(done.u.obj.object, "proposal", sizeof done.u.obj.object) != 0 || !done.u.obj.data ||
        proposal_unpack(done.u.obj.data, &p, done.u.obj.size) == 0 || p.status != 'W')
        return;
    m_rooms.proposalWithdrawn(p.id, &visit, &replies);
    (void)m_tables.removeProposal(p.id, &visit, &replies);
}

// An account is changed or removed only by the player signed on with it.
RegPacket ServiceRegistry::changePlayer(const RegPacket& request, RegistryVisit& visit) {
    player record;
    std::memset(&record, 0, sizeof record);
    if (!request.u.obj.data || player_unpack(request.u.obj.data, &record, request.u.obj.size) == 0)
        return refuse(request.kind, ServiceTables::unpackRefusal(RECORD_player, request.u.obj.data,
                                                                 request.u.obj.size)
                                        .c_str());
    Entry* e = entry(field(record.nickname, sizeof record.nickname));
    if (!e) return refuse(request.kind, registryUnknownNickname);
    if (visit.playerId == 0 || visit.playerId != e->record.id)
        return refuse(request.kind, registryNotYourAccount);
    if (request.kind == Pupdate) {
        // The player changes his details; the registry's marks on him stay as they were.
        record.id = e->record.id;
        record.suspect = e->record.suspect;
        record.blacklisted = e->record.blacklisted;
        e->record = record;
        return objectReply(Rupdate, e->record);
    }
    player gone = e->record;
    (void)m_nicknames.erase(field(gone.nickname, sizeof gone.nickname));
    (void)m_players.erase(gone.id);
    // The line is nobody now: a nickname registered again is its new owner's alone.
    visit.whyLoggedOff = "its player deleted his account";
    endVisit(visit, "Account deleted");
    // And so are the rows: none of his is left under the nickname, nor counted against it.
    m_tables.removePlayer(field(gone.nickname, sizeof gone.nickname));
    return objectReply(Rdelete, gone);
}

user ServiceRegistry::userOf(const Entry& e) {
    user u;
    std::memset(&u, 0, sizeof u);
    u.id = e.record.id;
    std::memcpy(u.nickname, e.record.nickname, sizeof u.nickname);
    u.nickname[sizeof u.nickname - 1] = '\0';
    // A visit whose line dropped without a leave does not keep the player signed on.
    bool on = e.online && !(e.by && e.by->gone && e.by->gone());
    u.online = on ? 'Y' : 'N';
    return u;
}

std::vector<user> ServiceRegistry::users() const {
    std::vector<user> out;
    out.reserve(m_players.size());
    // Ids are given in turn, so their order is the order the players were added in.
    m_players.each([&out](int32_t, const Entry& e) { out.push_back(userOf(e)); });
    return out;
}

bool ServiceRegistry::userRow(int32_t id, const std::string& nickname, user& out) const {
    const Entry* e = id != 0 ? m_players.find(id) : entry(nickname);
    if (!e) return false;
    out = userOf(*e);
    return true;
}

void ServiceRegistry::endVisit(RegistryVisit& visit, const std::string& reason) {
    m_tables.endVisit(visit);
    if (visit.playerId == 0) return;
    // A withdrawn offer's row goes with it, as his own withdrawal deletes it: a room's list
    // would show it standing.
    for (int32_t row : m_rooms.leave(visit, reason)) (void)m_tables.remove(RECORD_offer, row);
    std::erase(m_visits, &visit);
    // What his requests queued for others and they have not taken goes with his visit: a flood
    // must not outlive its sender. What outlives it stays, counted against his player, whose
    // later visits count it against their own bound until it has gone on.
    for (RegistryVisit* other : m_visits)
        other->outbox.dropFrom(visit.queuedForOthers,
                               visit.leftBehind ? visit.leftBehind : other->queuedByService);
    visit.leftBehind.reset();
    // Ids are the registry's own, one a player.
    if (Entry* e = m_players.find(visit.playerId); e && e->by == &visit) {
        e->online = false;
        e->by = nullptr;
    }
    visit.playerId = 0;
    // Nor does the line play as him: the nickname may be another's before long.
    visit.nickname.clear();
}

namespace {
std::string nickOf(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}
// The proposal and player an offer's notice is about. The packet's fields are packed: the id
// is read by value, never bound by reference.
std::pair<int32_t, std::string> offerOf(const RegPacket& p) {
    const int32_t pid = p.u.choice.pid;
    return {pid, nickOf(p.u.choice.nick, sizeof p.u.choice.nick)};
}
// What a queued notice begins that a later one may end, or ends of what began before it.
enum class Subject : uint8_t { None, Offer, Room };

// What each queued notice is to the others waiting for the same reader, a row a kind:
//   begins     an offer of his;
//   ends       what it ends or answers of what began before it (a room: all of it);
//   takesBack  it takes back the beginning it ends while that waits still, as the newest
//              notice of its offer and unanswered, and is not queued itself;
//   answers    it answers the offer it names: a later retraction no longer takes that back;
//   outlives   it stays when its sender's visit ends, with the beginning waiting before it that
//              it ends: it ends something its reader has been sent or asked for himself.
// And as it was told (Told): a player's own selection ends no offer; an offer made again
// answers what was told of it before; a decision about the reader outlives its sender,
// whatever its kind. What is the state of a room is not queued (Outbox::mark).
struct Rule {
    uint8_t kind;
    Subject begins, ends;
    bool takesBack, answers, outlives;
};
// clang-format off
constexpr Rule kRules[] = {
    // kind        begins          ends            takes back  answers  outlives
    {Roffer,       Subject::Offer, Subject::None,  false,      false,   false},
    {Rretraction,  Subject::None,  Subject::Offer, true,       false,   true},
    {Raccept,      Subject::None,  Subject::Offer, false,      true,    true},
    {Rreject,      Subject::None,  Subject::Offer, false,      true,    true},
    {Lselect,      Subject::None,  Subject::Offer, false,      true,    false},
    {Ldeselect,    Subject::None,  Subject::Offer, false,      true,    false},
    {Rwithdrawn,   Subject::None,  Subject::None,  false,      false,   true},
    {Lcancel,      Subject::None,  Subject::Room,  false,      false,   true},
    {Rlockout,     Subject::None,  Subject::Room,  false,      false,   true},
};
// clang-format on

Rule ruleOf(uint8_t kind, Told told) {
    Rule rule{kind, Subject::None, Subject::None, false, false, false};
    for (const Rule& r : kRules)
        if (r.kind == kind) rule = r;
    switch (told) {
    case Told::HisDeed:
        rule.answers = false;
        if (kind == Lselect || kind == Ldeselect) rule.ends = Subject::None;
        break;
    case Told::Standing:
        rule.answers = true;
        break;
    case Told::Decision:
        rule.outlives = true;
        break;
    case Told::News:
        break;
    }
    return rule;
}

std::pair<uint64_t, uintptr_t> roomKey(const Notice& n) {
    return {n.room, reinterpret_cast<uintptr_t>(&n)};
}
} // namespace

bool Outbox::takesBack(const RegPacket& p) {
    if (ruleOf(p.kind, Told::News).ends != Subject::Offer) return false;
    auto began = m_offers.find(offerOf(p));
    if (began == m_offers.end()) return false;
    const List::iterator offer = began->second;
    m_offers.erase(began);
    (void)remove(offer);
    return true;
}

void Outbox::forgetEnded(const RegPacket& p, Told told) {
    // Told after the offer, its retraction must be told after them both.
    if (ruleOf(p.kind, told).answers) m_offers.erase(offerOf(p));
}

void Outbox::add(const RegPacket& p, std::shared_ptr<size_t> from, uint64_t room, Told told) {
    if (ruleOf(p.kind, told).takesBack && takesBack(p)) return;
    forgetEnded(p, told);
    markBefore(from);
    m_notices.emplace_back(p, std::move(from), room);
    m_notices.back().told = told;
    index(std::prev(m_notices.end()));
}

void Outbox::markBefore(const std::shared_ptr<size_t>& from) {
    if (m_changed == 0) return;
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    m_notices.emplace_back(p, from, std::exchange(m_changed, 0));
    m_notices.back().mark = true;
    index(std::prev(m_notices.end()));
}

void Outbox::tellFirst(const std::vector<RegPacket>& notices, const std::shared_ptr<size_t>& from) {
    for (auto p = notices.rbegin(); p != notices.rend(); ++p) m_notices.emplace_front(*p, from);
}

void Outbox::settle(uint64_t room, const std::vector<RegPacket>& notices,
                    const std::shared_ptr<size_t>& from) {
    List::iterator at = m_notices.end();
    for (auto it = m_notices.begin(); it != m_notices.end();) {
        if (!it->mark || it->room != room) {
            ++it;
        } else if (at == m_notices.end()) {
            at = it++;
        } else {
            it = remove(it);
        }
    }
    if (m_changed == room) m_changed = 0;
    for (const RegPacket& p : notices) index(m_notices.insert(at, Notice(p, from, room)));
    if (at != m_notices.end()) (void)remove(at);
}

void Outbox::answer(const RegPacket& p, std::vector<uint8_t> bytes, std::shared_ptr<size_t> from) {
    forgetEnded(p, Told::News);
    markBefore(from);
    RegPacket kept = p;
    if (p.kind == Rread) {
        kept.u.io.data = nullptr;
    } else if (p.kind >= Rcreate && p.kind <= Rdelete) {
        kept.u.obj.data = nullptr;
    }
    m_notices.emplace_back(kept, std::move(from), 0, std::move(bytes));
}

void Outbox::answerPlay(std::shared_ptr<size_t> from) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = Pplay;
    markBefore(from);
    m_notices.emplace_back(p, std::move(from));
    m_notices.back().play = true;
}

void Outbox::index(List::iterator it) {
    if (it->room != 0) m_ofRoom[roomKey(*it)] = it;
    const Rule rule = ruleOf(it->packet.kind, it->told);
    // A new standing of an offer is no new offer: its retraction does not take it back.
    if (!it->mark && rule.begins == Subject::Offer && !rule.answers)
        m_offers[offerOf(it->packet)] = it;
}

Outbox::List::iterator Outbox::remove(List::iterator it) {
    if (it->room != 0) m_ofRoom.erase(roomKey(*it));
    if (!it->mark && it->packet.kind == Roffer) {
        auto at = m_offers.find(offerOf(it->packet));
        if (at != m_offers.end() && at->second == it) m_offers.erase(at);
    }
    return m_notices.erase(it);
}

void Outbox::pop() {
    if (!m_notices.empty()) (void)remove(m_notices.begin());
}

void Outbox::leaveRoom(uint64_t room) {
    if (m_changed == room) m_changed = 0;
    for (auto at = m_ofRoom.lower_bound({room, 0});
         at != m_ofRoom.end() && at->first.first == room;)
        (void)remove((at++)->second);
}

void Outbox::dropFrom(const std::shared_ptr<size_t>& sender, const std::shared_ptr<size_t>& heir) {
    // From the newest back: what stays keeps what it ends that still waits before it, so that
    // the client never hears an end of what it never heard begin.
    std::set<OfferKey> offers;
    for (auto next = m_notices.end(); next != m_notices.begin();) {
        const List::iterator it = std::prev(next);
        const Rule rule = ruleOf(it->packet.kind, it->told);
        const bool ended =
            !it->mark && rule.begins == Subject::Offer && offers.erase(offerOf(it->packet)) != 0;
        if (it->mark && it->from(sender)) {
            // It stays before what follows it, counted as that; at the end it is the room to
            // be told there.
            const List::iterator after = std::next(it);
            if (after == m_notices.end()) {
                if (m_changed == 0) m_changed = it->room;
                next = remove(it);
            } else {
                it->countAs(*after);
                next = it;
            }
            continue;
        }
        if (it->from(sender)) {
            if (!rule.outlives && !ended) {
                next = remove(it);
                continue;
            }
            it->countAgainst(heir);
        }
        if (!it->mark && rule.ends == Subject::Offer) offers.insert(offerOf(it->packet));
        next = it;
    }
}

void Outbox::clear() {
    m_changed = 0;
    m_offers.clear();
    m_ofRoom.clear();
    m_notices.clear();
}

const Notice* ServiceRegistry::next(RegistryVisit& visit) {
    m_rooms.catchUp(visit);
    return visit.outbox.front();
}
