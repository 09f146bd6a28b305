/*
 * Shows one club, ladder, league or knockout as rows spread over parallel scroll boxes, and lets
 * the player open another player's CV or challenge him. The rows come from a browser that shown
 * opens with the competition's name as filter; its answers arrive in handle, go to m_search and
 * come back through fillRow. A challenge is gathered in m_proposal: startChallenge puts in the
 * names, the game dialog (clubs only) and the time dialog add the rest, and timeChosen sends it.
 * From then m_create marks it as out, and mouse clicks are swallowed, until an Acreate or Merror
 * ends it.
 */
#include "competition/CompetitionTable.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/PlayerCV.h"
#include "noticeboard/ProposalRows.h"
#include "noticeboard/TimeDialogs.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstring>

namespace {
constexpr Point kAt(165, 140);
} // namespace

// The competition's name is kept as a pointer and read again in shown and startChallenge, so the
// caller's string must outlive the table.
CompetitionTable::CompetitionTable(const TableLayout& layout, Address owner, const char* name,
                                   const char* game, int32_t challenge, bool extraListed)
    : Dialog(layout.className, owner, true, layout.background, kAt), m_layout(layout),
      m_competitionName(name), m_gameName(game),
      m_search(
          layout.browserType, layout.fid, layout.empty,
          [this](const void* record) { fillRow(record); },
          [this](const char* text, int kind) { error(text, kind); }) {
    DisplaySet& d = *displaySet;
    m_continue.reset(buildButton(kTableContinue));
    m_challenge.reset(buildButton(kTableChallenge));
    m_playerCV.reset(buildButton(kTablePlayerCV));
    m_up.reset(buildButton({"up", layout.up, "yup", "yupm", "bup"}));
    m_down.reset(buildButton({"down", layout.down, "ydown", "ydownm", "bdown"}));
    for (const ButtonRow& row : layout.extra) m_extra.emplace_back(buildButton(row));
    m_name.reset(new_Field("name", d.full_frame, layout.name, d.normal_font, d.text_cursor));
    (void)m_name->SetText(name ? name : "");
    m_nameEntry = std::make_unique<DataEntry>(0, m_name.get());
    for (const TableColumn& c : layout.columns)
        m_columns.emplace_back(new_ScrollBox(c.name, d.full_frame, c.rect, d.normal_font,
                                             d.high_font, c.selectable ? d.hotfont : d.normal_font,
                                             c.selectable));
    (void)buttons.append(m_continue.get());
    // The challenge button is built and given its action in either case; left out of buttons, it
    // is simply not offered. The extra buttons work likewise, but get no press action here.
    if (challenge) (void)buttons.append(m_challenge.get());
    for (Button* b : {m_playerCV.get(), m_up.get(), m_down.get()}) (void)buttons.append(b);
    if (extraListed)
        for (const auto& b : m_extra) (void)buttons.append(b.get());
    (void)entries.append(m_nameEntry.get());
    for (const auto& c : m_columns) (void)scrollBoxes.append(c.get());
    finish();
    // After the bar's, which the table looks at first.
    onPress(m_continue.get(), layout.ended);
    // A press only posts the layout's message to this table; the work is done where that message
    // is handled.
    onPress(m_challenge.get(), [this] { postSelf(m_layout.challenge); });
    onPress(m_playerCV.get(), [this] { postSelf(m_layout.playerCV); });
    onPress(m_up.get(), [this] { scroll(1); });
    onPress(m_down.get(), [this] { scroll(0); });
}

CompetitionTable::~CompetitionTable() {
    traceGone();
    // The bar goes before the dialogs still open, which go with the members.
    m_common.reset();
    // A close is refused while an answer is on its way; the browser is closed when it comes,
    // so the fid is free for the next table and the answer reaches no screen.
    (void)vkFileAbandon(m_layout.fid);
}

// Writes one text per column, left to right, all at the row rows() gives. Texts beyond the last
// column are dropped: with three columns, a fourth text goes nowhere.
void CompetitionTable::putRow(std::initializer_list<std::string> texts) {
    size_t i = 0;
    for (const std::string& text : texts)
        if (i < m_columns.size()) (void)m_columns[i++]->SetField(rows(), text.c_str());
}

// The chosen row's index, or a negative number after the player was told; callers must test it
// before using it as a row.
int CompetitionTable::selected(ScrollBox* column) {
    const int s = column->GetState();
    if (s < 0) error("No player has been selected");
    return s;
}

void CompetitionTable::selectedCV(ScrollBox* column) {
    const int s = selected(column);
    if (s >= 0) openCV(column->GetField(s));
}

bool CompetitionTable::openBrowser(const char* name, const std::string& filter) {
    // The service splits its filter at ',' and reads '*' as any: such a name would show
    // another competition's rows, or every competition's.
    if (!filterNameSafe(name)) {
        error(kFilterNameText);
        PendingRequest::pointerBack();
        return false;
    }
    // The failure text is read straight after the failed open, as vkErrorText is shared by the
    // service calls.
    if (!m_search.open("", filter.c_str())) {
        const SearchFailure failure = searchFailure(vkErrorText);
        error(failure.text, failure.kind);
        return false;
    }
    return true;
}

