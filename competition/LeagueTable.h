// LeagueTable: one division of a league as a table of results, paged through the divisions,
// with the entrants' CVs and challenges.
#pragma once
#include "screens/Screen.h"

#include <cstdint>

class LeagueTable : public Screen {
  public:
    // The texts belong to the creator, which outlives the screen.
    LeagueTable(Address owner, const char* name, const char* game, int32_t divisions,
                int32_t challenge);
    ~LeagueTable() override;

    void service(Message* message) override;
    void stop();

  private:
    const char* m_competitionName;
    const char* m_gameName;
    int32_t m_divisions;
    int32_t m_challenge;
};
