// The tables' database requests: who may create, find, update and delete each type's rows, and
// the phases of one request, from its record unpacked to its answer.
#include "peers/ServiceTables.h"
#include "peers/TableFields.h"

#include "base/text.h"
#include "peers/ServiceRegistry.h"

#include <cctype>
#include <cstring>

using namespace tablefields;

namespace {

// Who may do a database request to a row.
enum class Who : uint8_t {
    Service,     // nobody over the line: the rows are the service's own
    Anyone,      // any player signed on
    Own,         // the player the row's `own` field names
    Parent,      // the owner of the row it belongs to
    OwnOrParent, // either
};

// The owners of each type's rows, a row per type in code order. Rows the client never writes
// (draws, games, played matches) are the service's; so are the standings of entrants, which
// a player joining or leaving never carries.
struct OwnerRow {
    uint8_t code;
    Who create, update, remove;
    const char* own;       // the field naming the player a row is for, "" none
    const char* parent;    // the field naming the row it belongs to, "" none
    uint8_t parentCode;    // that row's type (by id for an int32 field, else by name)
    const char* kept;      // fields the service fills, which an update never changes
    bool partial;          // an update keeps each field it leaves empty
    const char* standings; // fields a create must leave 0
};
using W = Who;
constexpr OwnerRow kOwners[] = {
    {RECORD_user, W::Service, W::Service, W::Service, "", "", 0, "", false, ""},
    {RECORD_echo, W::Anyone, W::Anyone, W::Anyone, "", "", 0, "", false, ""},
    {RECORD_logevent, W::Own, W::Service, W::Service, "player", "", 0, "", false, ""},
    {RECORD_player, W::Service, W::Service, W::Service, "", "", 0, "", false, ""},
    {RECORD_callback, W::Own, W::Own, W::Own, "player", "", 0, "", false, ""},
    {RECORD_rgame, W::Service, W::Service, W::Service, "", "", 0, "", false, ""},
    {RECORD_gameplayer, W::Own, W::Own, W::Own, "player", "", 0, "", false, ""},
    {RECORD_club, W::Own, W::Own, W::Own, "creator", "", 0, "managed", false, ""},
    {RECORD_clubmember, W::Own, W::Service, W::OwnOrParent, "player", "club", RECORD_club, "",
     false, ""},
    {RECORD_ladder, W::Own, W::Own, W::Own, "creator", "", 0, "managed", false, ""},
    {RECORD_laentrant, W::Own, W::Service, W::OwnOrParent, "player", "ladder", RECORD_ladder, "",
     false, "position"},
    {RECORD_league, W::Own, W::Own, W::Own, "creator", "", 0, "managed", false, ""},
    {RECORD_leentrant, W::Own, W::Service, W::OwnOrParent, "player", "league", RECORD_league, "",
     false, "division,gameswon,gameslost,gamesdrawn,points"},
    {RECORD_knockout, W::Own, W::Own, W::Own, "creator", "", 0, "managed", false, ""},
    {RECORD_knentrant, W::Own, W::Service, W::OwnOrParent, "player", "knockout", RECORD_knockout,
     "", false, ""},
    {RECORD_kndraw, W::Service, W::Service, W::Service, "", "", 0, "", false, ""},
    // A challenge names another player as the opponent: only the proposer is its owner.
    {RECORD_proposal, W::Own, W::Own, W::Own, "player", "", 0, "online", true, ""},
    {RECORD_parameter, W::Parent, W::Parent, W::Parent, "", "proposal", RECORD_proposal, "", false,
     ""},
    // The proposer accepts or rejects an offer by updating it; either side may remove it.
    {RECORD_offer, W::Own, W::Parent, W::OwnOrParent, "player", "proposal", RECORD_proposal,
     "online", false, ""},
    {RECORD_chat, W::Own, W::Service, W::Service, "player", "", 0, "", false, ""},
    {RECORD_instance, W::Service, W::Service, W::Service, "", "", 0, "", false, ""},
    {RECORD_instanceplayer, W::Service, W::Service, W::Service, "", "", 0, "", false, ""},
};
static_assert(sizeof kOwners / sizeof kOwners[0] == kRecordTypeCount, "one owner row per type");

constexpr bool ownersInCodeOrder() {
    for (size_t i = 0; i < kRecordTypeCount; ++i)
        if (kOwners[i].code != i) return false;
    return true;
}
static_assert(ownersInCodeOrder(), "owner rows in code order");

} // namespace

namespace tablefields {

// Rows that players make and only the service removes: chat said, events logged.
bool isLog(uint8_t code) {
    return kOwners[code].create != Who::Service && kOwners[code].remove == Who::Service;
}

} // namespace tablefields

