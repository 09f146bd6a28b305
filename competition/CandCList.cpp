/*
 * Shows the player a list of clubs, ladders, leagues or knockouts, either those joined or those
 * open to joining, and lets the player join, leave or look into the selected one. When the screen
 * is shown it opens a search; the answers pass through onSearch to take, which adds a line to the
 * name box and an entry to parallel arrays sharing its index. Buttons post messages to the screen
 * itself, and kRoutes leads these to their handlers. A join or leave runs as one pending request,
 * whose answer ends in complete.
 */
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
#include "noticeboard/ProposalRows.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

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
// The competition type is the index here, so the rows must stay in the order of the type codes 0
// to 3. The request ids and the constructor's choice of table button count on the same order.
const Competition kCompetitions[4] = {
    {4, 2, RECORD_clubmember, "No club has been selected", "No clubs found",
     "You have joined this club", "You have left this club"},
    {9, 3, RECORD_laentrant, "No ladder has been selected", "No ladders found",
     "You have joined this ladder", "You have left this ladder"},
    {11, 4, RECORD_leentrant, "No league has been selected", "No leagues found",
     "You have joined this league", "You have left this league"},
    {7, 5, RECORD_knentrant, "No knockout has been selected", "No knockouts found",
     "You have joined this knockout", "You have left this knockout"},
};

// The type is signed, so both ends are tested. Callers have to handle null for a type outside 0 to
// 3.
const Competition* competitionOf(int8_t type) {
    return type >= 0 && type < 4 ? &kCompetitions[type] : nullptr;
}

// A type out of range searches nothing: no fid of its own.
const Competition kNoCompetition{-1, -1, 0, "", "", "", ""};
// For the constructor's initialiser list, which needs values for the search before its body can
// test the type.
const Competition& competitionOr(int8_t type) {
    const Competition* c = competitionOf(type);
    return c ? *c : kNoCompetition;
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
    // The empty string lets callers skip a test of their own: atoi makes 0 of it, and joinPressed
    // reads it as no password. It is also what onTable gets as the game of a club, since clubs
    // fill no games array.
    return i >= 0 && i < array.count() ? array.at(i)->c_str() : "";
}

void append(StringArray& array, const std::string& text) {
    (void)array.append(String(text.c_str()));
}

// The player's entrant record of a competition, created or deleted.
template <class T, size_t N>
int sendEntrant(bool join, int32_t type, T& record, char (&competition)[N], const char* name) {
    // The competition argument is a field of the record itself, passed by reference, so this copy
    // fills the record that is sent two lines on.
    copyText(competition, name);
    copyText(record.player, param->nickname);
    return join ? vkCreate(type, &record) : vkDelete(type, &record);
}

// Picks the record type whose layout goes with the type code, and clears it before the two names
// are filled in. The table is indexed unchecked, so the type must already be known to lie in 0 to
// 3; act tests that. The default branch is the knockout.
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
    {kind::Aopen, &CandCList::onSearch},
    {kind::Anext, &CandCList::onSearch},
    {kind::Aclose, &CandCList::onSearch},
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
      m_competitionType(competitionType), m_membershipType(membershipType),
      m_search(
          competitionOr(competitionType).browser, competitionOr(competitionType).fid,
          competitionOr(competitionType).noneFound, [this](const void* record) { take(record); },
          [this](const char* text, int kind) { error(text, kind); }) {
    DisplaySet& d = *displaySet;
    // All nine buttons are built whatever the two types are, so the press handlers below and the
    // lookup by name have an object for each. Membership and competition type decide just which of
    // them go into the button list.
    m_continue.reset(buildButton(kListContinue));
    m_join.reset(buildButton(kJoin));
    m_leave.reset(buildButton(kLeave));
    m_members.reset(buildButton(kMembers));
    m_table.reset(buildButton(kTable));
    m_draw.reset(buildButton(kListDraw));
    m_details.reset(buildButton(kDetails));
    m_up.reset(buildButton(kListUp));
    m_down.reset(buildButton(kListDown));
    m_names.reset(new_ScrollBox("namesb", d.full_frame, Rect(210, 164, 315, 121), d.normal_font,
                                d.high_font, d.hotfont, 1));
    (void)scrollBoxes.append(m_names.get());

    // Buttons that share a place are told apart by this list alone: the others never show.
    (void)buttons.append(m_continue.get());
    if (membershipType == Club::kNonMember)
        (void)buttons.append(m_join.get());
    else if (membershipType == Club::kMember)
        (void)buttons.append(m_leave.get());
    else
        logStream << "CandCList: unexpected case (membership)" << std::endl;
    // Indexed by competition type: 0 gives members, 1 and 2 both give table, 3 gives draw. A type
    // out of range is logged and the screen comes up without a button in that place.
    Button* const tables[4] = {m_members.get(), m_table.get(), m_table.get(), m_draw.get()};
    if (competitionOf(competitionType))
        (void)buttons.append(tables[competitionType]);
    else
        logStream << "CandCList: unexpected case (comptype)" << std::endl;
    for (Button* b : {m_details.get(), m_up.get(), m_down.get()}) (void)buttons.append(b);
    finish();
    // After the bar's, which the screen looks at first.
    onPress(m_join.get(), [this] { joinPressed(); });
    onPress(m_leave.get(), [this] { postSelf(kind::Mcandclist_leave); });
    onPress(m_continue.get(), kind::Mcandclist_ok);
    // The three post the same message, because onTable chooses the screen to open from the
    // competition type.
    for (Button* b : {m_members.get(), m_table.get(), m_draw.get()})
        onPress(b, [this] { postSelf(kind::Mcandclist_table); });
    onPress(m_details.get(), [this] { postSelf(kind::Mcandclist_details); });
    onPress(m_up.get(), [this] { (void)m_names->Scroll(1); });
    onPress(m_down.get(), [this] { (void)m_names->Scroll(0); });
}

