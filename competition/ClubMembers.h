// ClubMembers: the members of one club, as a table of one column. The player looks at a
// member's CV or, in a club he belongs to, challenges a member: a club has no game of its own,
// so the challenge asks for the game and then for the time before the proposal goes to the
// registry.
#pragma once
#include "competition/CompetitionTable.h"

#include <cstdint>

class ClubMembers : public CompetitionTable {
  public:
    // name belongs to the creator, which outlives the screen.
    ClubMembers(Address owner, const char* name, int32_t challenge);

    // For the tests.
    Button* button(const char* name) const;
    ScrollBox* members() const { return column(0); }

  private:
    void fillRow(const void* record) override;
    bool own(Message* message) override;
};