namespace {

size_t fieldBytes(const FieldLayout& f) {
    switch (f.type) {
    case FieldType::Int32:
        return 4;
    case FieldType::Int16:
        return 2;
    case FieldType::Char:
        return 1;
    case FieldType::Text:
        return f.width;
    default:
        return 0;
    }
}

void copyField(const FieldLayout& f, void* to, const void* from) {
    std::memcpy(static_cast<uint8_t*>(to) + f.offset, static_cast<const uint8_t*>(from) + f.offset,
                fieldBytes(f));
}

} // namespace

const char* ServiceTables::ownerOf(uint8_t code) {
    if (code >= kRecordTypeCount || !*kOwners[code].own) return nullptr;
    return kOwners[code].own;
}

std::string ServiceTables::unpackRefusal(uint8_t code, const uint8_t* data, int32_t size) {
    if (code >= kRecordTypeCount || !data || size <= 0) return tablesBadRecord;
    const RecordLayout& layout = *recordTypes[code].layout;
    int32_t at = 0;
    for (uint16_t i = 0; i < layout.count; ++i) {
        const FieldLayout& f = layout.fields[i];
        if (f.type != FieldType::Text) {
            at += int32_t(fieldBytes(f));
            continue;
        }
        if (at + 2 > size) break;
        const int32_t length = (data[at] << 8) | data[at + 1];
        if (length > f.width) {
            std::string name = f.name;
            name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
            return name + " must have " + std::to_string(f.width - 1) + " or fewer characters";
        }
        at += 2 + length;
    }
    return tablesBadRecord;
}

const void* ServiceTables::parentOf(uint8_t code, const void* record) const {
    const OwnerRow& o = kOwners[code];
    const FieldLayout* f = fieldNamed(code, o.parent);
    if (!f || isEmpty(*f, record)) return nullptr;
    if (f->type == FieldType::Int32) return row(o.parentCode, int32_t(numberOf(*f, record)));
    const std::string name = textOf(code, record, o.parent);
    for (const void* r : rows(o.parentCode))
        if (textOf(o.parentCode, r, "name") == name) return r;
    return nullptr;
}

const char* ServiceTables::refusalFor(uint8_t kind, uint8_t code, const void* record,
                                      const RegistryVisit& visit) const {
    const OwnerRow& o = kOwners[code];
    const Who who = kind == Pcreate ? o.create : kind == Pupdate ? o.update : o.remove;
    if (who == Who::Service) return tablesServiceOnly;
    if (visit.playerId == 0) return tablesNotSignedOn;
    const bool own = *o.own && textOf(code, record, o.own) == visit.nickname;
    bool parent = false;
    if (who == Who::Parent || who == Who::OwnOrParent) {
        const void* p = parentOf(code, record);
        const char* field = ownerOf(kOwners[code].parentCode);
        parent = p && field && textOf(o.parentCode, p, field) == visit.nickname;
    }
    switch (who) {
    case Who::Anyone:
        return nullptr;
    case Who::Own:
        return own ? nullptr : kind == Pcreate ? tablesNotInYourName : tablesNotYours;
    case Who::Parent:
        return parent ? nullptr : tablesNotOwnersOwner;
    case Who::OwnOrParent:
        return own || parent ? nullptr : tablesNotTheirs;
    default:
        return tablesServiceOnly;
    }
}

ServiceTables::Online ServiceTables::online() const {
    Online out;
    for (const user& u : users()) out[u.nickname] = u.online;
    return out;
}

// Looked up by name, not through every player for every row: a list of many rows costs its
// rows, whoever has registered.
ServiceTables::Row ServiceTables::shown(uint8_t code, const void* record,
                                        const Online& online) const {
    const auto* bytes = static_cast<const uint8_t*>(record);
    Row out(bytes, bytes + recordTypes[code].size);
    if (code != RECORD_proposal && code != RECORD_offer) return out;
    const std::string player = textOf(code, record, "player");
    const size_t at = fieldNamed(code, "online")->offset;
    if (code == RECORD_offer) {
        // An offer's line says whether its player is in the proposal's room ('I') or gone from
        // it ('O'), as the room's people list shows it.
        const int32_t proposal = static_cast<const offer*>(record)->proposal;
        out[at] = m_players && m_players->rooms().inRoomOf(player, proposal) ? 'I' : 'O';
        return out;
    }
    // The registry's word on who is signed on; a player it does not know keeps the row's own.
    auto who = online.find(player);
    if (who != online.end()) out[at] = uint8_t(who->second);
    return out;
}

char ServiceTables::kindOfGame(const std::string& game) const {
    if (game.empty()) return 0;
    for (const rgame* g : rows<rgame>())
        if (textOf(RECORD_rgame, g, "shortname") == game || textOf(RECORD_rgame, g, "name") == game)
            return g->vornakelcompliant;
    return 0;
}

