#include "competition/CandCList.h"

#include "base/log.h"
#include "base/text.h"
#include "competition/Club.h"
#include "competition/ClubMembers.h"
#include "competition/GetPassword.h"
#include "competition/KnockoutDraw.h"
#include "competition/LadderTable.h"
#include "competition/LeagueTable.h"
#include "competition/NewClub.h"
#include "competition/NewKnockout.h"
#include "competition/NewLadder.h"
#include "competition/NewLeague.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// What each competition type searches, writes and says.
struct Competition {
    int32_t browser;     // the browser type of its table
    int32_t fid;         // the fid its search runs on
    int32_t entrantType; // the record type code of its entrant record
    const char* noneSelected;
    const char* noneFound;
    const char* joined;
    const char* left;
};
const Competition kCompetitions[4] = {
    {4, 2, 8, "No club has been selected", "No clubs found", "You have joined this club",
     "You have left this club"},
    {9, 3, 10, "No ladder has been selected", "No ladders found", "You have joined this ladder",
     "You have left this ladder"},
    {11, 4, 12, "No league has been selected", "No leagues found", "You have joined this league",
     "You have left this league"},
    {7, 5, 14, "No knockout has been selected", "No knockouts found",
     "You have joined this knockout", "You have left this knockout"},
};

const Competition* competitionOf(int8_t type) {
    return type >= 0 && type < 4 ? &kCompetitions[type] : nullptr;
}

