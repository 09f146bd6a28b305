/*
 * Keeps the list of proposals shown on a screen and runs the search and the room requests behind
 * it. ProposalRows holds parallel scroll boxes, one per column, in which the same index is the
 * same proposal. ProposalList opens a browser and asks for one record at a time: opened requests
 * the first, and next appends a row and requests the following one. Locking in and leaving a room
 * are tracked by m_lock, apart from the search in m_search, and failures go to the screen through
 * m_report.
 */
#include "noticeboard/ProposalRows.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "screens/client.h"
#include "service/Browser.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Panel.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
// Names which fonts a column uses for its normal, selected and hot lines; buildList does the
// mapping.
enum class FontSet { Icon, Pick, Status, Plain };

struct ListRow {
    // A pointer to member, so one table can build every column of whichever ProposalRows object it
    // is applied to.
    std::unique_ptr<ScrollBox> ProposalRows::*slot;
    const char* name;
    Rect rect;
    FontSet fonts;
    int selectable;
};

// In the order built.
const ListRow kLists[] = {
    {&ProposalRows::icon, "iconsb", {175, 200, 11, 83}, FontSet::Icon, 0},
    {&ProposalRows::game, "gamesb", {188, 199, 115, 83}, FontSet::Pick, 1},
    {&ProposalRows::line, "linesb", {305, 200, 11, 83}, FontSet::Status, 0},
    {&ProposalRows::proposer, "propsb", {318, 199, 181, 83}, FontSet::Pick, 1},
    {&ProposalRows::time, "timesb", {501, 199, 49, 83}, FontSet::Plain, 0},
    {&ProposalRows::number, "slotsb", {568, 199, 15, 83}, FontSet::Plain, 0},
    {&ProposalRows::skill, "skilsb", {588, 199, 31, 83}, FontSet::Plain, 0},
    {&ProposalRows::id, "propid", {1, 1, 1, 1}, FontSet::Plain, 0},
    {&ProposalRows::kind, "gkind", {1, 1, 1, 1}, FontSet::Plain, 0},
};

// Starts from the plain fonts and changes only what the column needs. Icon and Status use one font
// for normal and selected, so a selected line looks no different there.
ScrollBox* buildList(const ListRow& row) {
    DisplaySet& d = *displaySet;
    Font* normal = d.normal_font;
    Font* selected = d.high_font;
    Font* hot = d.normal_font;
    switch (row.fonts) {
    case FontSet::Icon:
        normal = selected = d.clubtype_font;
        break;
    case FontSet::Pick:
        hot = d.hotfont;
        break;
    case FontSet::Status:
        normal = selected = d.status_font;
        break;
    case FontSet::Plain:
        break;
    }
    return new_ScrollBox(row.name, d.full_frame, row.rect, normal, selected, hot, row.selectable);
}
} // namespace

ProposalRows::ProposalRows() = default;
ProposalRows::~ProposalRows() = default;

void ProposalRows::build() {
    for (const ListRow& row : kLists) (this->*row.slot).reset(buildList(row));
}

// The id box is never entered, and kind only on request, yet both are still filled by append and
// read by row index.
void ProposalRows::enter(Panel& panel, bool withKind) const {
    for (const auto* box : {&icon, &game, &proposer, &time, &number, &skill, &line})
        (void)panel.scrollBoxes.append(box->get());
    if (withKind) (void)panel.scrollBoxes.append(kind.get());
}

// The first match wins: a record with both a ladder and a league gives "L". With none of the three
// set it is "F".
const char* proposalIcon(const proposal& record) {
    if (record.ladder[0]) return "L";
    if (record.league[0]) return "E";
    if (record.knockout[0]) return "K";
    return "F";
}

// Adds one line to each of the nine boxes. Leaving one out would shift its later lines against the
// others, and idAt would then return another proposal's id.
void ProposalRows::append(const proposal& record) {
    char text[32];
    (void)icon->AddField(proposalIcon(record));
    (void)game->AddField(recordText(record.game).c_str());
    std::snprintf(text, sizeof text, "%c", record.online);
    (void)line->AddField(text);
    (void)proposer->AddField(recordText(record.player).c_str());
    (void)time->AddField(recordText(record.start).c_str());
    std::snprintf(text, sizeof text, "%d-%d", record.minskill, record.maxskill);
    (void)skill->AddField(text);
    std::snprintf(text, sizeof text, "%d", record.id);
    (void)id->AddField(text);
    std::snprintf(text, sizeof text, "%c", record.vornakelcompliant);
    (void)kind->AddField(text);
    std::snprintf(text, sizeof text, "%d", record.number);
    (void)number->AddField(text);
}