void ServiceTables::fillKind(uint8_t code, void* record, const void* before) const {
    if (code != RECORD_proposal) return;
    auto* p = static_cast<proposal*>(record);
    const std::string game = textOf(code, p, "game");
    char kind = kindOfGame(game);
    // What the client sends is never the service's word on its game: only a row of the
    // service's own (a seeded one) keeps its letter, while its game stays.
    if (!kind && before && textOf(code, before, "game") == game)
        kind = static_cast<const proposal*>(before)->vornakelcompliant;
    p->vornakelcompliant = kind;
}

bool ServiceTables::takes(const RegPacket& request) {
    switch (request.kind) {
    case Popen:
    case Pread:
    case Pclose:
        return true;
    case Pcreate:
    case Pfind:
    case Pupdate:
    case Pdelete:
        return strncmp(request.u.obj.object, "player", sizeof request.u.obj.object) != 0;
    default:
        return false;
    }
}

std::vector<RegPacket> ServiceTables::handle(const RegPacket& request, const RegistryVisit& visit) {
    // Replies of earlier calls have been sent by now; their bytes can go.
    m_replyData.clear();
    switch (request.kind) {
    case Pcreate:
    case Pfind:
    case Pupdate:
    case Pdelete:
        return database(request, visit);
    case Popen:
        return {open(request, visit)};
    case Pread:
        return {read(request, visit)};
    case Pclose:
        return {close(request, visit)};
    default:
        return {refusal(request.kind, "Request not supported")};
    }
}

RegPacket ServiceTables::objectReply(uint8_t kind, uint8_t code, const void* record) {
    RegPacket reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = kind;
    std::vector<uint8_t> line(kRecordLineMax);
    // Only a proposal's online byte needs a look at the players.
    const Row filled = shown(code, record, code == RECORD_proposal ? online() : Online());
    int32_t length = recordTypes[code].pack(filled.data(), line.data());
    line.resize(size_t(length));
    m_replyData.push_back(std::move(line));
    copyText(reply.u.obj.object, sizeof reply.u.obj.object, recordTypes[code].name);
    reply.u.obj.size = length;
    reply.u.obj.data = m_replyData.back().data();
    return reply;
}

// A record request, in its phases: its record unpacked, then the find of a player's user row,
// or the create, or, once the row it names is found and the visit may touch it, its find,
// update or delete.
std::vector<RegPacket> ServiceTables::database(const RegPacket& request,
                                               const RegistryVisit& visit) {
    const uint8_t kind = request.kind;
    char object[sizeof request.u.obj.object];
    copyText(object, sizeof object, request.u.obj.object);
    const RecordType* type = recordTypeByName(object);
    if (!type) return {refusal(kind, tablesUnknownType)};
    if (type->code == RECORD_player) return {refusal(kind, tablesNotKeptHere)};
    Row record(type->size, 0);
    const int32_t size = request.u.obj.size;
    const uint8_t* data = request.u.obj.data;
    if (size <= 0 || !data || type->unpack(data, record.data(), size) <= 0)
        return {refusal(kind, unpackRefusal(type->code, data, size).c_str())};
    const uint8_t code = type->code;

    if (code == RECORD_user) return {findUser(kind, record)};
    if (kind == Pcreate) return {createRow(code, record, visit)};
    bool keyed = false;
    Row* found = locate(code, record.data(), keyed);
    if (!found) {
        // A room's Withdraw deletes the player's own offer first: with none standing he is
        // told so, not that a record is missing.
        if (keyed && kind == Pdelete && code == RECORD_offer &&
            textOf(code, record.data(), "player") == visit.nickname)
            return {refusal(kind, tablesNoOfferToWithdraw)};
        return {refusal(kind, keyed ? tablesNotFound : tablesNoKey)};
    }
    if (kind == Pfind) return {objectReply(Rfind, code, found->data())};
    if (const char* why = refusalFor(kind, code, found->data(), visit)) return {refusal(kind, why)};
    if (kind == Pupdate) return {updateRow(code, record, *found, visit)};
    std::vector<RegPacket> replies{objectReply(Rdelete, code, found->data())};
    Removal gone;
    gone.ids[code] = {idOf(found->data())};
    removeRows(std::move(gone), &visit, &replies);
    return replies;
}

RegPacket ServiceTables::findUser(uint8_t kind, const Row& record) {
    // The user rows are the players seen from outside: they are found, never changed.
    if (kind != Pfind) return refusal(kind, tablesReadOnly);
    const user* wanted = reinterpret_cast<const user*>(record.data());
    user found;
    if (!m_players ||
        !m_players->userRow(wanted->id, textOf(RECORD_user, wanted, "nickname"), found))
        return refusal(kind, tablesNotFound);
    return objectReply(Rfind, RECORD_user, &found);
}

