// The two codes every competition screen shares, and the names they go by on the screens and
// in the search filters: the competition type (0 club, 1 ladder, 2 league, 3 knockout) and the
// membership type (0 the player's own competitions, 1 those he has not joined).
#pragma once
#include <cstdint>

namespace Club {
constexpr int8_t kClub = 0;
constexpr int8_t kLadder = 1;
constexpr int8_t kLeague = 2;
constexpr int8_t kKnockout = 3;
constexpr int8_t kMember = 0;
constexpr int8_t kNonMember = 1;

// "CLUB", "LADDER", "LEAGUE", "KNOCKOUT"; "" (and a trace line) for any other code.
const char* CompetitionType2Value(int8_t code);
// "Member", "NonMember"; "" (and a trace line) for any other code.
const char* MembershipType2Value(int8_t code);
} // namespace Club
