// KnockoutDraw: the draw of one knockout, a match a row, with the players' CVs and a challenge
// to the opponent of a match of the player's own.
#pragma once
#include "competition/CompetitionTable.h"

class KnockoutDraw : public CompetitionTable {
  public:
    // The texts belong to the creator, which outlives the screen.
    KnockoutDraw(Address owner, const char* name, const char* game, int32_t challenge);

    ScrollBox* match() const { return column(0); }
    ScrollBox* round() const { return column(1); }
    ScrollBox* player1() const { return column(2); }
    ScrollBox* player2() const { return column(3); }
    ScrollBox* result() const { return column(4); }

  private:
    void fillRow(const void* record) override;
    bool own(Message* message) override;
    void challenge();
    void playerCV();
};
