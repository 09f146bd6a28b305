/*
 * Lists a ladder's entrants from the top and limits whom the player may challenge. Rows come in
 * through fillRow, and the line an entrant stands on is what the challenge rule counts with. The
 * button messages arrive in own; a challenge passes checkLadderChallenge before the base starts
 * the proposal.
 */
#include "competition/LadderTable.h"

#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "screens/client.h"
#include "ui/ScrollBox.h"

#include <string>

namespace {
const TableColumn kLadderColumns[] = {
    {"position", {273, 197, 27, 98}, false},
    {"entrant", {305, 197, 241, 98}, true},
};
const TableLayout kLadderLayout{
    .className = "LadderTable",
    .background = "ladel",
    .up = {245, 197, 23, 23},
    .down = {245, 267, 23, 23},
    .name = {239, 166, 318, 13},
    .extra = {},
    .columns = kLadderColumns,
    .kind = kLadderTable,
    .browserType = 10,
    .fid = 12,
    .empty = "No ladder members found",
    .ended = kind::Mladdertable_end,
    .challenge = kind::Mladdertable_challenge,
    .playerCV = kind::Mladdertable_playercv,
};
} // namespace

const char* checkLadderChallenge(const char* nickname, ScrollBox* column, int selected,
                                 int32_t distance) {
    const int own = column->Find(nickname ? nickname : "");
    // Not among the rows so far (they may still be arriving): no place to count from.
    if (own < 0) return "Your place in this ladder is not shown";
    // Equality has to be caught here, since a difference of 0 would pass both tests below.
    if (own == selected) return "You cannot challenge yourself";
    if (own < selected) return "The selected player is ranked lower than yourself";
    if (own - selected > distance)
        return "The selected player is beyond the allowed challenge distance";
    return nullptr;
}

LadderTable::LadderTable(Address owner, const char* name, const char* game, int32_t distance,
                         int32_t challenge)
    : CompetitionTable(kLadderLayout, owner, name, game, challenge), m_distance(distance) {}

void LadderTable::fillRow(const void* found) {
    // Numbered in the order the rows come, whatever their own position fields hold.
    putRow({std::to_string(rows() + 1), recordText(static_cast<const laentrant*>(found)->player)});
}

void LadderTable::challenge() {
    const int s = selected(entrant());
    // No message is needed here: selected() has already told the owner that nothing is selected.
    if (s < 0) return;
    // The place is looked up afresh at each challenge, so rows that arrived since the last try
    // count.
    if (const char* why = checkLadderChallenge(param->nickname.c_str(), entrant(), s, m_distance))
        return error(why);
    startChallenge(entrant()->GetField(s));
}

bool LadderTable::own(Message* message) {
    switch (message->kind()) {
    case kind::Mladdertable_challenge:
        challenge();
        return true;
    case kind::Mladdertable_playercv:
        selectedCV(entrant());
        return true;
    default:
        return false;
    }
}
