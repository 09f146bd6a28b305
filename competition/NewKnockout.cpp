/*
 * Describes the knockout form as constant tables and supplies the check for its record. The common
 * form builds itself from the layout and takes checkNewKnockout as a template argument, so the
 * rules here decide whether a record may be sent.
 */
#include "competition/NewKnockout.h"

#include "ui/dates.h"

namespace {
const FormTextRow kNewKnockoutTexts[] = {
    {kCreatorText, "creator", {306, 99, 185, 13}, {-1, -1}},
    {kNameText, "name", {199, 123, 315, 13}, {0, -1}},
    {kClubText, "club", {176, 152, 315, 13}, {1, 0}},
    {kGameText, "game", {176, 181, 315, 13}, {2, -1}},
    {kProspectusText, "prospectus", {203, 210, 235, 39}, {3, 1}},
};
const FormSetting kNewKnockoutSettings[] = {
    {"maxentry", {541, 182, 36, 13}, 16, 8, 32, false, false},
    {"length", {541, 229, 36, 13}, 10, 7, 14, false, false},
    {"drawdate", {531, 277, 56, 13}, 0, 0, 0, true, false},
};
const FormLayout kNewKnockoutLayout{
    .className = "NewKnockout",
    .background = "knocnd",
    .at = {165, 0},
    .save = {258, 305, 99, 22},
    .cancel = {374, 305, 99, 22},
    .proceed = {374, 305, 99, 22},
    .texts = kNewKnockoutTexts,
    .settings = kNewKnockoutSettings,
    .recordCode = RECORD_knockout,
    .recordName = "knockout",
    .created = "Knockout created",
    .updated = "Knockout updated",
};
} // namespace

// The name is checked first, together with the game, and the first failure ends the check. The
// date and length rules hold for mode 0 only, so an update of a knockout whose draw date has
// passed is not refused for it. A draw dated today passes, since only an earlier date is refused.
int checkNewKnockout(NewKnockout& form, const knockout& record, uint8_t mode) {
    if (form.checkNewName(mode, record.name, "You must enter a knockout name", record.game) != 1)
        return 0;
    // A new knockout is drawn today or later; one being changed keeps whatever date it has.
    if (mode == 0 && parse_date(record.drawdate) < date_today())
        return form.refuse("The draw cannot be in the past");
    // The spin gives no length below 1; one being changed may keep what the service holds.
    if (mode == 0 && record.length < 1) return form.refuse("The knockout must end after it starts");
    return 1;
}

NewKnockout::NewKnockout(Address owner, uint8_t mode, const char* name)
    : CompetitionFormOf(kNewKnockoutLayout, owner, mode, name) {}
