// LeagueTable: one division of a league as a table of results, paged through the divisions,
// with the entrants' CVs and challenges.
#pragma once
#include "competition/CompetitionTable.h"

#include <memory>

class LeagueTable : public CompetitionTable {
  public:
    // The texts belong to the creator, which outlives the screen.
    LeagueTable(Address owner, const char* name, const char* game, int32_t divisions,
                int32_t challenge);
    ~LeagueTable() override;

    Button* nextButton() const { return extra(0); }
    Button* previousButton() const { return extra(1); }
    Field* division() const { return m_division.get(); }
    ScrollBox* entrant() const { return column(0); }
    int32_t currentDivision() const { return m_currentDivision; }

  private:
    void fillRow(const void* record) override;
    bool own(Message* message) override;
    void page(int step);

    int32_t m_currentDivision = 1;
    int32_t m_divisions;
    std::unique_ptr<Field> m_division;
    std::unique_ptr<DataEntry> m_divisionEntry;
};