CandCList::~CandCList() {
    traceGone();
    // Children first, so that each puts back the part of this screen that it covered and
    // gives up its own search before this screen gives up its.
    m_tableScreen.reset();
    // These two can be open at the same time as the table screen, as each kind of child has its
    // own pointer.
    m_formScreen.reset();
    m_password.reset();
    // Only this screen's own search: a close refused because an answer is still on its way
    // would leave the fid taken for the next search of the type.
    if (const Competition* c = competitionOf(m_competitionType)) (void)vkFileAbandon(c->fid);
    PendingRequest::pointerBack();
}

// Also finds the buttons that were built but not put on show, so a result here does not mean the
// button is visible.
Button* CandCList::button(const char* name) const {
    return namedButton(name,
                       {{"continue", m_continue.get()},
                        {"join", m_join.get()},
                        {"leave", m_leave.get()},
                        {"members", m_members.get()},
                        {"table", m_table.get()},
                        {"draw", m_draw.get()},
                        {"details", m_details.get()},
                        {"up", m_up.get()},
                        {"down", m_down.get()}},
                       m_common.get());
}

// The first route with the message's kind wins, and true means a route was found, not that the
// handler did anything with the message. A handler that wants the message to travel further has to
// call forward itself, as onSearch and onTime do.
bool CandCList::handle(Message* message) {
    for (const Route& route : kRoutes)
        if (route.kind == message->kind()) {
            (this->*route.handle)(message);
            return true;
        }
    return false;
}

// ---- the search ------------------------------------------------------------------------------

void CandCList::shown() {
    const Competition* c = competitionOf(m_competitionType);
    if (!c) {
        logStream << "CandCList::service: Mshow unexpected case" << std::endl;
        return;
    }
    // The filter is the nickname, a comma and the membership value, so for the nickname Ann it
    // starts with "Ann,". The same list can thus show joined or unjoined competitions with no
    // further sorting out in take.
    const std::string filter =
        std::string(param->nickname.c_str()) + "," + Club::MembershipType2Value(m_membershipType);
    if (m_search.open("", filter.c_str())) return;
    // The fid is still taken by the last search of the type, closed while an answer was on its
    // way: the player is told so rather than shown the client's own text.
    error(vkErrorText == vkTextInUse ? "Search in progress" : vkErrorText, 1);
}

void CandCList::clearRows() {
    (void)m_names->Clear();
    // The arrays are emptied along with the box, since entry i of each must belong to line i; old
    // entries left behind would pair new names with the wrong creators or games.
    for (StringArray* a : rowArrays()) a->clear();
}

