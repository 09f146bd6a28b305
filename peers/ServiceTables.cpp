// The tables' rows: their keys, the references between them and what a removal or a rename
// does along them, and the seeding of --tables. The database requests are in
// ServiceTablesRequests.cpp, the browsers in ServiceTablesSearch.cpp; the field helpers the
// three share in TableFields.h.
#include "peers/ServiceTables.h"
#include "peers/TableFields.h"
#include "peers/fixture.h"

#include "base/text.h"
#include "peers/ServiceRegistry.h"
#include "service/Browser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

const char* const tablesUnknownType = "Unknown object type";
const char* const tablesNotKeptHere = "Record type not kept here";
const char* const tablesBadRecord = "Record does not unpack";
const char* const tablesNotFound = "Record not found";
const char* const tablesNoOfferToWithdraw = "You have no offer to withdraw in this room";
const char* const tablesDuplicate = "Record already exists";
const char* const tablesNoKey = "Record names no row: its id is 0";
const char* const tablesReadOnly = "Records of this type cannot be changed";
const char* const tablesNotYours = "Only its creator may change or delete it";
const char* const tablesCreatorFixed = "Its creator cannot be changed";
const char* const tablesNotSignedOn = "Not signed on";
const char* const tablesNotInYourName = "A new record must name the player signed on as its own";
const char* const tablesTooManyRows = "Too many records of yours: delete some first";
const char* const tablesServiceOnly = "Only the service may do that to records of this type";
const char* const tablesStandings = "Standings are kept by the service";
const char* const tablesNotOwnersOwner = "Only the owner of what it belongs to may do that";
const char* const tablesNotTheirs =
    "Only its own player or the owner of what it belongs to may do that";
const char* const tablesClubGone = "This club no longer exists";
const char* const tablesCompetitionGone = "This competition no longer exists";
const char* const tablesProposalGone = "This proposal no longer exists";
const char* const tablesMadeWithdrawn = "A new proposal cannot be withdrawn";
const char* const tablesUnknownTable = "No such table";
const char* const tablesBadFilter = "Filter not understood";
const char* const tablesBadFid = "File id out of range";
const char* const tablesFidNotOpen = "File id not open";
const char* const tablesOpenFull = "Too many rows in open lists: close one first";
const char* const tablesBadOffset = "Offset is not at a record of the table";
const char* const tablesBadCount = "Count too small for one record";