constexpr ButtonRow kListContinue{"continue", {174, 305, 99, 22}, "bcontup", "bcontdo", "bcontbl"};
constexpr ButtonRow kJoin{"join", {284, 305, 99, 22}, "bjoinup", "bjoindo", "bjoinbl"};
constexpr ButtonRow kLeave{"leave", {284, 305, 99, 22}, "blevup", "blevdo", "blevbl"};
constexpr ButtonRow kMembers{"members", {394, 305, 99, 22}, "bvimeup", "bvimedo", "bvimebl"};
constexpr ButtonRow kTable{"table", {394, 305, 99, 22}, "bvitaup", "bvitado", "bvitabl"};
constexpr ButtonRow kListDraw{"draw", {394, 305, 99, 22}, "bvidrup", "bvidrdo", "bvidrbl"};
constexpr ButtonRow kDetails{"details", {504, 305, 99, 22}, "bvideup", "bvidedo", "bvidebl"};
constexpr ButtonRow kListUp{"up", {175, 158, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kListDown{"down", {175, 269, 23, 23}, "ydown", "ydownm", "bdown"};

// Entry i of an array, or "" past its end.
const char* entry(const StringArray& array, int i) {
    return i >= 0 && i < array.count() ? array.at(i)->c_str() : "";
}

void append(StringArray& array, const std::string& text) {
    (void)array.append(String(text.c_str()));
}

std::string decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// The player's entrant record of a competition, created or deleted.
template <class T, size_t N>
int sendEntrant(bool join, int32_t type, T& record, char (&competition)[N], const char* name) {
    copyText(competition, N, name);
    copyText(record.player, sizeof record.player, param->nickname);
    return join ? vkCreate(type, &record) : vkDelete(type, &record);
}

int sendEntrant(bool join, int8_t competitionType, const char* name) {
    const int32_t type = kCompetitions[competitionType].entrantType;
    switch (competitionType) {
    case Club::kClub: {
        clubmember r{};
        return sendEntrant(join, type, r, r.club, name);
    }
    case Club::kLadder: {
        laentrant r{};
        return sendEntrant(join, type, r, r.ladder, name);
    }
    case Club::kLeague: {
        leentrant r{};
        return sendEntrant(join, type, r, r.league, name);
    }
    default: {
        knentrant r{};
        return sendEntrant(join, type, r, r.knockout, name);
    }
    }
}
} // namespace

const CandCList::Route CandCList::kRoutes[] = {
    {kind::Aopen, &CandCList::onOpen},
    {kind::Anext, &CandCList::onNext},
    {kind::Aclose, &CandCList::onClose},
    {kind::Acreate, &CandCList::onCreate},
    {kind::Adelete, &CandCList::onDelete},
    {kind::Merror, &CandCList::onError},
    {kind::Mtime, &CandCList::onTime},
    {kind::Mmouse_ldown, &CandCList::onMouse},
    {kind::Mmouse_lup, &CandCList::onMouse},
    {kind::Mcandclist_join, &CandCList::onJoin},
    {kind::Mcandclist_leave, &CandCList::onLeave},
    {kind::Mcandclist_details, &CandCList::onDetails},
    {kind::Mcandclist_table, &CandCList::onTable},
    {kind::Mgetpassword_cancel, &CandCList::onPasswordCancel},
    {kind::Mclubmember_end, &CandCList::onTableEnd},
    {kind::Mladdertable_end, &CandCList::onTableEnd},
    {kind::Mleaguetable_end, &CandCList::onTableEnd},
    {kind::Mknockoutdraw_end, &CandCList::onTableEnd},
    {kind::Mnewclub_end, &CandCList::onFormEnd},
    {kind::Mnewladder_end, &CandCList::onFormEnd},
    {kind::Mnewleague_end, &CandCList::onFormEnd},
    {kind::Mnewknockout_end, &CandCList::onFormEnd},
};

CandCList::CandCList(Address owner, int8_t competitionType, int8_t membershipType)
    : Dialog("CandCList", owner, true, "clubnb", Point(165, 140)),
      m_competitionType(competitionType), m_membershipType(membershipType) {
    DisplaySet& d = *displaySet;
    m_continue = buildButton(kListContinue);
    m_join = buildButton(kJoin);
    m_leave = buildButton(kLeave);
    m_members = buildButton(kMembers);
    m_table = buildButton(kTable);
    m_draw = buildButton(kListDraw);
    m_details = buildButton(kDetails);
    m_up = buildButton(kListUp);
    m_down = buildButton(kListDown);
    m_names = new_ScrollBox("namesb", d.full_frame, Rect(210, 164, 315, 121), d.normal_font,
                            d.high_font, d.hotfont, 1);
    (void)scrollBoxes.append(m_names);

    // Buttons that share a place are told apart by this list alone: the others never show.
    (void)buttons.append(m_continue);
    if (membershipType == Club::kNonMember)
        (void)buttons.append(m_join);
    else if (membershipType == Club::kMember)
        (void)buttons.append(m_leave);
    else
        logStream << "CandCList: unexpected case (membership)" << std::endl;
    Button* const tables[4] = {m_members, m_table, m_table, m_draw};
    if (competitionOf(competitionType))
        (void)buttons.append(tables[competitionType]);
    else
        logStream << "CandCList: unexpected case (comptype)" << std::endl;
    for (Button* b : {m_details, m_up, m_down}) (void)buttons.append(b);
    finish();
}

CandCList::~CandCList() {
    traceGone();
    // Children first, so that each puts back the part of this screen that it covered.
    for (Process*& p : m_tables) {
        delete p;
        p = nullptr;
    }
    for (Process*& p : m_forms) {
        delete p;
        p = nullptr;
    }
    delete m_password;
    m_password = nullptr;
    for (Button* b :
         {m_continue, m_join, m_leave, m_members, m_table, m_draw, m_details, m_up, m_down})
        delete b;
    delete m_names;
    // Only this screen's own search: a close refused because an answer is still on its way
    // would leave the fid taken for the next search of the type.
    if (const Competition* c = competitionOf(m_competitionType)) (void)vkFileAbandon(c->fid);
    setCursor(kCursorPointer);
}

Button* CandCList::button(const char* name) const {
    return namedButton(name,
                       {{"continue", m_continue},
                        {"join", m_join},
                        {"leave", m_leave},
                        {"members", m_members},
                        {"table", m_table},
                        {"draw", m_draw},
                        {"details", m_details},
                        {"up", m_up},
                        {"down", m_down}},
                       m_common.get());
}

bool CandCList::handle(Message* message) {
    for (const Route& route : kRoutes)
        if (route.kind == message->kind()) {
            (this->*route.handle)(message);
            return true;
        }
    return false;
}

bool CandCList::ownFid(int32_t fid) const {
    const Competition* c = competitionOf(m_competitionType);
    return c && c->fid == fid;
}

// ---- the search ------------------------------------------------------------------------------

void CandCList::shown() {
    setCursor(kCursorWait);
    const Competition* c = competitionOf(m_competitionType);
    if (!c) {
        logStream << "CandCList::service: Mshow unexpected case" << std::endl;
        setCursor(kCursorPointer);
        return;
    }
    const std::string filter =
        std::string(param->nickname.c_str()) + "," + Club::MembershipType2Value(m_membershipType);
    if (vkFileOpen(c->browser, c->fid, "", filter.c_str()) < 0) {
        // The fid is still taken by the last search of the type, closed while an answer was
        // on its way: the player is told so rather than shown the client's own text.
        if (vkErrorText == vkTextInUse) return endSearch("Search in progress", 1);
        return endSearch(vkErrorText, 1);
    }
    m_searchWait.start();
}

void CandCList::endSearch(const char* text, int kind) {
    m_searchWait.stop();
    if (m_pending == 0) setCursor(kCursorPointer);
    sendError(*m_l, m_owner, text, kind);
}

void CandCList::clearRows() {
    (void)m_names->Clear();
    for (StringArray* a :
         {&m_creators, &m_games, &m_passwords, &m_challengeDistances, &m_divisionCounts})
        a->clear();
    m_resultCount = 0;
}

void CandCList::onOpen(Message* message) {
    const int32_t fid = static_cast<Aopen*>(message)->fid;
    if (!ownFid(fid)) return forward(message);
    clearRows();
    if (vkFileNext(fid) < 0) return endSearch(vkErrorText, 1);
    m_searchWait.start();
}

void CandCList::onNext(Message* message) {
    auto* next = static_cast<Anext*>(message);
    if (!ownFid(next->fid)) return forward(message);
    m_searchWait.stop();
    if (m_pending == 0) setCursor(kCursorPointer);
    if (next->record == 0) return;
    const Competition& c = kCompetitions[m_competitionType];
    const void* record = browserRecord(c.fid, c.browser, next->record);
    if (!record) {
        // Not a row of this search: reading on would fill the list with garbage.
        (void)vkFileClose(c.fid);
        return endSearch("Unexpected record from the service", 2);
    }
    take(record);
    if (vkFileNext(c.fid) < 0) return endSearch(vkErrorText, 1);
    m_searchWait.start();
}

// The record's line goes after the last line there is now, not at the count filled: a join or
// leave may have taken a line out meanwhile, and the arrays grow at their ends.
void CandCList::take(const void* record) {
    // Every type has a name and a creator; all but the club a game.
    auto named = [this](const auto* r) {
        append(m_creators, recordText(r->creator));
        return recordText(r->name);
    };
    auto played = [&](const auto* r) {
        append(m_games, recordText(r->game));
        return named(r);
    };
    std::string name;
    switch (m_competitionType) {
    case Club::kClub: {
        const auto* r = static_cast<const club*>(record);
        append(m_passwords, recordText(r->password));
        name = named(r);
        break;
    }
    case Club::kLadder: {
        const auto* r = static_cast<const ladder*>(record);
        append(m_challengeDistances, decimal(r->challenge));
        name = played(r);
        break;
    }
    case Club::kLeague: {
        const auto* r = static_cast<const league*>(record);
        append(m_divisionCounts, decimal(r->numdiv));
        name = played(r);
        break;
    }
    default:
        name = played(static_cast<const knockout*>(record));
        break;
    }
    (void)m_names->SetField(m_names->GetCount(), name.c_str());
    ++m_resultCount;
}

void CandCList::onClose(Message* message) {
    if (!ownFid(static_cast<Aclose*>(message)->fid)) return forward(message);
    m_searchWait.stop();
    if (m_resultCount != 0) return;
    if (m_pending == 0) setCursor(kCursorPointer);
    sendError(*m_l, m_owner, kCompetitions[m_competitionType].noneFound, 0);
}

// ---- join and leave --------------------------------------------------------------------------

int CandCList::selectedLine() {
    const int line = m_names->GetState();
    if (line >= 0) return line;
    if (const Competition* c = competitionOf(m_competitionType))
        sendError(*m_l, m_owner, c->noneSelected, 0);
    else
        logStream << "Club:NO_ITEM_SELECTED: unexpected case" << std::endl;
    return -1;
}

void CandCList::joinPressed() {
    const int line = m_names->GetState();
    if (m_competitionType == Club::kClub && line >= 0 &&
        std::strcmp(param->nickname.c_str(), entry(m_creators, line)) != 0 &&
        entry(m_passwords, line)[0] != '\0') {
        delete m_password;
        m_password = new GetPassword(self(), entry(m_passwords, line));
        return;
    }
    Mcandclist_join join;
    sendSelf(join);
}

void CandCList::act(bool join) {
    const int line = selectedLine();
    if (line < 0) return;
    const char* name = m_names->GetField(line);
    if (!competitionOf(m_competitionType) || !name) return;
    m_actionLine = line;
    if (sendEntrant(join, m_competitionType, name) < 0) return requestFailed(vkErrorText);
    m_pending = uint8_t((join ? 1 : 5) + m_competitionType);
    setCursor(kCursorWait);
    m_requestWait.start();
}

void CandCList::onJoin(Message*) {
    delete m_password;
    m_password = nullptr;
    act(true);
}

void CandCList::onLeave(Message*) {
    act(false);
}

void CandCList::complete() {
    const int line = m_actionLine;
    const int32_t count = m_names->GetCount();
    if (line >= 0 && line < count) {
        (void)m_names->DeleteField(line);
        // Every array the type fills has one entry a line; the others are empty.
        for (StringArray* a :
             {&m_creators, &m_games, &m_passwords, &m_challengeDistances, &m_divisionCounts})
            if (a->count() == count) a->removeAt(line);
    }
    m_actionLine = 0;
    const Competition& c = kCompetitions[(m_pending - 1) % 4];
    sendError(*m_l, m_owner, m_pending <= 4 ? c.joined : c.left, 0);
    m_pending = 0;
    m_requestWait.stop();
    setCursor(kCursorPointer);
}

void CandCList::onCreate(Message*) {
    if (m_pending < 1 || m_pending > 4) {
        logStream << "CandCList::service: Acreate unexpected case" << std::endl;
        return;
    }
    complete();
}

void CandCList::onDelete(Message*) {
    if (m_pending < 5 || m_pending > 8) {
        logStream << "CandCList::service: Adelete unexpected case" << std::endl;
        return;
    }
    complete();
}

void CandCList::requestFailed(const char* text) {
    m_pending = 0;
    m_requestWait.stop();
    setCursor(kCursorPointer);
    sendError(*m_l, m_owner, text, 1);
}

void CandCList::onError(Message* message) {
    m_searchWait.stop();
    requestFailed(static_cast<Merror*>(message)->text.c_str());
}

void CandCList::onTime(Message* message) {
    if (m_searchWait.tick()) endSearch(vkTextTimedOut, 1);
    if (m_requestWait.tick()) requestFailed(vkTextTimedOut);
    forward(message);
}

// ---- details and tables ----------------------------------------------------------------------

void CandCList::onDetails(Message*) {
    const int line = selectedLine();
    if (line < 0) return;
    const char* name = m_names->GetField(line);
    const uint8_t mode = std::strcmp(param->nickname.c_str(), entry(m_creators, line)) == 0 ? 1 : 2;
    Process* form = nullptr;
    switch (m_competitionType) {
    case Club::kClub:
        form = new NewClub(self(), mode, name);
        break;
    case Club::kLadder:
        form = new NewLadder(self(), mode, name);
        break;
    case Club::kLeague:
        form = new NewLeague(self(), mode, name);
        break;
    case Club::kKnockout:
        form = new NewKnockout(self(), mode, name);
        break;
    default:
        logStream << "CandCList::service: Mcandclist_details unexpected case" << std::endl;
        return;
    }
    delete m_forms[m_competitionType];
    m_forms[m_competitionType] = form;
}

void CandCList::onTable(Message*) {
    const int line = selectedLine();
    if (line < 0) return;
    const char* name = m_names->GetField(line);
    const int32_t challenge = m_membershipType == Club::kMember ? 1 : 0;
    const char* game = entry(m_games, line);
    Process* table = nullptr;
    switch (m_competitionType) {
    case Club::kClub:
        table = new ClubMembers(self(), name, challenge);
        break;
    case Club::kLadder:
        table = new LadderTable(self(), name, game, std::atoi(entry(m_challengeDistances, line)),
                                challenge);
        break;
    case Club::kLeague:
        table = new LeagueTable(self(), name, game, std::atoi(entry(m_divisionCounts, line)),
                                challenge);
        break;
    case Club::kKnockout:
        table = new KnockoutDraw(self(), name, game, challenge);
        break;
    default:
        logStream << "CandCList::service: Mcandclist_table unexpected case" << std::endl;
        return;
    }
    delete m_tables[m_competitionType];
    m_tables[m_competitionType] = table;
}

void CandCList::onPasswordCancel(Message*) {
    delete m_password;
    m_password = nullptr;
}

void CandCList::onTableEnd(Message*) {
    Process*& table = m_tables[slot()];
    delete table;
    table = nullptr;
}

void CandCList::onFormEnd(Message*) {
    Process*& form = m_forms[slot()];
    delete form;
    form = nullptr;
}

// ---- input -----------------------------------------------------------------------------------

// While a join or leave is on its way the mouse buttons do nothing, not even a press.
void CandCList::onMouse(Message* message) {
    if (m_pending != 0) return;
    if (message->kind() == kind::Mmouse_lup) clicked();
    Panel::service(message);
}

void CandCList::clicked() {
    auto down = [](Button* b) { return pressed(b); };
    if (barClicked()) return;
    if (down(m_join)) return joinPressed();
    if (down(m_leave)) {
        Mcandclist_leave leave;
        return sendSelf(leave);
    }
    if (down(m_continue)) {
        Mcandclist_ok ok;
        return sendOwner(ok);
    }
    if (down(m_members) || down(m_table) || down(m_draw)) {
        Mcandclist_table table;
        return sendSelf(table);
    }
    if (down(m_details)) {
        Mcandclist_details details;
        return sendSelf(details);
    }
    if (down(m_up)) {
        (void)m_names->Scroll(1);
        return;
    }
    if (down(m_down)) (void)m_names->Scroll(0);
}