// Takes in the boxes that are not on the panel too, since old ids left behind would be matched
// with new rows.
void ProposalRows::clear() {
    for (const auto* box : {&icon, &game, &proposer, &time, &skill, &number, &id, &kind, &line})
        (void)(*box)->Clear();
}

// The visible columns move together so that each line still reads across. The id and kind boxes
// are left alone, as they are read by index.
void ProposalRows::scroll(int option) {
    for (const auto* box : {&icon, &game, &proposer, &time, &number, &skill, &line})
        (void)(*box)->Scroll(option);
}

// Turns the text written by append back into a number. A row without a line gives 0.
int32_t ProposalRows::idAt(int row) {
    const char* text = id->GetField(row);
    return text ? int32_t(std::strtol(text, nullptr, 10)) : 0;
}

namespace {
// The proposal browser, "registry/proposal".
constexpr int32_t kProposalBrowser = 14;
} // namespace

BrowserClose::~BrowserClose() {
    // A close is refused while an answer is on its way: the browser is abandoned instead, to
    // close as that answer arrives, so that the answer reaches no screen and the fid is free
    // for the next visit.
    for (int32_t fid : m_fids) (void)vkFileAbandon(fid);
    PendingRequest::pointerBack();
}

ProposalList::ProposalList(const char* name, int32_t fid, Report report)
    : m_close{fid}, m_name(name), m_fid(fid), m_report(std::move(report)) {}

// With redo the old rows are cleared, but only after the open has been accepted, so a refused
// search leaves the list as it was.
void ProposalList::open(bool redo) {
    if (vkFileOpen(kProposalBrowser, m_fid, "", key.c_str()) < 0) {
        const SearchFailure failure = searchFailure(vkErrorText);
        // No search of this list goes on: the hourglass set for it goes, unless some request
        // still out keeps it.
        PendingRequest::pointerBack();
        m_report(failure.text, failure.kind);
        return;
    }
    m_search.start();
    if (!redo) return;
    (void)total->SetText("0");
    rows.clear();
}

// Asks for the first record on whichever fid was opened, but reports a failure only for this
// list's own.
void ProposalList::opened(int32_t fid) {
    if (vkFileNext(fid) < 0 && fid == m_fid) endSearch(vkErrorText, 1);
}

void ProposalList::endSearch(const char* text, int kind) {
    m_search.finish();
    setCursor(kCursorPointer);
    m_report(text, kind);
}

// False means the answer belongs to another browser and the caller must deal with it. True means
// it was this list's, even if it held no record or ended in an error.
bool ProposalList::next(const Anext& answer) {
    if (answer.fid != m_fid) return false;
    m_search.finish();
    // Whoever set the wait cursor meanwhile, a row read gives the pointer back.
    setCursor(kCursorPointer);
    // Handle 0 carries no record, so there is no row to add and no further read to ask for.
    if (answer.record == 0) return true;
    const auto* record =
        static_cast<const proposal*>(browserRecord(m_fid, kProposalBrowser, answer.record));
    if (!record) {
        // Not a row of this search: reading on would fill the list with garbage.
        (void)vkFileClose(m_fid);
        endSearch("Unexpected record from the service", 2);
        return true;
    }
    rows.append(*record);
    // The row is already in the list, so a failed read still leaves it there and the total below
    // counts it.
    if (vkFileNext(m_fid) < 0) endSearch(vkErrorText, 1);
    char text[16];
    std::snprintf(text, sizeof text, "%d", rows.game->GetCount());
    (void)total->SetText(text);
    return true;
}

// True only when this list's own search closed without a single row, which lets the caller tell an
// empty result from the normal end of a filled list.
bool ProposalList::closedEmpty(int32_t fid) {
    if (fid != m_fid || rows.game->GetCount() != 0) return false;
    m_search.finish();
    return true;
}

