// The tables' browsers: what a path and filter select (the filter forms each table takes), and
// the browsers' open, read and close.
#include "peers/ServiceTables.h"
#include "peers/TableFields.h"

#include "base/text.h"
#include "platform/clock.h"
#include "service/Browser.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

using namespace tablefields;

namespace {

constexpr uint8_t kNoEntrant = kRecordTypeCount;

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
