/*
 * Fits CompetitionTable out for one club: a constant layout gives it the column, the button places
 * and the message kinds, fillRow turns a record into a line of text, and own answers the challenge
 * and CV messages for the selected line. No state is kept here; the base holds the column of
 * names.
 */
#include "competition/ClubMembers.h"

#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "ui/ScrollBox.h"

namespace {
const TableColumn kMemberColumns[] = {
    {"member", {272, 197, 274, 94}, true},
};
const TableLayout kMembersLayout{
    .className = "ClubMembers",
    .background = "clubel",
    .up = {245, 197, 23, 23},
    .down = {245, 267, 23, 23},
    .name = {240, 166, 315, 13},
    .extra = {},
    .columns = kMemberColumns,
    .kind = kClubTable,
    .browserType = 5,
    .fid = 6,
    .empty = "No club members found",
    .ended = kind::Mclubmember_end,
    .challenge = kind::Mclubmember_challenge,
    .playerCV = kind::Mclubmember_playercv,
};
} // namespace

// A null name becomes an empty string, so the base is not handed null.
ClubMembers::ClubMembers(Address owner, const char* name, int32_t challenge)
    : CompetitionTable(kMembersLayout, owner, name ? name : "", "", challenge) {}

Button* ClubMembers::button(const char* name) const {
    return namedButton(name,
                       {{"continue", proceed()},
                        {"challenge", challengeButton()},
                        {"playercv", playerCVButton()},
                        {"up", up()},
                        {"down", down()}},
                       &common());
}

void ClubMembers::fillRow(const void* record) {
    putRow({recordText(static_cast<const clubmember*>(record)->player)});
}

bool ClubMembers::own(Message* message) {
    switch (message->kind()) {
    case kind::Mclubmember_challenge: {
        // There is no rule on whom: a member may challenge himself.
        const int s = selected(members());
        // A negative index means there is no line to act on; index 0 is the first member and
        // counts.
        if (s >= 0) startChallenge(members()->GetField(s));
        return true;
    }
    case kind::Mclubmember_playercv:
        selectedCV(members());
        return true;
    default:
        return false;
    }
}