void ProposalList::lockIn() {
    const int r = rows.game->GetState();
    if (r < 0) return m_report("No Game Selected", 1);
    // Started before the request, so that lockFailed has a wait to end if vkLockin refuses at
    // once.
    m_lock.start(1);
    if (vkLockin(rows.idAt(r)) < 0) lockFailed(vkErrorText);
}

// Reads the selection as it is when the answer arrives, not as it was when lockIn ran. With none
// selected it returns false and leaves row untouched.
bool ProposalList::lockedIn(RoomRow& row) {
    m_lock.finish();
    m_roomClosed = false;
    const int r = rows.game->GetState();
    if (r < 0) {
        logStream << m_name << ": lock-in with no row selected" << std::endl;
        return false;
    }
    auto line = [r](const std::unique_ptr<ScrollBox>& box) {
        const char* text = box->GetField(r);
        return std::string(text ? text : "");
    };
    row.id = rows.idAt(r);
    row.game = line(rows.game);
    row.proposer = line(rows.proposer);
    row.time = line(rows.time);
    row.skill = line(rows.skill);
    // The proposal counts as the player's own when the proposer's text equals the nickname
    // exactly, capitals included.
    row.own = row.proposer == param->nickname.c_str() ? 1 : 0;
    row.kind = line(rows.kind);
    return true;
}

void ProposalList::lockedOut(bool roomOpen) {
    m_lock.finish();
    // While the room is still open this is the service closing it: the client API has no room
    // left to leave, so the way back asks for nothing.
    if (roomOpen) m_roomClosed = true;
}

// m_roomClosed spares one request only: after the service closes the room, the first call clears
// the flag and sends nothing, and a later call sends vkLockout again.
void ProposalList::leaveRoom() {
    if (m_roomClosed) {
        // Already out, and the search behind the room has been redone.
        m_roomClosed = false;
        return;
    }
    m_lock.start(2);
    if (vkLockout() < 0) lockFailed(vkErrorText);
}

// Null means no player was selected and the report has been made; a selected row without text
// gives an empty string. It goes by the proposer column's selection, while lockIn goes by the game
// column's.
const char* ProposalList::cvPlayer() {
    const int r = rows.proposer->GetState();
    if (r < 0) {
        m_report("No Player Selected", 1);
        return nullptr;
    }
    const char* nickname = rows.proposer->GetField(r);
    return nickname ? nickname : "";
}

void ProposalList::lockFailed(const char* text) {
    m_lock.finish();
    setCursor(kCursorPointer);
    m_report(text, 1);
}

// Ends both waits, the search and the lock, but reports the text once.
void ProposalList::failed(const char* text) {
    m_search.finish();
    lockFailed(text);
}

// The two waits run out independently, and each timeout ends only its own.
void ProposalList::tick() {
    if (m_search.tick()) endSearch(vkTextTimedOut, 1);
    if (m_lock.tick()) lockFailed(vkTextTimedOut);
}

const char* const kFilterNameText = "Names cannot contain ',' or '*'";

// Null is refused and an empty text passes. "A,B" is refused because a comma separates the parts
// of a filter.
bool filterNameSafe(const char* text) {
    return text && !std::strpbrk(text, ",*");
}

// Compares addresses, not characters, so it must be given vkErrorText itself; a copy of the same
// words would end in the last case.
SearchFailure searchFailure(const char* apiError) {
    if (apiError == vkTextInUse) return {"Search in progress", 1};
    if (apiError == vkTextBadFid) return {"BAD FID", 2};
    return {"Unexpected return from vkFileOpen", 2};
}

// Gives a record only if the fid is in range, its browser has the expected type and that browser
// lists the handle. The caller casts the result to the record type, so a handle from another
// browser must end as null here.
const void* browserRecord(int32_t fid, int32_t type, int32_t handle) {
    if (fid < 0 || fid >= kFidCount || handle == 0) return nullptr;
    const Browser* browser = fidTable[fid];
    if (!browser || browser->type != type) return nullptr;
    for (int16_t i = 0; i < browser->count(); ++i)
        if (browser->handleAt(i) == handle) return recordTable().find(handle);
    return nullptr;
}
