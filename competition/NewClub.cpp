#include "competition/NewClub.h"

#include "screens/NickName.h"

namespace {
const FormTextRow kNewClubTexts[] = {
    {kCreatorText, "creator", {228, 176, 185, 13}, {-1, -1}},
    {kNameText, "name", {228, 208, 315, 13}, {0, -1}},
    {kProspectusText, "prospectus", {228, 241, 234, 48}, {1, 0}},
    {kPasswordText, "password", {484, 276, 111, 13}, {2, 1}},
};
const FormLayout kNewClubLayout{
    .className = "NewClub",
    .background = "clubnd",
    .at = {165, 140},
    .save = {258, 305, 99, 22},
    .cancel = {374, 305, 99, 22},
    .proceed = {258, 305, 99, 22},
    .texts = kNewClubTexts,
    .settings = {}, // a club has no numbers or dates
    .recordCode = RECORD_club,
    .recordName = "club",
    .created = "Club created",
    .updated = "Club updated",
};
} // namespace

int checkNewClub(NewClub& form, const club& record, uint8_t mode) {
    if (form.checkNewName(mode, record.name, "You must enter a club name") != 1) return 0;
    // A password that the join dialog can never accept would lock everybody out of the club;
    // what was typed counts, not the record's first 8 characters. One left as it came is the
    // club's already.
    const std::string typed = form.text(kPasswordText);
    if (mode <= 1 && !typed.empty() && form.edited(kPasswordText)) {
        if (checkAlnum(typed.c_str()) != 0) return form.refuse("Passwords must be alphanumeric");
        if (typed.size() > 8) return form.refuse("Passwords must have 8 or fewer characters");
    }
    return 1;
}

NewClub::NewClub(Address owner, uint8_t mode, const char* name)
    : CompetitionFormOf(kNewClubLayout, owner, mode, name) {}