void CompetitionTable::shown() {
    const char* name = m_competitionName ? m_competitionName : "";
    (void)openBrowser(name, name);
}

void CompetitionTable::clearColumns() {
    for (const auto& c : m_columns) (void)c->Clear();
}

// Every column gets the same step, so that the texts of one row stay side by side.
void CompetitionTable::scroll(int option) {
    for (const auto& c : m_columns) (void)c->Scroll(option);
}

// Starts from a zero-filled record, so the competition names and the start stay empty until a
// later step sets them.
proposal newChallenge(const char* opponent) {
    proposal challenge{};
    copyText(challenge.player, param->nickname);
    copyText(challenge.opponent, opponent);
    challenge.number = 2;
    challenge.minskill = 1;
    challenge.maxskill = 10;
    return challenge;
}

// Returns what vkCreate returns; timeChosen takes a negative result as a refusal.
int createChallenge(proposal& challenge, const Mnew_time_ok& chosen) {
    copyText(challenge.start, chosen.now ? "NOW" : chosen.time.c_str());
    return vkCreate(RECORD_proposal, &challenge);
}

// Replaces whatever an earlier, cancelled challenge left in m_proposal, then sets just the one
// name field that matches the table's kind.
void CompetitionTable::startChallenge(const char* opponent) {
    m_proposal = newChallenge(opponent);
    copyText(m_proposal.game, m_gameName);
    switch (m_layout.kind) {
    case kClubTable:
        copyText(m_proposal.club, m_competitionName);
        // A club has no game of its own: the time comes once the game is chosen.
        openChild(m_gameDialog);
        return;
    case kLadderTable:
        copyText(m_proposal.ladder, m_competitionName);
        break;
    case kLeagueTable:
        copyText(m_proposal.league, m_competitionName);
        break;
    case kKnockoutTable:
        copyText(m_proposal.knockout, m_competitionName);
        break;
    }
    openChild(m_timeDialog);
}

// The message is still read after the dialog is destroyed, so it must not be owned by that dialog;
// timeChosen relies on the same.
void CompetitionTable::gameChosen(Message* message) {
    m_gameDialog.reset();
    copyText(m_proposal.game, static_cast<Mnew_game_ok*>(message)->game);
    openChild(m_timeDialog);
}

void CompetitionTable::timeChosen(Message* message) {
    m_timeDialog.reset();
    if (createChallenge(m_proposal, *static_cast<Mnew_time_ok*>(message)) < 0)
        return failed(vkErrorText);
    // Started only once the create was accepted, so a refused one does not leave the table
    // ignoring clicks.
    m_create.start(RECORD_proposal);
}

void CompetitionTable::openCV(const char* nickname) {
    openChild(m_cvPanel, nickname);
}

void CompetitionTable::closeCV() {
    m_cvPanel.reset();
}

void CompetitionTable::failed(const char* text) {
    error(text);
    m_create.finish();
}

bool CompetitionTable::handle(Message* message) {
    if (own(message)) return true;
    switch (message->kind()) {
    case kind::Merror:
        // An Merror does not say here which request it answers, so both the search and the create
        // are ended.
        m_search.failed();
        failed(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Mmouse_ldown:
    // False when no create is out, which leaves the click to the usual handling.
    case kind::Mmouse_lup:
        // While the proposal is on its way a click does nothing, not even the press.
        return m_create.busy();
    case kind::Aopen:
        // Another browser's open came here, not to its screen: read on, its rows reach it.
        if (!m_search.serve(*message)) (void)vkFileNext(static_cast<Aopen*>(message)->fid);
        return true;
    case kind::Anext:
    case kind::Aclose:
        // An answer the search does not take as its own is passed on, not dropped.
        if (!m_search.serve(*message)) forward(message);
        return true;
    case kind::Acreate:
        // With no create out the answer belongs to nothing started here: it is logged and no
        // success is shown.
        if (!m_create.busy()) {
            logStream << m_layout.className << "::service: acreate unexpected case" << std::endl;
            return true;
        }
        error("Proposal created", 0);
        m_create.finish();
        return true;
    case kind::Mnew_game_ok:
        gameChosen(message);
        return true;
    case kind::Mnew_game_cancel:
        m_gameDialog.reset();
        return true;
    case kind::Mnew_time_ok:
        timeChosen(message);
        return true;
    case kind::Mnew_time_cancel:
        m_timeDialog.reset();
        return true;
    case kind::Mplayercv_ok:
        closeCV();
        return true;
    case kind::Mtime:
        // The create and the search are timed separately, and the tick is then forwarded, since
        // this table is not its only user.
        if (m_create.tick()) error(vkTextTimedOut);
        m_search.tick();
        forward(message);
        return true;
    default:
        return false;
    }
}
