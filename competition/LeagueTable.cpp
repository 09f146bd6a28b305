/*
 * Shows one division of a league at a time, with the results of each entrant. The base feeds the
 * rows to fillRow and the button messages to own. The paging buttons call page, which moves
 * m_currentDivision, shows its number and opens a new browser for that division. The number in the
 * field and the rows below it must change together.
 */
#include "competition/LeagueTable.h"

#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstdio>
#include <string>

namespace {
// The header takes next as extra(0) and previous as extra(1), so this order must stay.
const ButtonRow kPaging[] = {
    {"next", {211, 244, 15, 15}, "y_s_rigt", "b_s_rigt", "b_s_rigt"},
    {"previous", {178, 244, 15, 15}, "y_s_left", "b_s_left", "b_s_left"},
};
const TableColumn kLeagueColumns[] = {
    {"entrant", {261, 205, 160, 90}, true}, {"played", {426, 205, 19, 90}, false},
    {"won", {450, 205, 19, 90}, false},     {"lost", {473, 205, 19, 90}, false},
    {"drawn", {496, 205, 19, 90}, false},   {"points", {519, 205, 19, 90}, false},
};
const TableLayout kLeagueLayout{
    .className = "LeagueTable",
    .background = "leagel",
    .up = {233, 205, 23, 23},
    .down = {233, 266, 23, 23},
    .name = {239, 166, 318, 13},
    .extra = kPaging,
    .columns = kLeagueColumns,
    .kind = kLeagueTable,
    .browserType = 12,
    .fid = 13,
    .empty = "No league members found",
    .ended = kind::Mleaguetable_end,
    .challenge = kind::Mleaguetable_challenge,
    .playerCV = kind::Mleaguetable_playercv,
};
} // namespace

// The paging buttons are built for every league but listed only when there is more than one
// division. That is why onPress below can use them without a test.
LeagueTable::LeagueTable(Address owner, const char* name, const char* game, int32_t divisions,
                         int32_t challenge)
    : CompetitionTable(kLeagueLayout, owner, name, game, challenge, divisions > 1),
      m_divisions(divisions) {
    DisplaySet& d = *displaySet;
    // Starts at 1 to agree with the initial m_currentDivision.
    m_division.reset(
        new_Field("division", d.full_frame, Rect(194, 245, 15, 13), d.normal_font, d.text_cursor));
    (void)m_division->SetText("1");
    m_divisionEntry = std::make_unique<DataEntry>(0, m_division.get());
    (void)entries.append(m_divisionEntry.get());
    onPress(nextButton(), [this] { page(1); });
    onPress(previousButton(), [this] { page(-1); });
}

// The entry belongs to this class and is destroyed before the base's destructor runs, so the list
// must let go of it first.
LeagueTable::~LeagueTable() {
    // The base's destructor traces and restores; the division field goes with the rest.
    entries.clear();
}

void LeagueTable::fillRow(const void* found) {
    const auto& r = *static_cast<const leentrant*>(found);
    // Games played is not read from the record but added up: 5 won, 2 drawn and 3 lost show as 10.
    // Lost stands before drawn, as in the columns.
    putRow({recordText(r.player), std::to_string(r.gameswon + r.gamesdrawn + r.gameslost),
            std::to_string(r.gameswon), std::to_string(r.gameslost), std::to_string(r.gamesdrawn),
            std::to_string(r.points)});
}

void LeagueTable::page(int step) {
    // Tested before the division moves, so a refused press leaves the number and the rows as they
    // were.
    if (searching()) return error("Search in progress");
    m_currentDivision += step;
    // Paging goes round: with 3 divisions, next from 3 gives 4 and so 1, and previous from 1 gives
    // 0 and so 3.
    if (m_currentDivision > m_divisions) m_currentDivision = 1;
    if (m_currentDivision < 1) m_currentDivision = m_divisions;
    (void)m_division->SetText(std::to_string(m_currentDivision).c_str());
    const char* name = m_competitionName ? m_competitionName : "";
    char filter[64];
    // The filter is the name and the division with a comma between, such as "Spring,2".
    std::snprintf(filter, sizeof filter, "%s,%d", name, int(m_currentDivision));
    (void)openBrowser(name, filter);
    // Done whether or not the browser opened, so the former division's rows do not stay under the
    // new number.
    clearColumns();
}

bool LeagueTable::own(Message* message) {
    switch (message->kind()) {
    case kind::Mleaguetable_challenge: {
        // No rule on whom: any entrant selected may be challenged.
        const int s = selected(entrant());
        if (s >= 0) startChallenge(entrant()->GetField(s));
        return true;
    }
    case kind::Mleaguetable_playercv:
        selectedCV(entrant());
        return true;
    default:
        return false;
    }
}
