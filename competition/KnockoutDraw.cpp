#include "competition/KnockoutDraw.h"

#include "config/Param.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "ui/ScrollBox.h"

#include <cstring>

namespace {
const TableColumn kKnockoutColumns[] = {
    {"match", {200, 205, 12, 86}, true},    {"round", {215, 205, 12, 86}, false},
    {"player1", {230, 205, 172, 86}, true}, {"player2", {414, 205, 172, 86}, true},
    {"result", {596, 205, 8, 86}, false},
};
const TableLayout kKnockoutLayout{"KnockoutDraw",
                                  "knocel",
                                  {174, 205, 23, 23},
                                  {174, 267, 23, 23},
                                  {240, 166, 316, 13},
                                  nullptr,
                                  0,
                                  kKnockoutColumns,
                                  5,
                                  kKnockoutTable,
                                  8,
                                  14,
                                  "No knockout draw found"};
} // namespace

KnockoutDraw::KnockoutDraw(Address owner, const char* name, const char* game, int32_t challenge)
    : CompetitionTableOf(kKnockoutLayout, owner, name, game, challenge) {}

void KnockoutDraw::fillRow(const void* found) {
    const auto& r = *static_cast<const kndraw*>(found);
    putRow({decimal(r.match), decimal(r.round), recordText(r.player1), recordText(r.player2), ""});
}

void KnockoutDraw::challenge() {
    const int s = match()->GetState();
    if (s < 0) return refuse("No match has been selected");
    // Compared as the proposal will hold the nickname, cut to its field.
    char self[21];
    std::strncpy(self, param->nickname.c_str(), sizeof self - 1);
    self[sizeof self - 1] = 0;
    const char* one = player1()->GetField(s);
    const char* two = player2()->GetField(s);
    if (one && std::strcmp(one, self) == 0)
        startChallenge(two);
    else if (two && std::strcmp(two, self) == 0)
        startChallenge(one);
    else
        refuse("This match does not involve you");
}

void KnockoutDraw::playerCV() {
    int s = player1()->GetState();
    if (s >= 0) return openCV(player1()->GetField(s));
    s = player2()->GetState();
    if (s >= 0) return openCV(player2()->GetField(s));
    refuse("No player has been selected");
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