void CandCList::onSearch(Message* message) {
    // A new reading of the table starts from an empty list.
    if (message->kind() == kind::Aopen && static_cast<Aopen*>(message)->fid == m_search.fid())
        clearRows();
    // The fid test above keeps the opening of some other search from wiping this list. What the
    // search does not accept is passed on.
    if (!m_search.serve(*message)) forward(message);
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
    // Each branch adds exactly one entry to every array its type fills, then one line to the box,
    // so the third record of a fresh list is index 2 everywhere. A branch that skipped an append
    // would shift all later rows of that array.
    switch (m_competitionType) {
    case Club::kClub: {
        const auto* r = static_cast<const club*>(record);
        append(m_passwords, recordText(r->password));
        name = named(r);
        break;
    }
    case Club::kLadder: {
        const auto* r = static_cast<const ladder*>(record);
        // Stored as text because the row arrays hold strings; onTable turns it back with atoi, so
        // a distance of 3 is kept as "3" and read as 3.
        append(m_challengeDistances, std::to_string(r->challenge));
        name = played(r);
        break;
    }
    case Club::kLeague: {
        const auto* r = static_cast<const league*>(record);
        append(m_divisionCounts, std::to_string(r->numdiv));
        name = played(r);
        break;
    }
    default:
        // The default is the knockout, because shown opens no search for a type out of range.
        name = played(static_cast<const knockout*>(record));
        break;
    }
    (void)m_names->SetField(m_names->GetCount(), name.c_str());
}

// ---- join and leave --------------------------------------------------------------------------

int CandCList::selectedLine() {
    // A negative state means that no line is selected. The player is then told so in the words for
    // this type, and the -1 tells the caller to stop.
    const int line = m_names->GetState();
    if (line >= 0) return line;
    if (const Competition* c = competitionOf(m_competitionType))
        error(c->noneSelected, 0);
    else
        logStream << "Club:NO_ITEM_SELECTED: unexpected case" << std::endl;
    return -1;
}

// The password dialog opens just for a club that has a password and was created by someone else.
// With nothing selected the join message is posted all the same, and selectedLine reports the
// missing choice when act runs.
void CandCList::joinPressed() {
    const int line = m_names->GetState();
    if (m_competitionType == Club::kClub && line >= 0 &&
        std::strcmp(param->nickname.c_str(), entry(m_creators, line)) != 0 &&
        entry(m_passwords, line)[0] != '\0') {
        openChild(m_password, entry(m_passwords, line));
        return;
    }
    postSelf(kind::Mcandclist_join);
}

void CandCList::act(bool join) {
    const int line = selectedLine();
    if (line < 0) return;
    const char* name = m_names->GetField(line);
    if (!competitionOf(m_competitionType) || !name) return;
    // The answer arrives later as a separate message, so the line is remembered for complete to
    // remove.
    m_actionLine = line;
    if (sendEntrant(join, m_competitionType, name) < 0) return requestFailed(vkErrorText);
    // The id holds both the action and the type: joins are 1 to 4 and leaves 5 to 8. For a league,
    // type 2, a join is 3 and a leave is 7.
    m_request.start((join ? 1 : 5) + m_competitionType);
}

void CandCList::onJoin(Message*) {
    // Does nothing when the join came without a password dialog.
    m_password.reset();
    act(true);
}

void CandCList::onLeave(Message*) {
    act(false);
}

void CandCList::complete() {
    const int line = m_actionLine;
    // The count is read before the line is deleted, because the loop below compares the arrays
    // with it. With 5 lines the full arrays also hold 5 and lose their entry; a count read
    // afterwards would be 4 and match none of them.
    const int32_t count = m_names->GetCount();
    if (line >= 0 && line < count) {
        (void)m_names->DeleteField(line);
        // Every array the type fills has one entry a line; the others are empty.
        for (StringArray* a : rowArrays())
            if (a->count() == count) a->removeAt(line);
    }
    m_actionLine = 0;
    const int32_t pending = m_request.id();
    // Undoes the numbering made in act: 3 and 7 both give index 2, the league, and an id up to 4
    // means a join. The id must be 1 to 8, which onCreate and onDelete check before coming here,
    // and it is read before finish ends the request.
    const Competition& c = kCompetitions[(pending - 1) % 4];
    error(pending <= 4 ? c.joined : c.left, 0);
    m_request.finish();
}

void CandCList::onCreate(Message*) {
    // A creation counts as an answer only while a join is pending, ids 1 to 4; otherwise it is
    // logged and the list stays as it is.
    if (pending() < 1 || pending() > 4) {
        logStream << "CandCList::service: Acreate unexpected case" << std::endl;
        return;
    }
    complete();
}

