// KnockoutDraw: the draw of one knockout, a match a row, with the players' CVs and a challenge
// to the opponent of a match of the player's own.
#pragma once
#include "screens/Screen.h"

#include <cstdint>

class KnockoutDraw : public Screen {
  public:
    // The texts belong to the creator, which outlives the screen.
    KnockoutDraw(Address owner, const char* name, const char* game, int32_t challenge);
    ~KnockoutDraw() override;

    void service(Message* message) override;
    void stop();

  private:
    const char* m_competitionName;
    const char* m_gameName;
    int32_t m_challenge;
};