RegPacket ServiceTables::createRow(uint8_t code, Row& record, const RegistryVisit& visit) {
    const OwnerRow& owners = kOwners[code];
    if (const char* why = refusalFor(Pcreate, code, record.data(), visit))
        return refusal(Pcreate, why);
    for (const std::string& name : split(owners.standings, ','))
        if (!isEmpty(*fieldNamed(code, name), record.data()))
            return refusal(Pcreate, tablesStandings);
    // Only a proposal on the board is withdrawn: one made so would be listed, and take offers,
    // with its withdrawal never told.
    if (code == RECORD_proposal && reinterpret_cast<proposal*>(record.data())->status == 'W')
        return refusal(Pcreate, tablesMadeWithdrawn);
    // A member or entrant joins a club or competition that is there, an offer or a chat line
    // names a proposal that is: one removed while the player's screen still showed it takes no
    // one, and leaves nothing for the next row to be given its name or id.
    if (const char* absent = absentRefusal(code, record.data(), nullptr))
        return refusal(Pcreate, absent);
    // An offer is pending until its proposer answers it.
    if (code == RECORD_offer && reinterpret_cast<offer*>(record.data())->status == 0)
        reinterpret_cast<offer*>(record.data())->status = 'P';
    // The id is the service's to give, whatever the request named; the game's kind too.
    setId(record.data(), 0);
    fillKind(code, record.data(), nullptr);
    // A player's second offer on a proposal is told as the offer it is, standing already.
    if (clashes(code, record.data(), nullptr))
        return refusal(Pcreate, code == RECORD_offer ? roomsOfferExists : tablesDuplicate);
    // Only what he may remove counts against him: a log keeps its own last lines.
    const bool counted = !isLog(code);
    const size_t also = m_alsoCounted ? m_alsoCounted(visit.nickname) : 0;
    if (counted && madeBy(visit.nickname) + also >= kRowsPerPlayer)
        return refusal(Pcreate, tablesTooManyRows);
    const int32_t id = add(code, record.data());
    if (counted) {
        m_maker[{code, id}] = visit.nickname;
        m_made[visit.nickname].insert({code, id});
        if (m_countedRow) m_countedRow(code, id, row(code, id));
    }
    return objectReply(Rcreate, code, row(code, id));
}

RegPacket ServiceTables::updateRow(uint8_t code, Row& record, Row& found,
                                   const RegistryVisit& visit) {
    const OwnerRow& owners = kOwners[code];
    const RecordLayout& layout = *recordTypes[code].layout;
    if (*owners.own) {
        const std::string owner = textOf(code, found.data(), owners.own);
        const std::string named = textOf(code, record.data(), owners.own);
        if (!named.empty() && named != owner) return refusal(Pupdate, tablesCreatorFixed);
        copyField(*fieldNamed(code, owners.own), record.data(), found.data());
    }
    for (const std::string& name : split(owners.kept, ','))
        copyField(*fieldNamed(code, name), record.data(), found.data());
    if (owners.partial)
        for (uint16_t i = 1; i < layout.count; ++i)
            if (isEmpty(layout.fields[i], record.data()))
                copyField(layout.fields[i], record.data(), found.data());
    // Moved under another row, it must be one the sender owns as well.
    if (const char* why = refusalFor(Pupdate, code, record.data(), visit))
        return refusal(Pupdate, why);
    // The row keeps its id whatever the request named it by.
    setId(record.data(), idOf(found.data()));
    fillKind(code, record.data(), found.data());
    if (clashes(code, record.data(), &found)) return refusal(Pupdate, tablesDuplicate);
    if (const char* absent = absentRefusal(code, record.data(), found.data()))
        return refusal(Pupdate, absent);
    // A club or competition renamed takes what names it along: left under the old name it
    // would pass to the next one of that name.
    if (const char* key = nameKeyOf(code))
        if (const char* why =
                rename(code, textOf(code, found.data(), key), textOf(code, record.data(), key)))
            return refusal(Pupdate, why);
    found = record;
    if (m_countedRow && m_maker.count({code, idOf(found.data())}))
        m_countedRow(code, idOf(found.data()), found.data());
    return objectReply(Rupdate, code, found.data());
}

void ServiceTables::removePlayer(const std::string& nickname) {
    // The rows that name him, seeded ones too, go or forget him as kReferences says; the rows
    // he made that name nobody (echoes) go by who made them.
    Removal gone;
    gone.player = nickname;
    if (auto made = m_made.find(nickname); made != m_made.end())
        for (const RowKey& key : made->second) gone.ids[key.first].insert(key.second);
    removeRows(std::move(gone));
}
