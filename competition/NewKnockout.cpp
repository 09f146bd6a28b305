#include "competition/NewKnockout.h"

#include "screens/Dialog.h"
#include "ui/dates.h"
#include "noticeboard/ProposalRows.h"

namespace {
const FormTextRow kNewKnockoutTexts[] = {
    {kCreatorText, "creator", {306, 99, 185, 13}, {-1, -1}},
    {kNameText, "name", {199, 123, 315, 13}, {0, -1}},
    {kClubText, "club", {176, 152, 315, 13}, {1, 0}},
    {kGameText, "game", {176, 181, 315, 13}, {2, -1}},
    {kProspectusText, "prospectus", {203, 210, 235, 39}, {3, 1}},
};
enum { kKnockoutMaxEntry, kKnockoutLength, kKnockoutDrawDate };
const FormSetting kNewKnockoutSettings[] = {
    {"maxentry", {541, 182, 36, 13}, 16, 8, 32, false, false},
    {"length", {541, 229, 36, 13}, 10, 7, 14, false, false},
    {"drawdate", {531, 277, 56, 13}, 0, 0, 0, true, false},
};
const FormLayout kNewKnockoutLayout{"NewKnockout",
                                    "knocnd",
                                    {165, 0},
                                    {258, 305, 99, 22},
                                    {374, 305, 99, 22},
                                    {374, 305, 99, 22},
                                    kNewKnockoutTexts,
                                    5,
                                    kNewKnockoutSettings,
                                    3,
                                    RECORD_knockout,
                                    "knockout",
                                    "Knockout created",
                                    "Knockout updated"};
} // namespace

int checkNewKnockout(NewKnockout& form, const knockout& record, uint8_t mode) {
    if (mode == 0 && !record.name[0]) return form.refuse("You must enter a knockout name");
    // The tables and the members are read with the name as the service's filter, which splits
    // at ',' and reads '*' as any.
    if (mode == 0 && !filterNameSafe(record.name)) return form.refuse(kFilterNameText);
    if (mode == 0 && !record.game[0]) return form.refuse("You must enter a game name");
    // A new knockout is drawn today or later; one being changed keeps whatever date it has.
    if (mode == 0 && parse_date(record.drawdate) < date_today())
        return form.refuse("The draw cannot be in the past");
    if (record.length < 1) return form.refuse("The knockout must end after it starts");
    return 1;
}

NewKnockout::NewKnockout(Address owner, uint8_t mode, const char* name)
    : CompetitionFormOf(kNewKnockoutLayout, owner, mode, name) {}
