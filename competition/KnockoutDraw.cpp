/*
 * Shows a knockout's matches on the common table, one row for each draw record. The base brings
 * the records to fillRow and the table's own button messages to own, which starts a challenge or
 * opens a CV. A challenge goes by the selected match, a CV by the player selected in either name
 * column.
 */
#include "competition/KnockoutDraw.h"

#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "screens/client.h"
#include "ui/ScrollBox.h"

#include <cstring>
#include <string>

namespace {
// The order is fixed by the column numbers in the header's accessors and by the texts in fillRow;
// all three must change together.
const TableColumn kKnockoutColumns[] = {
    {"match", {200, 205, 12, 86}, true},    {"round", {215, 205, 12, 86}, false},
    {"player1", {230, 205, 172, 86}, true}, {"player2", {414, 205, 172, 86}, true},
    {"result", {596, 205, 8, 86}, false},
};
const TableLayout kKnockoutLayout{
    .className = "KnockoutDraw",
    .background = "knocel",
    .up = {174, 205, 23, 23},
    .down = {174, 267, 23, 23},
    .name = {240, 166, 316, 13},
    .extra = {},
    .columns = kKnockoutColumns,
    .kind = kKnockoutTable,
    .browserType = 8,
    .fid = 14,
    .empty = "No knockout draw found",
    .ended = kind::Mknockoutdraw_end,
    .challenge = kind::Mknockoutdraw_challenge,
    .playerCV = kind::Mknockoutdraw_playercv,
};
} // namespace

KnockoutDraw::KnockoutDraw(Address owner, const char* name, const char* game, int32_t challenge)
    : CompetitionTable(kKnockoutLayout, owner, name, game, challenge) {}

void KnockoutDraw::fillRow(const void* found) {
    const auto& r = *static_cast<const kndraw*>(found);
    // The result column gets an empty text, which keeps its lines level with the other four.
    putRow({std::to_string(r.match), std::to_string(r.round), recordText(r.player1),
            recordText(r.player2), ""});
}

// The player must be one of the two in the selected match; the other one becomes the opponent.
// With A against B selected, A challenges B and B challenges A.
void KnockoutDraw::challenge() {
    const int s = match()->GetState();
    if (s < 0) return error("No match has been selected");
    // Compared as the proposal will hold the nickname, cut to its field.
    char nickname[sizeof proposal::player];
    copyText(nickname, param->nickname);
    const char* one = player1()->GetField(s);
    const char* two = player2()->GetField(s);
    if (one && std::strcmp(one, nickname) == 0)
        startChallenge(two);
    else if (two && std::strcmp(two, nickname) == 0)
        startChallenge(one);
    else
        error("This match does not involve you");
}

// Reads the states directly because selected() would complain about an empty first column before
// the second was tried. With a selection in both, player1 wins.
void KnockoutDraw::playerCV() {
    int s = player1()->GetState();
    if (s >= 0) return openCV(player1()->GetField(s));
    s = player2()->GetState();
    if (s >= 0) return openCV(player2()->GetField(s));
    error("No player has been selected");
}

bool KnockoutDraw::own(Message* message) {
    switch (message->kind()) {
    case kind::Mknockoutdraw_challenge:
        challenge();
        return true;
    case kind::Mknockoutdraw_playercv:
        playerCV();
        return true;
    case kind::Mplayercv_ok:
        closeCV();
        // The next CV asks for a new choice.
        (void)player1()->SetState(-1);
        (void)player2()->SetState(-1);
        return true;
    default:
        return false;
    }
}