namespace {

// The fields that name a row when its id is 0, by type code; empty: the id alone. The user
// and player rows are the registry's players, named by nickname.
struct KeyRow {
    uint8_t code;
    const char* fields; // comma-separated field names
};
constexpr KeyRow kKeys[] = {
    {RECORD_user, "nickname"},
    {RECORD_echo, ""},
    {RECORD_logevent, ""},
    {RECORD_player, "nickname"},
    {RECORD_callback, "player"},
    {RECORD_rgame, "name"},
    {RECORD_gameplayer, "player,game"},
    {RECORD_club, "name"},
    {RECORD_clubmember, "club,player"},
    {RECORD_ladder, "name"},
    {RECORD_laentrant, "ladder,player"},
    {RECORD_league, "name"},
    {RECORD_leentrant, "league,player"},
    {RECORD_knockout, "name"},
    {RECORD_knentrant, "knockout,player"},
    {RECORD_kndraw, "knockout,round,match"},
    {RECORD_proposal, ""},
    {RECORD_parameter, "proposal,name"},
    {RECORD_offer, "proposal,player"},
    {RECORD_chat, ""},
    {RECORD_instance, ""},
    {RECORD_instanceplayer, "proposal,player"},
};
static_assert(sizeof kKeys / sizeof kKeys[0] == kRecordTypeCount, "one key row per type");

// Every field that names a row of another table, and what becomes of its row when the row it
// names goes or is renamed. Every removal and every rename walks this table, and every create
// and update looks here for what it must name, so that nothing names what is gone, and the next
// row given that name or id inherits nothing. A game field is the game's name as the client's
// own list has it; the service's game rows are removed and renamed by nobody over the line.
enum class Gone : uint8_t {
    Take,  // the row goes too, and what names it in turn
    Blank, // the row stays, naming nothing there: a ladder whose club is gone is a ladder still
    Keep,  // a log's: it says who it was, and nobody removes logs
};
struct Reference {
    uint8_t table;     // the naming row's table
    const char* field; // its field naming the other row
    uint8_t names;     // the named row's table; RECORD_player: the registry's accounts
    const char* key;   // the named row's field it names it by
    Gone gone;         // what the named row's removal does to the naming row
    bool carried;      // the named row's rename carries it to the new name (ids never change)
    // Why a create, or an update to another value, naming a row that is not there is refused;
    // null where the owners' rule already makes it one that is (the player signed on) or the
    // service alone writes the row.
    const char* const* absent;
    bool optional; // it may name nothing (empty), as a ladder of no club does
};
using G = Gone;
constexpr uint8_t kPlayers = RECORD_player;
constexpr const char* const* kClubGone = &tablesClubGone;
constexpr const char* const* kCompGone = &tablesCompetitionGone;
constexpr const char* const* kPropGone = &tablesProposalGone;
constexpr const char* const* kNoPlayer = &registryUnknownNickname;
constexpr Reference kReferences[] = {
    {RECORD_logevent, "player", kPlayers, "nickname", G::Keep, false, nullptr, false},
    {RECORD_callback, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_gameplayer, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_club, "creator", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_clubmember, "club", RECORD_club, "name", G::Take, true, kClubGone, false},
    {RECORD_clubmember, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_ladder, "creator", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_ladder, "club", RECORD_club, "name", G::Blank, true, kClubGone, true},
    {RECORD_laentrant, "ladder", RECORD_ladder, "name", G::Take, true, kCompGone, false},
    {RECORD_laentrant, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_league, "creator", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_league, "club", RECORD_club, "name", G::Blank, true, kClubGone, true},
    {RECORD_leentrant, "league", RECORD_league, "name", G::Take, true, kCompGone, false},
    {RECORD_leentrant, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_knockout, "creator", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_knockout, "club", RECORD_club, "name", G::Blank, true, kClubGone, true},
    {RECORD_knentrant, "knockout", RECORD_knockout, "name", G::Take, true, kCompGone, false},
    {RECORD_knentrant, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_kndraw, "knockout", RECORD_knockout, "name", G::Take, true, nullptr, false},
    {RECORD_kndraw, "player1", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_kndraw, "player2", kPlayers, "nickname", G::Take, false, nullptr, false},
    // A proposal offers a game with what it names: with one of them gone there is no such game
    // to play, and it goes as its own delete takes it, its room told.
    {RECORD_proposal, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_proposal, "club", RECORD_club, "name", G::Take, true, kClubGone, true},
    {RECORD_proposal, "opponent", kPlayers, "nickname", G::Take, false, kNoPlayer, true},
    {RECORD_proposal, "ladder", RECORD_ladder, "name", G::Take, true, kCompGone, true},
    {RECORD_proposal, "league", RECORD_league, "name", G::Take, true, kCompGone, true},
    {RECORD_proposal, "knockout", RECORD_knockout, "name", G::Take, true, kCompGone, true},
    {RECORD_parameter, "proposal", RECORD_proposal, "id", G::Take, false, kPropGone, false},
    {RECORD_offer, "proposal", RECORD_proposal, "id", G::Take, false, kPropGone, false},
    {RECORD_offer, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
    {RECORD_chat, "proposal", RECORD_proposal, "id", G::Take, false, kPropGone, false},
    {RECORD_chat, "player", kPlayers, "nickname", G::Keep, false, nullptr, false},
    {RECORD_instance, "proposal", RECORD_proposal, "id", G::Take, false, nullptr, false},
    {RECORD_instanceplayer, "proposal", RECORD_proposal, "id", G::Take, false, nullptr, false},
    {RECORD_instanceplayer, "player", kPlayers, "nickname", G::Take, false, nullptr, false},
};

// A removal walks the tables once each in code order, so a row must come after every row it
// names: what a removal takes in one table is known before the tables naming it are walked.
constexpr bool namedFirst() {
    for (const Reference& r : kReferences)
        if (r.names != kPlayers && r.names >= r.table) return false;
    return true;
}
static_assert(namedFirst(), "a table after the tables its rows name");

} // namespace

namespace tablefields {

// The field by which other rows name a row of the table, other than its id; null for none.
const char* nameKeyOf(uint8_t code) {
    for (const Reference& r : kReferences)
        if (r.names == code && std::strcmp(r.key, "id") != 0) return r.key;
    return nullptr;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t at = 0;
    for (;;) {
        size_t next = text.find(sep, at);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return out;
}

const FieldLayout* fieldNamed(uint8_t code, const std::string& name) {
    const RecordLayout& layout = *recordTypes[code].layout;
    for (uint16_t i = 0; i < layout.count; ++i) {
        if (name == layout.fields[i].name) return &layout.fields[i];
    }
    return nullptr;
}

// Every record type starts with its int32 id (echo's mid).
int32_t idOf(const void* record) {
    int32_t id;
    std::memcpy(&id, record, sizeof id);
    return id;
}
void setId(void* record, int32_t id) {
    std::memcpy(record, &id, sizeof id);
}

int64_t numberOf(const FieldLayout& f, const void* record) {
    const auto* at = static_cast<const uint8_t*>(record) + f.offset;
    if (f.type == FieldType::Int32) {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    int16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

bool isEmpty(const FieldLayout& f, const void* record) {
    const auto* at = static_cast<const uint8_t*>(record) + f.offset;
    return f.type == FieldType::Text || f.type == FieldType::Char ? *at == 0
                                                                  : numberOf(f, record) == 0;
}

bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < low || v > high) return false;
    out = v;
    return true;
}

std::string textOf(uint8_t code, const void* record, const char* field) {
    const FieldLayout* f = fieldNamed(code, field);
    const char* at = static_cast<const char*>(record) + f->offset;
    return std::string(at, strnlen(at, f->width));
}

RegPacket refusal(uint8_t cmd, const char* reason) {
    RegPacket reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = Rerror;
    reply.u.error.cmd = cmd;
    copyText(reply.u.error.reason, sizeof reply.u.error.reason, reason);
    return reply;
}

bool kept(uint8_t code) {
    return code != RECORD_user && code != RECORD_player;
}

} // namespace tablefields

using namespace tablefields;

namespace {

bool sameField(const FieldLayout& f, const void* a, const void* b) {
    const auto* x = static_cast<const uint8_t*>(a) + f.offset;
    const auto* y = static_cast<const uint8_t*>(b) + f.offset;
    switch (f.type) {
    case FieldType::Int32:
    case FieldType::Int16:
        return numberOf(f, a) == numberOf(f, b);
    case FieldType::Char:
        return *x == *y;
    case FieldType::Text:
        return strncmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y),
                       f.width) == 0;
    default:
        return false;
    }
}

// Sets a field from its text form: false when the text does not fit the field.
bool setField(const FieldLayout& f, void* record, const std::string& value) {
    auto* at = static_cast<uint8_t*>(record) + f.offset;
    int64_t v = 0;
    switch (f.type) {
    case FieldType::Int32: {
        if (!parseNumber(value, INT32_MIN, INT32_MAX, v)) return false;
        int32_t n = int32_t(v);
        std::memcpy(at, &n, sizeof n);
        return true;
    }
    case FieldType::Int16: {
        if (!parseNumber(value, INT16_MIN, INT16_MAX, v)) return false;
        int16_t n = int16_t(v);
        std::memcpy(at, &n, sizeof n);
        return true;
    }
    case FieldType::Char:
        if (value.size() > 1) return false;
        *at = value.empty() ? 0 : uint8_t(value[0]);
        return true;
    case FieldType::Text:
        if (value.size() >= f.width || value.find('\0') != std::string::npos) return false;
        copyText(reinterpret_cast<char*>(at), f.width, value.c_str());
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- seeding ---------------------------------------------------------------------------------

int ServiceTables::load(const std::string& path) {
    std::string text;
    if (readFixtureFile(path, &text, &m_error) != 0) return -1;
    return loadText(text);
}

int ServiceTables::loadText(const std::string& text) {
    return forEachFixtureRow(text, [this](const std::string& line, int number) {
        if (parseLine(line) == 0) return 0;
        m_error = "tables line " + std::to_string(number) + ": " + m_error;
        return -1;
    });
}

int ServiceTables::parseLine(const std::string& line) {
    size_t space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    const RecordType* type = recordTypeByName(name.c_str());
    if (!type) {
        m_error = "unknown record type " + name;
        return -1;
    }
    if (!kept(type->code)) {
        m_error = name + " rows are the players' fixture";
        return -1;
    }
    Row record(type->size, 0);
    std::string rest = space == std::string::npos ? "" : line.substr(space);
    for (const std::string& part : split(rest, ';')) {
        std::string item = fixtureTrim(part);
        if (item.empty()) continue;
        size_t eq = item.find('=');
        std::string field = fixtureTrim(item.substr(0, eq));
        const FieldLayout* f = fieldNamed(type->code, field);
        if (!f) {
            m_error = "no field " + field + " in " + name;
            return -1;
        }
        if (eq == std::string::npos) {
            m_error = "no value for " + name + "." + field;
            return -1;
        }
        if (!setField(*f, record.data(), fixtureUnescape(fixtureTrim(item.substr(eq + 1))))) {
            m_error = "bad value for " + name + "." + field;
            return -1;
        }
    }
    if (idOf(record.data()) < 0) {
        m_error = "bad value for " + name + "." + recordTypes[type->code].layout->fields[0].name;
        return -1;
    }
    if (add(type->code, record.data()) == 0) {
        m_error = name + " row already there";
        return -1;
    }
    return 0;
}

// ---- rows ------------------------------------------------------------------------------------

int32_t ServiceTables::add(uint8_t code, const void* record) {
    if (code >= kRecordTypeCount || !kept(code) || !record) return 0;
    int32_t id = idOf(record);
    if (id < 0 || (id != 0 && m_ids[code].count(id)) || clashes(code, record, nullptr)) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    Row stored(bytes, bytes + recordTypes[code].size);
    if (id == 0) {
        id = freeId(code);
        setId(stored.data(), id);
    } else if (id > m_nextId[code]) {
        m_nextId[code] = id;
    }
    // A log's newest line takes the place of its oldest.
    if (isLog(code) && m_rows[code].size() >= kLogKept)
        erase(code, m_rows[code].find([](const Row&) { return true; }));
    m_rows[code].push_back(std::move(stored));
    m_ids[code].insert(id);
    return id;
}

int32_t ServiceTables::freeId(uint8_t code) {
    // Past the largest id the count starts again from 1, over the ids still taken: a table
    // never holds anything like 2^31 rows, so a free one comes.
    int32_t& next = m_nextId[code];
    do {
        next = next == INT32_MAX ? 1 : next + 1;
    } while (m_ids[code].count(next));
    return next;
}

namespace {
auto idIs(int32_t id) {
    return [id](const std::vector<uint8_t>& r) { return idOf(r.data()) == id; };
}
} // namespace

const void* ServiceTables::row(uint8_t code, int32_t id) const {
    if (code >= kRecordTypeCount) return nullptr;
    const Row* r = m_rows[code].find(idIs(id));
    return r ? r->data() : nullptr;
}

std::vector<const void*> ServiceTables::rows(uint8_t code) const {
    std::vector<const void*> out;
    if (code >= kRecordTypeCount) return out;
    out.reserve(m_rows[code].size());
    m_rows[code].each([&](const Row& r) { out.push_back(r.data()); });
    return out;
}

int ServiceTables::replace(uint8_t code, const void* record) {
    if (code >= kRecordTypeCount || !kept(code) || !record) return -1;
    Row* r = m_rows[code].find(idIs(idOf(record)));
    if (!r || clashes(code, record, r)) return -1;
    std::memcpy(r->data(), record, r->size());
    return 0;
}

bool ServiceTables::remove(uint8_t code, int32_t id) {
    if (code >= kRecordTypeCount) return false;
    const Row* r = m_rows[code].find(idIs(id));
    if (!r) return false;
    erase(code, r);
    return true;
}

void ServiceTables::erase(uint8_t code, const Row* row) {
    const int32_t id = idOf(row->data());
    m_rows[code].erase(row);
    forget(code, id);
}

bool ServiceTables::removeProposal(int32_t id, const RegistryVisit* by,
                                   std::vector<RegPacket>* replies) {
    if (!m_rows[RECORD_proposal].find(idIs(id))) return false;
    Removal gone;
    gone.ids[RECORD_proposal] = {id};
    removeRows(std::move(gone), by, replies);
    return true;
}

void ServiceTables::forget(uint8_t code, int32_t id) {
    m_ids[code].erase(id);
    if (auto maker = m_maker.find({code, id}); maker != m_maker.end()) {
        if (auto made = m_made.find(maker->second); made != m_made.end()) {
            made->second.erase(maker->first);
            if (made->second.empty()) m_made.erase(made);
        }
        m_maker.erase(maker);
        if (m_countedRow) m_countedRow(code, id, nullptr);
    }
}

namespace {
// True when the record's field names a row gone: the player, or a row of these ids or names.
bool namesGone(const Reference& ref, const void* record, const std::string& player,
               const std::set<int32_t>* ids, const std::set<std::string>* names) {
    const FieldLayout& f = *fieldNamed(ref.table, ref.field);
    if (isEmpty(f, record)) return false;
    if (ref.names == kPlayers) return textOf(ref.table, record, ref.field) == player;
    if (f.type == FieldType::Int32) return ids[ref.names].count(int32_t(numberOf(f, record))) != 0;
    return names[ref.names].count(textOf(ref.table, record, ref.field)) != 0;
}
} // namespace

void ServiceTables::removeRows(Removal gone, const RegistryVisit* by,
                               std::vector<RegPacket>* replies) {
    // The names of the rows gone, by table, for the tables that name them by name.
    std::set<std::string> names[kRecordTypeCount];
    for (uint8_t code = 0; code < kRecordTypeCount; ++code) {
        if (!kept(code)) continue;
        // Its fields that name a row gone: the tables they name have been walked already.
        std::vector<const Reference*> naming;
        for (const Reference& ref : kReferences) {
            if (ref.table != code || ref.gone == Gone::Keep) continue;
            const bool any =
                ref.names == kPlayers ? !gone.player.empty() : !gone.ids[ref.names].empty();
            if (any) naming.push_back(&ref);
        }
        std::set<int32_t>& ids = gone.ids[code];
        if (ids.empty() && naming.empty()) continue;
        const char* nameKey = nameKeyOf(code);
        std::set<int32_t> erased;
        m_rows[code].sweep([&](Row& r) {
            bool goes = ids.count(idOf(r.data())) != 0;
            for (const Reference* ref : naming) {
                if (goes) break;
                if (!namesGone(*ref, r.data(), gone.player, gone.ids, names)) continue;
                if (ref->gone == Gone::Take)
                    goes = true;
                else
                    (void)setField(*fieldNamed(code, ref->field), r.data(), "");
            }
            if (!goes) return false;
            erased.insert(idOf(r.data()));
            if (nameKey) names[code].insert(textOf(code, r.data(), nameKey));
            return true;
        });
        for (int32_t id : erased) forget(code, id);
        ids = std::move(erased);
    }
    // Its room goes through the hook, once nothing names it in the tables.
    if (m_proposalGone)
        for (int32_t id : gone.ids[RECORD_proposal]) m_proposalGone(id, by, replies);
}

const char* ServiceTables::rename(uint8_t code, const std::string& from, const std::string& to) {
    if (from == to || from.empty()) return nullptr;
    // One look through each table that names it: its rows that name the old name, and whether
    // one names the new name already (seeded so), which would join them.
    std::vector<std::pair<const Reference*, Row*>> moved;
    for (const Reference& ref : kReferences) {
        if (ref.names != code || !ref.carried) continue;
        bool taken = false;
        m_rows[ref.table].each([&](Row& r) {
            const std::string named = textOf(ref.table, r.data(), ref.field);
            if (named == from) moved.emplace_back(&ref, &r);
            taken = taken || named == to;
        });
        if (taken) return tablesDuplicate;
    }
    for (const auto& [ref, r] : moved)
        (void)setField(*fieldNamed(ref->table, ref->field), r->data(), to);
    return nullptr;
}

const char* ServiceTables::absentRefusal(uint8_t code, const void* record, const void* was) const {
    for (const Reference& ref : kReferences) {
        if (ref.table != code || !ref.absent) continue;
        const FieldLayout& f = *fieldNamed(code, ref.field);
        if (was && sameField(f, record, was)) continue;
        if (isEmpty(f, record)) {
            if (ref.optional) continue;
            return *ref.absent;
        }
        bool there = false;
        if (ref.names == kPlayers) {
            there = m_players && m_players->find(textOf(code, record, ref.field));
        } else if (f.type == FieldType::Int32) {
            there = row(ref.names, int32_t(numberOf(f, record))) != nullptr;
        } else {
            const std::string named = textOf(code, record, ref.field);
            there = m_rows[ref.names].find([&](const Row& r) {
                return textOf(ref.names, r.data(), ref.key) == named;
            }) != nullptr;
        }
        if (!there) return *ref.absent;
    }
    return nullptr;
}

size_t ServiceTables::looked() const {
    size_t n = 0;
    for (const CountedList<Row>& list : m_rows) n += list.looked();
    return n;
}

size_t ServiceTables::madeBy(const std::string& nickname) const {
    auto made = m_made.find(nickname);
    return made == m_made.end() ? 0 : made->second.size();
}

namespace {
// The key fields of a record. A game's value list (parameter rows of proposal 0) holds
// several values of one name, so there the value is part of the key.
std::vector<std::string> keysOf(uint8_t code, const void* record) {
    if (code == RECORD_parameter && static_cast<const parameter*>(record)->proposal == 0)
        return {"proposal", "name", "value"};
    return split(kKeys[code].fields, ',');
}

bool sameKeys(uint8_t code, const std::vector<std::string>& keys, const void* a, const void* b) {
    for (const std::string& k : keys)
        if (!sameField(*fieldNamed(code, k), a, b)) return false;
    return true;
}

} // namespace

// Another row (not except) with the record's key: a type without key fields never clashes.
bool ServiceTables::clashes(uint8_t code, const void* record, const Row* except) const {
    std::vector<std::string> keys = keysOf(code, record);
    if (keys.empty()) return false;
    return m_rows[code].find([&](const Row& r) {
        return &r != except && sameKeys(code, keys, r.data(), record);
    }) != nullptr;
}

// The row a request's record names: by id when it has one, else by key.
ServiceTables::Row* ServiceTables::locate(uint8_t code, const void* record, bool& keyed) {
    int32_t id = idOf(record);
    std::vector<std::string> keys = keysOf(code, record);
    keyed = id != 0 || !keys.empty();
    if (id != 0) return m_rows[code].find(idIs(id));
    if (keys.empty()) return nullptr;
    return m_rows[code].find([&](const Row& r) { return sameKeys(code, keys, r.data(), record); });
}

std::vector<user> ServiceTables::users() const {
    return m_players ? m_players->users() : std::vector<user>{};
}

void ServiceTables::setUserView(const std::string& path, UserView view) {
    m_userViews[path] = std::move(view);
}
