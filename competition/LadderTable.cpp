#include "competition/LadderTable.h"

#include "config/Param.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "ui/ScrollBox.h"

#include <cstdio>

namespace {
const TableColumn kColumns[] = {
    {"position", {273, 197, 27, 98}, false},
    {"entrant", {305, 197, 241, 98}, true},
};
const TableLayout kLayout{"LadderTable",
                          "ladel",
                          {245, 197, 23, 23},
                          {245, 267, 23, 23},
                          {239, 166, 318, 13},
                          nullptr,
                          0,
                          kColumns,
                          2,
                          kLadderTable,
                          10,
                          12,
                          "No ladder members found"};
} // namespace

const char* checkLadderChallenge(const char* nickname, ScrollBox* column, int selected,
                                 int32_t distance) {
    const int own = column->Find(nickname ? nickname : "");
    // Not among the rows so far (they may still be arriving): no place to count from.
    if (own < 0) return "Your place in this ladder is not shown";
    if (own == selected) return "You cannot challenge yourself";
    if (own < selected) return "The selected player is ranked lower than yourself";
    if (own - selected > distance)
        return "The selected player is beyond the allowed challenge distance";
    return nullptr;
}

LadderTable::LadderTable(Address owner, const char* name, const char* game, int32_t distance,
                         int32_t challenge)
    : CompetitionTable(kLayout, owner, name, game, challenge), m_distance(distance) {}

void LadderTable::fillRow(const void* found) {
    const auto& r = *static_cast<const laentrant*>(found);
    char text[12];
    std::snprintf(text, sizeof text, "%d", int(m_rows + 1));
    (void)position()->SetField(m_rows, text);
    (void)entrant()->SetField(m_rows, recordText(r.player).c_str());
}

void LadderTable::sendEnd() {
    Mladdertable_end end;
    sendOwner(end);
}

void LadderTable::sendChallenge() {
    Mladdertable_challenge m;
    sendSelf(m);
}

void LadderTable::sendPlayerCV() {
    Mladdertable_playercv m{String("")};
    sendSelf(m);
}

void LadderTable::challenge() {
    const int s = entrant()->GetState();
    if (s < 0) return refuse("No player has been selected");
    if (const char* why = checkLadderChallenge(param->nickname.c_str(), entrant(), s, m_distance))
        return refuse(why);
    startChallenge(entrant()->GetField(s));
}

bool LadderTable::own(Message* message) {
    switch (message->kind()) {
    case kind::Mladdertable_challenge:
        challenge();
        return true;
    case kind::Mladdertable_playercv: {
        const int s = entrant()->GetState();
        if (s < 0)
            refuse("No player has been selected");
        else
            openCV(entrant()->GetField(s));
        return true;
    }
    default:
        return false;
    }
}
