// LadderTable: the entrants of one ladder, top first, with their CVs and challenges to the
// players a few places above.
#pragma once
#include "screens/Screen.h"

#include <cstdint>

class LadderTable : public Screen {
  public:
    // The texts belong to the creator, which outlives the screen.
    LadderTable(Address owner, const char* name, const char* game, int32_t distance,
                int32_t challenge);
    ~LadderTable() override;

    void service(Message* message) override;
    void stop();

  private:
    const char* m_competitionName;
    const char* m_gameName;
    int32_t m_distance;
    int32_t m_challenge;
};
