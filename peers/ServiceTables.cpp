#include "peers/ServiceTables.h"
#include "peers/fixture.h"

#include "base/text.h"
#include "peers/ServiceRegistry.h"
#include "platform/clock.h"
#include "service/Browser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

const char* const tablesUnknownType = "Unknown object type";
const char* const tablesNotKeptHere = "Record type not kept here";
const char* const tablesBadRecord = "Record does not unpack";
const char* const tablesNotFound = "Record not found";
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

// A filter part against one field: empty or "*" takes any value.
bool fieldIs(const FieldLayout& f, const void* record, const std::string& want) {
    if (want.empty() || want == "*") return true;
    const auto* at = static_cast<const uint8_t*>(record) + f.offset;
    int64_t v = 0;
    switch (f.type) {
    case FieldType::Int32:
        return parseNumber(want, INT32_MIN, INT32_MAX, v) && numberOf(f, record) == v;
    case FieldType::Int16:
        return parseNumber(want, INT16_MIN, INT16_MAX, v) && numberOf(f, record) == v;
    case FieldType::Char:
        return want.size() == 1 && *at == uint8_t(want[0]);
    case FieldType::Text:
        return std::string(reinterpret_cast<const char*>(at),
                           strnlen(reinterpret_cast<const char*>(at), f.width)) == want;
    default:
        return false;
    }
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

bool isLog(uint8_t code);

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

// ---- requests --------------------------------------------------------------------------------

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

// Rows that players make and only the service removes: chat said, events logged.
bool isLog(uint8_t code) {
    return kOwners[code].create != Who::Service && kOwners[code].remove == Who::Service;
}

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
    if (!found) return {refusal(kind, keyed ? tablesNotFound : tablesNoKey)};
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
    for (const user& u : users()) {
        bool match = wanted->id != 0
                         ? u.id == wanted->id
                         : strncmp(u.nickname, wanted->nickname, sizeof u.nickname) == 0;
        if (match) return objectReply(Rfind, RECORD_user, &u);
    }
    return refusal(kind, tablesNotFound);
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

// ---- browsers --------------------------------------------------------------------------------

namespace {

constexpr uint8_t kNoEntrant = kRecordTypeCount;

struct FilterRow;

// One browser open being answered: the filter's parts, and the rows chosen so far.
struct Selection {
    const ServiceTables& tables;
    const FilterRow& row;
    const std::string& name; // what followed the table's path
    const std::vector<std::string>& parts;
    std::vector<const void*> chosen;
};

// A filter form the fields cannot say. NotThis leaves the filter to the next form.
enum class Form { NotThis, Chosen, Bad };
using FormFn = Form (*)(Selection&);

// What a record type's table takes for a filter, a row per table. A filter that no form
// takes is matched part by part against `fields`.
struct FilterRow {
    uint8_t code;       // the table's record type
    const char* name;   // what follows the table's path: "" nothing, "#" any name
    const char* where;  // the field that must equal the name ("#" rows) or "field=value"; "" none
    const char* fields; // the filter's parts against these in turn ("" skips one)
    uint8_t entrant = kNoEntrant;    // the entrants' type, for "NICK,Member" and "NICK,NonMember"
    const char* entrantOf = nullptr; // the entrant's field that names the competition
    FormFn form = nullptr;           // the type's own filter forms, tried before the fields
};

Form proposalForms(Selection& s);
Form ladderOrder(Selection& s);
Form drawOrder(Selection& s);

constexpr FilterRow kFilters[] = {
    {RECORD_club, "", "", "name", RECORD_clubmember, "club"},
    {RECORD_ladder, "", "", "name", RECORD_laentrant, "ladder"},
    {RECORD_league, "", "", "name", RECORD_leentrant, "league"},
    {RECORD_knockout, "", "", "name", RECORD_knentrant, "knockout"},
    {RECORD_clubmember, "", "", "club,player"},
    {RECORD_laentrant, "", "", "ladder,player", kNoEntrant, nullptr, ladderOrder},
    {RECORD_leentrant, "", "", "league,division,player"},
    {RECORD_kndraw, "", "", "knockout,round", kNoEntrant, nullptr, drawOrder},
    {RECORD_offer, "", "", "proposal,player"},
    // "registry/offer/12": the offers on proposal 12.
    {RECORD_offer, "#", "proposal", "player"},
    {RECORD_parameter, "", "", "proposal,name"},
    {RECORD_parameter, "proposal", "", "proposal"},
    // "GAME,NAME": the values that a game's parameter may take, kept as rows of proposal 0
    // (a row names no game).
    {RECORD_parameter, "game", "proposal=0", ",name"},
    {RECORD_proposal, "", "", "", kNoEntrant, nullptr, proposalForms},
};

const FilterRow* filterRow(uint8_t code, const std::string& name) {
    for (const FilterRow& f : kFilters) {
        bool any = std::strcmp(f.name, "#") == 0 && !name.empty();
        if (f.code == code && (any || name == f.name)) return &f;
    }
    return nullptr;
}

// "NICK,Member" and "NICK,NonMember": the competitions that the player has entered, or not.
Form membership(Selection& s) {
    const FilterRow& f = s.row;
    if (f.entrant == kNoEntrant || s.parts.size() != 2 ||
        (s.parts[1] != "Member" && s.parts[1] != "NonMember"))
        return Form::NotThis;
    bool member = s.parts[1] == "Member";
    // The player's entries first, once: a look at every entrant for every row would cost
    // rows times entrants.
    std::set<std::string> entered;
    for (const void* e : s.tables.rows(f.entrant))
        if (textOf(f.entrant, e, "player") == s.parts[0])
            entered.insert(textOf(f.entrant, e, f.entrantOf));
    for (const void* r : s.tables.rows(f.code))
        if ((entered.count(textOf(f.code, r, "name")) != 0) == member) s.chosen.push_back(r);
    return Form::Chosen;
}

// A calendar day as one number, yyyymmdd, so days compare as numbers.
int64_t dayNumber(int year, int month, int day) {
    return int64_t(year) * 10000 + month * 100 + day;
}

int64_t dayOfTime(std::time_t t) {
    std::tm fields{};
    (void)localtime_r(&t, &fields);
    return dayNumber(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
}

// "dd/mm/yy", alone or before a blank and a time of day, as the client writes a day. Two
// digits of year pivot as its date fields read them: 00-69 the 2000s, 70-99 the 1900s; three
// or more count from 1900.
bool dayOf(const std::string& text, int64_t& out) {
    int day = 0, month = 0, year = 0, used = -1;
    if (std::sscanf(text.c_str(), "%d/%d/%d%n", &day, &month, &year, &used) != 3 || used < 0)
        return false;
    if (size_t(used) < text.size() && text[size_t(used)] != ' ') return false;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return false;
    out = dayNumber(year < 70 ? 2000 + year : 1900 + year, month, day);
    return true;
}

Form proposalForms(Selection& s) {
    const std::vector<std::string>& parts = s.parts;
    const auto proposals = s.tables.rows<proposal>();
    if (parts.size() == 2 && parts[1] == "MYDIARY") {
        // The player's own proposals, those naming him, and those he has made an offer on.
        std::set<int32_t> offered;
        for (const offer* o : s.tables.rows<offer>())
            if (parts[0] == o->player) offered.insert(o->proposal);
        for (const proposal* p : proposals) {
            bool mine = parts[0] == p->player || parts[0] == p->opponent;
            if (mine || offered.count(p->id)) s.chosen.push_back(p);
        }
        return Form::Chosen;
    }
    if (parts.size() != 7 && parts.size() != 8) return Form::NotThis;
    // NICK,WHEN,MIN,MAX,GAME,PROPOSER,CLUB or NICK,FROM,TO,MIN,MAX,GAME,PROPOSER,CLUB.
    size_t skill = parts.size() == 7 ? 2 : 3;
    int64_t low = INT16_MIN, high = INT16_MAX;
    if ((parts[skill] != "*" && !parseNumber(parts[skill], INT16_MIN, INT16_MAX, low)) ||
        (parts[skill + 1] != "*" && !parseNumber(parts[skill + 1], INT16_MIN, INT16_MAX, high)))
        return Form::Bad;
    // NOW is the board as it stands: every proposal. TODAY and a range of days choose by the
    // day a proposal starts; one to start now starts today.
    int64_t today = dayOfTime(pc_time()), from = today, to = today;
    bool anyDay = false;
    if (parts.size() == 7) {
        if (parts[1] == "NOW")
            anyDay = true;
        else if (parts[1] != "TODAY")
            return Form::Bad;
    } else if (!dayOf(parts[1], from) || !dayOf(parts[2], to)) {
        return Form::Bad;
    }
    const std::string& game = parts[skill + 2];
    const std::string& proposer = parts[skill + 3];
    const std::string& club = parts[skill + 4];
    // The club's members, once.
    std::set<std::string> members;
    if (club != "*")
        for (const void* m : s.tables.rows(RECORD_clubmember))
            if (textOf(RECORD_clubmember, m, "club") == club)
                members.insert(textOf(RECORD_clubmember, m, "player"));
    for (const proposal* p : proposals) {
        if (p->maxskill < low || p->minskill > high) continue;
        if (game != "*" && game != p->game) continue;
        if (proposer != "*" && proposer != p->player) continue;
        // The club's members' proposals.
        if (club != "*" && !members.count(textOf(RECORD_proposal, p, "player"))) continue;
        if (!anyDay) {
            const std::string start = textOf(RECORD_proposal, p, "start");
            int64_t day = today;
            if (!start.empty() && start != "NOW" && !dayOf(start, day)) continue;
            if (day < from || day > to) continue;
        }
        s.chosen.push_back(p);
    }
    return Form::Chosen;
}

// The rows that pass `where`, whose fields equal the filter's parts in turn; false when the
// filter has more parts than the table has fields.
bool byFields(Selection& s) {
    const uint8_t code = s.row.code;
    std::vector<std::string> names = split(s.row.fields, ',');
    if (s.parts.size() > names.size()) return false;
    std::string where = s.row.where;
    size_t eq = where.find('=');
    std::string whereValue = eq == std::string::npos ? s.name : where.substr(eq + 1);
    const FieldLayout* whereField = where.empty() ? nullptr : fieldNamed(code, where.substr(0, eq));
    for (const void* r : s.tables.rows(code)) {
        bool ok = !whereField || fieldIs(*whereField, r, whereValue);
        for (size_t i = 0; i < s.parts.size() && ok; ++i)
            ok = names[i].empty() || fieldIs(*fieldNamed(code, names[i]), r, s.parts[i]);
        if (ok) s.chosen.push_back(r);
    }
    return true;
}

// A ladder's entrants top first, as its table shows them.
Form ladderOrder(Selection& s) {
    if (!byFields(s)) return Form::Bad;
    std::stable_sort(s.chosen.begin(), s.chosen.end(), [](const void* a, const void* b) {
        return static_cast<const laentrant*>(a)->position <
               static_cast<const laentrant*>(b)->position;
    });
    return Form::Chosen;
}

// A draw round by round, each round's matches in order.
Form drawOrder(Selection& s) {
    if (!byFields(s)) return Form::Bad;
    std::stable_sort(s.chosen.begin(), s.chosen.end(), [](const void* a, const void* b) {
        const auto* x = static_cast<const kndraw*>(a);
        const auto* y = static_cast<const kndraw*>(b);
        return x->round != y->round ? x->round < y->round : x->match < y->match;
    });
    return Form::Chosen;
}

} // namespace

bool ServiceTables::select(const std::string& path, const std::string& filter,
                           const RegistryVisit& visit, int16_t& stride,
                           std::vector<std::vector<uint8_t>>& lines, const char*& reason) {
    // The browser type whose path the request's path is, or begins with and a "/".
    const BrowserType* type = nullptr;
    std::string name;
    for (const BrowserType& t : browserTypes) {
        std::string p = t.path;
        if (path == p || (path.size() > p.size() + 1 && path.compare(0, p.size(), p) == 0 &&
                          path[p.size()] == '/')) {
            type = &t;
            name = path == p ? "" : path.substr(p.size() + 1);
        }
    }
    reason = tablesUnknownTable;
    if (!type) return false;
    stride = type->stride;
    uint8_t code = type->record;
    uint8_t line[kRecordLineMax];

    if (code == RECORD_user) {
        std::vector<user> people;
        auto view = m_userViews.find(type->path);
        if (view != m_userViews.end()) {
            people = view->second(name, filter, visit);
        } else if (type->code == 3) { // who: the players signed on
            for (const user& u : users())
                if (u.online == 'Y') people.push_back(u);
        }
        for (const user& u : people) {
            int32_t n = user_pack(&u, line);
            lines.emplace_back(line, line + n);
        }
        return true;
    }

    const FilterRow* row = filterRow(code, name);
    if (!row) return false;
    reason = tablesBadFilter;
    const std::vector<std::string> parts = split(filter, ',');
    Selection s{*this, *row, name, parts, {}};
    Form taken = membership(s);
    if (taken == Form::NotThis && row->form) taken = row->form(s);
    if (taken == Form::Bad || (taken == Form::NotThis && !byFields(s))) return false;
    const Online people = code == RECORD_proposal ? online() : Online();
    for (const void* r : s.chosen) {
        int32_t n = recordTypes[code].pack(shown(code, r, people).data(), line);
        lines.emplace_back(line, line + n);
    }
    return true;
}

RegPacket ServiceTables::open(const RegPacket& request, const RegistryVisit& visit) {
    int32_t fid = request.u.open.fid;
    if (fid < 0 || fid >= kFidCount) return refusal(Popen, tablesBadFid);
    char path[sizeof request.u.open.name], filter[sizeof request.u.open.filter];
    copyText(path, sizeof path, request.u.open.name);
    copyText(filter, sizeof filter, request.u.open.filter);
    Open table;
    const char* reason = nullptr;
    std::vector<std::vector<uint8_t>> lines;
    if (!select(path, filter, visit, table.stride, lines, reason)) return refusal(Popen, reason);
    // Kept in one piece: a vector a row would cost more than most rows do.
    size_t total = 0;
    for (const auto& line : lines) total += line.size();
    table.bytes.reserve(total);
    table.starts.reserve(lines.size());
    for (const auto& line : lines) {
        table.starts.push_back(uint32_t(table.bytes.size()));
        table.bytes.insert(table.bytes.end(), line.begin(), line.end());
    }
    std::vector<std::vector<uint8_t>>().swap(lines);
    // An open on a fid still held here replaces it: the client opens only a fid it holds free,
    // so the old table is one whose close never came.
    size_t others = openBytes(visit);
    if (auto held = m_open.find(&visit); held != m_open.end()) {
        if (auto old = held->second.find(fid); old != held->second.end())
            others -= old->second.cost();
    }
    if (others + table.cost() > kOpenLimit) return refusal(Popen, tablesOpenFull);
    table.seq = ++m_seq;
    RegPacket reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = Ropen;
    reply.u.open.fid = fid;
    reply.u.open.seq = table.seq;
    reply.u.open.size = int32_t(table.size());
    m_open[&visit][fid] = std::move(table);
    return reply;
}

RegPacket ServiceTables::read(const RegPacket& request, const RegistryVisit& visit) {
    int32_t fid = request.u.io.fid;
    if (fid < 0 || fid >= kFidCount) return refusal(Pread, tablesBadFid);
    auto tables = m_open.find(&visit);
    if (tables == m_open.end() || !tables->second.count(fid))
        return refusal(Pread, tablesFidNotOpen);
    const Open& table = tables->second[fid];
    int32_t offset = request.u.io.offset;
    if (offset < 0 || offset % table.stride != 0 || size_t(offset / table.stride) > table.size())
        return refusal(Pread, tablesBadOffset);
    int32_t asked = request.u.io.count; // by value: the packet's fields are unaligned
    int32_t room = std::min(asked, kReadRoom);
    // Whole lines from the first asked for, as many as fit.
    const size_t first = size_t(offset / table.stride);
    size_t end = first;
    for (; end < table.size(); ++end) {
        size_t next = end + 1 < table.size() ? table.starts[end + 1] : table.bytes.size();
        if (next - table.starts[first] > size_t(std::max(room, 0))) break;
    }
    std::vector<uint8_t> data;
    if (end > first) {
        const size_t to = end < table.size() ? table.starts[end] : table.bytes.size();
        data.assign(table.bytes.begin() + table.starts[first], table.bytes.begin() + to);
    }
    // An empty answer means the end: a read with rows left must carry at least one.
    if (data.empty() && first < table.size()) return refusal(Pread, tablesBadCount);
    RegPacket reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = Rread;
    reply.u.io.fid = fid;
    reply.u.io.count = int32_t(data.size());
    m_replyData.push_back(std::move(data));
    reply.u.io.data = m_replyData.back().data();
    return reply;
}

RegPacket ServiceTables::close(const RegPacket& request, const RegistryVisit& visit) {
    int32_t fid = request.u.fid;
    if (fid < 0 || fid >= kFidCount) return refusal(Pclose, tablesBadFid);
    auto tables = m_open.find(&visit);
    if (tables == m_open.end() || !tables->second.count(fid))
        return refusal(Pclose, tablesFidNotOpen);
    RegPacket reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = Rclose;
    reply.u.open.fid = fid;
    reply.u.open.seq = tables->second[fid].seq;
    tables->second.erase(fid);
    if (tables->second.empty()) m_open.erase(tables);
    return reply;
}

void ServiceTables::endVisit(const RegistryVisit& visit) {
    m_open.erase(&visit);
}

size_t ServiceTables::Open::cost() const {
    // Its place in the map with the allocator's headers, and its two pieces.
    return sizeof(Open) + 64 + bytes.capacity() + starts.capacity() * sizeof(uint32_t) + 32;
}

size_t ServiceTables::openBytes(const RegistryVisit& visit) const {
    auto tables = m_open.find(&visit);
    if (tables == m_open.end()) return 0;
    size_t n = 64; // the connection's own map
    for (const auto& [fid, table] : tables->second) n += table.cost();
    return n;
}

int ServiceTables::openFids(const RegistryVisit& visit) const {
    auto tables = m_open.find(&visit);
    return tables == m_open.end() ? 0 : int(tables->second.size());
}
