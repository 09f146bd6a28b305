// LeagueTable: one division of a league as a table of results, paged through the divisions,
// with the entrants' CVs and challenges.
#pragma once
#include "competition/CompetitionTable.h"

class LeagueTable
    : public CompetitionTableOf<Mleaguetable_end, Mleaguetable_challenge, Mleaguetable_playercv> {
  public:
    // The texts belong to the creator, which outlives the screen.
    LeagueTable(Address owner, const char* name, const char* game, int32_t divisions,
                int32_t challenge);

    Button* nextButton() const { return extra(0); }
    Button* previousButton() const { return extra(1); }
    Field* division() const { return m_division; }
    ScrollBox* entrant() const { return column(0); }
    int32_t currentDivision() const { return m_currentDivision; }
    bool searching() const { return m_searching; }
    ~LeagueTable() override;

  private:
    void fillRow(const void* record) override;
    bool own(Message* message) override;
    bool clickedOwn() override;
    void closed() override { m_searching = false; }
    void failedSearch() override { m_searching = false; }
    void page(int step);

    int32_t m_currentDivision = 1;
    int32_t m_divisions;
    bool m_searching = false;
    Field* m_division = nullptr;
    DataEntry* m_divisionEntry = nullptr;
};
