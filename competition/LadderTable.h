// LadderTable: the entrants of one ladder, top first, with their CVs and challenges to the
// players up to the ladder's challenge distance above the player.
#pragma once
#include "competition/CompetitionTable.h"

// Why the player may not challenge the entrant on line selected of column, or null when he
// may: the entrant must stand 1 to distance places above the player's own line.
const char* checkLadderChallenge(const char* nickname, ScrollBox* column, int selected,
                                 int32_t distance);

class LadderTable : public CompetitionTable {
  public:
    // The texts belong to the creator, which outlives the screen.
    LadderTable(Address owner, const char* name, const char* game, int32_t distance,
                int32_t challenge);

    ScrollBox* position() const { return column(0); }
    ScrollBox* entrant() const { return column(1); }

  private:
    void fillRow(const void* record) override;
    bool own(Message* message) override;
    void challenge();

    int32_t m_distance;
};