void CandCList::onDelete(Message*) {
    // The counterpart for leaves, ids 5 to 8.
    if (pending() < 5 || pending() > 8) {
        logStream << "CandCList::service: Adelete unexpected case" << std::endl;
        return;
    }
    complete();
}

void CandCList::requestFailed(const char* text) {
    // Ends the request without removing a line, so the competition stays in the list and can be
    // tried again.
    m_request.finish();
    error(text, 1);
}

void CandCList::onError(Message* message) {
    // The error is not matched to what was waiting for it, so both the search and any join or
    // leave are ended.
    m_search.failed();
    requestFailed(static_cast<Merror*>(message)->text.c_str());
}

void CandCList::onTime(Message* message) {
    m_search.tick();
    // The search and the request have separate clocks, and both are ticked on each time message.
    // The message is forwarded even when the request has just timed out.
    if (m_request.tick()) requestFailed(vkTextTimedOut);
    forward(message);
}

// ---- details and tables ----------------------------------------------------------------------

void CandCList::onDetails(Message*) {
    const int line = selectedLine();
    if (line < 0) return;
    const char* name = m_names->GetField(line);
    // Mode 1 goes to the player whose nickname is exactly the creator's, letter case included, and
    // mode 2 to anyone else.
    const uint8_t mode = std::strcmp(param->nickname.c_str(), entry(m_creators, line)) == 0 ? 1 : 2;
    std::unique_ptr<Process> form;
    switch (m_competitionType) {
    case Club::kClub:
        form = std::make_unique<NewClub>(self(), mode, name);
        break;
    case Club::kLadder:
        form = std::make_unique<NewLadder>(self(), mode, name);
        break;
    case Club::kLeague:
        form = std::make_unique<NewLeague>(self(), mode, name);
        break;
    case Club::kKnockout:
        form = std::make_unique<NewKnockout>(self(), mode, name);
        break;
    default:
        logStream << "CandCList::service: Mcandclist_details unexpected case" << std::endl;
        return;
    }
    // The new one is up before the one it replaces goes.
    m_formScreen = std::move(form);
}

void CandCList::onTable(Message*) {
    const int line = selectedLine();
    if (line < 0) return;
    const char* name = m_names->GetField(line);
    // Set to 1 only when the list is of competitions the player belongs to; from the list of
    // others the tables open with 0.
    const int32_t challenge = m_membershipType == Club::kMember ? 1 : 0;
    // Points into the array's own string, so the rows must not change before the new screen's
    // constructor has run.
    const char* game = entry(m_games, line);
    std::unique_ptr<Process> table;
    switch (m_competitionType) {
    case Club::kClub:
        table = std::make_unique<ClubMembers>(self(), name, challenge);
        break;
    case Club::kLadder:
        table = std::make_unique<LadderTable>(
            self(), name, game, std::atoi(entry(m_challengeDistances, line)), challenge);
        break;
    case Club::kLeague:
        table = std::make_unique<LeagueTable>(self(), name, game,
                                              std::atoi(entry(m_divisionCounts, line)), challenge);
        break;
    case Club::kKnockout:
        table = std::make_unique<KnockoutDraw>(self(), name, game, challenge);
        break;
    default:
        logStream << "CandCList::service: Mcandclist_table unexpected case" << std::endl;
        return;
    }
    // The table already open, if there is one, is replaced only here; the early returns above
    // leave it standing.
    m_tableScreen = std::move(table);
}

void CandCList::onPasswordCancel(Message*) {
    // No request was started while the password was being asked for, so there is nothing to undo.
    m_password.reset();
}

void CandCList::onTableEnd(Message*) {
    // One pointer holds whichever of the four table screens is open, so the four end messages can
    // share this handler.
    m_tableScreen.reset();
}

void CandCList::onFormEnd(Message*) {
    m_formScreen.reset();
}

// ---- input -----------------------------------------------------------------------------------

// While a join or leave is on its way the mouse buttons do nothing, not even a press.
void CandCList::onMouse(Message* message) {
    // A second join or leave let through now would overwrite the remembered line and the request
    // id, and complete would then remove the wrong line or give the wrong message.
    if (m_request.busy()) return;
    Panel::service(message);
}
