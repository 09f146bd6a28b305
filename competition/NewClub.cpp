#include "competition/NewClub.h"

#include "screens/Dialog.h"
#include "screens/NickName.h"
#include "noticeboard/ProposalRows.h"

namespace {
const FormTextRow kNewClubTexts[] = {
    {kCreatorText, "creator", {228, 176, 185, 13}, {-1, -1}},
    {kNameText, "name", {228, 208, 315, 13}, {0, -1}},
    {kProspectusText, "prospectus", {228, 241, 234, 48}, {1, 0}},
    {kPasswordText, "password", {484, 276, 111, 13}, {2, 1}},
};
const FormLayout kNewClubLayout{"NewClub",
                                "clubnd",
                                {165, 140},
                                {258, 305, 99, 22},
                                {374, 305, 99, 22},
                                {258, 305, 99, 22},
                                kNewClubTexts,
                                4,
                                nullptr,
                                0,
                                RECORD_club,
                                "club",
                                "Club created",
                                "Club updated"};
} // namespace

int checkNewClub(NewClub& form, const club& record, uint8_t mode) {
    if (mode == 0 && !record.name[0]) return form.refuse("You must enter a club name");
    // The tables and the members are read with the name as the service's filter, which splits
    // at ',' and reads '*' as any.
    if (mode == 0 && !filterNameSafe(record.name)) return form.refuse(kFilterNameText);
    // A password that the join dialog can never accept would lock everybody out of the club;
    // what was typed counts, not the record's first 8 characters.
    const std::string typed = form.text(kPasswordText);
    if (mode <= 1 && !typed.empty()) {
        if (checkAlnum(typed.c_str()) != 0) return form.refuse("Passwords must be alphanumeric");
        if (typed.size() > 8) return form.refuse("Passwords must have 8 or fewer characters");
    }
    return 1;
}

NewClub::NewClub(Address owner, uint8_t mode, const char* name)
    : CompetitionFormOf(kNewClubLayout, owner, mode, name) {}
