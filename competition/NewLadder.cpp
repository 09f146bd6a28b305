/*
 * Describes the ladder form as constant tables and supplies the check for its record. The common
 * form works from the layout and takes the check's answer on whether the record may be sent.
 */
#include "competition/NewLadder.h"

namespace {
const FormTextRow kNewLadderTexts[] = {
    {kNameText, "name", {199, 123, 315, 13}, {0, -1}},
    {kCreatorText, "creator", {306, 99, 185, 13}, {-1, -1}},
    {kGameText, "game", {176, 181, 315, 13}, {2, -1}},
    {kClubText, "club", {176, 152, 315, 13}, {1, 0}},
    {kProspectusText, "prospectus", {203, 210, 235, 49}, {3, 1}},
};
const FormSetting kNewLadderSettings[] = {
    {"period", {396, 275, 26, 13}, 10, 1, 10, false, false},
    {"challenge", {541, 182, 36, 13}, 2, 1, 3, false, false},
    {"maxentry", {541, 229, 36, 13}, 25, 10, 25, false, false},
    {"drop", {541, 277, 36, 13}, 2, 1, 3, false, false},
};
const FormLayout kNewLadderLayout{
    .className = "NewLadder",
    .background = "ladnd",
    .at = {165, 0},
    .save = {258, 305, 99, 22},
    .cancel = {374, 305, 99, 22},
    .proceed = {374, 305, 99, 22},
    .texts = kNewLadderTexts,
    .settings = kNewLadderSettings,
    .recordCode = RECORD_ladder,
    .recordName = "ladder",
    .created = "Ladder created",
    .updated = "Ladder updated",
};
} // namespace

// Unlike the knockout's date and length rules, the two distance rules here do not depend on the
// mode.
int checkNewLadder(NewLadder& form, const ladder& record, uint8_t mode) {
    if (form.checkNewName(mode, record.name, "You must enter a ladder name", record.game) != 1)
        return 0;
    // Among maxentry places the top and bottom are maxentry - 1 apart, so a longer distance has no
    // meaning. With 10 entries, 9 passes and 10 is refused.
    if (record.challenge >= record.maxentry)
        return form.refuse("Challenge distance must be less than maximum no. of entries");
    // An equal number is refused too: with 10 entries, a drop of 10 would be as long as the whole
    // ladder.
    if (record.drop >= record.maxentry)
        return form.refuse("Relegation distance must be less than maximum no. of entries");
    return 1;
}

NewLadder::NewLadder(Address owner, uint8_t mode, const char* name)
    : CompetitionFormOf(kNewLadderLayout, owner, mode, name) {}
