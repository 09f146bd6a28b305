/*
 * Sets out the league form as tables and holds the rules a league must meet before it may be sent.
 * The constructor passes the layout to the CompetitionFormOf base, which takes checkNewLeague as a
 * template argument in the header. That check stops at the first rule broken, so a record with
 * several faults is refused for one reason at a time.
 */
#include "competition/NewLeague.h"

#include "ui/dates.h"

namespace {
const FormTextRow kNewLeagueTexts[] = {
    {kNameText, "name", {199, 123, 315, 13}, {0, -1}},
    {kCreatorText, "creator", {306, 99, 185, 13}, {-1, -1}},
    {kGameText, "game", {176, 181, 315, 13}, {2, -1}},
    {kClubText, "club", {176, 152, 315, 13}, {1, 0}},
    {kProspectusText, "prospectus", {203, 210, 235, 39}, {3, 1}},
};
const FormSetting kNewLeagueSettings[] = {
    {"numgame", {214, 279, 38, 13}, 1, 1, 4, false, false},
    {"length", {306, 279, 26, 13}, 84, 1, 84, false, false},
    {"start", {378, 279, 55, 13}, 0, 0, 0, true, false},
    {"divisions", {297, 309, 14, 13}, 1, 1, 4, false, true, "numdiv"},
    {"sizediv", {546, 176, 26, 13}, 25, 10, 25, false, true},
    {"places", {528, 225, 14, 13}, 1, 1, 4, false, false},
    {"win", {472, 279, 14, 13}, 3, 2, 5, false, false},
    {"draw", {528, 279, 14, 13}, 1, 1, 3, false, false},
    {"lose", {584, 279, 14, 13}, 0, 0, 1, false, false},
};
// Cancel and proceed take the same rectangle, so showing both at once would put one over the
// other.
const FormLayout kNewLeagueLayout{
    .className = "NewLeague",
    .background = "leand",
    .at = {165, 0},
    .save = {358, 305, 99, 22},
    .cancel = {474, 305, 99, 22},
    .proceed = {474, 305, 99, 22},
    .texts = kNewLeagueTexts,
    .settings = kNewLeagueSettings,
    .recordCode = RECORD_league,
    .recordName = "league",
    .created = "League created",
    .updated = "League updated",
};
} // namespace

int checkNewLeague(NewLeague& form, const league& record, uint8_t mode) {
    if (form.checkNewName(mode, record.name, "You must enter a league name", record.game) != 1)
        return 0;
    // Promotion and relegation each take this many places, so they must not fill the division:
    // with 4 places, 2 * 4 = 8 refuses a size of 8 and passes 9.
    if (2 * record.places >= record.sizediv)
        return form.refuse(
            "Promotion places + relegation places must be less than size of each division");
    // Draw may equal lose but not win: 3, 1, 1 for win, draw and lose passes, while 3, 3, 0 is
    // refused.
    if (record.lose > record.draw || record.draw >= record.win)
        return form.refuse(
            "Win must be greater than draw and draw must be greater than or equal to loss");
    // A new league starts today or later; one being changed keeps whatever start it has.
    if (mode == 0 && parse_date(record.start) < date_today())
        return form.refuse("The league cannot start in the past");
    // The spin gives no length below 1; one being changed may keep what the service holds.
    if (mode == 0 && record.length < 1) return form.refuse("The league must end after it starts");
    return 1;
}

NewLeague::NewLeague(Address owner, uint8_t mode, const char* name)
    : CompetitionFormOf(kNewLeagueLayout, owner, mode, name) {}
