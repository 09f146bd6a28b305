/*
 * Looks up the fixed words for the two competition codes; the result is always a string literal,
 * so callers may keep the pointer and need no null check.
 */
#include "competition/Club.h"

#include "base/log.h"

namespace Club {

const char* CompetitionType2Value(int8_t code) {
    static const char* const names[] = {"CLUB", "LADDER", "LEAGUE", "KNOCKOUT"};
    if (code >= 0 && code < 4) return names[code];
    logStream << "Club:CompetitionType2Value: unexpected case" << std::endl;
    return "";
}

const char* MembershipType2Value(int8_t code) {
    if (code == kMember) return "Member";
    if (code == kNonMember) return "NonMember";
    logStream << "Club:MembershipType2Value: unexpected case" << std::endl;
    return "";
}

} // namespace Club
