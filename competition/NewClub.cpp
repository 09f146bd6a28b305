#include "competition/NewClub.h"

#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/NickName.h"
#include "screens/client.h"

#include <cstring>

namespace {
const FormTextRow kTexts[] = {
    {kCreatorText, "creator", {228, 176, 185, 13}, {-1, -1}},
    {kNameText, "name", {228, 208, 315, 13}, {0, -1}},
    {kProspectusText, "prospectus", {228, 241, 234, 48}, {1, 0}},
    {kPasswordText, "password", {484, 276, 111, 13}, {2, 1}},
};
const FormLayout kLayout{"NewClub",
                         "clubnd",
                         {165, 140},
                         {258, 305, 99, 22},
                         {374, 305, 99, 22},
                         {258, 305, 99, 22},
                         kTexts,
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
    : CompetitionForm(kLayout, owner, mode, name) {}

const void* NewClub::keyRecord(const char* name) {
    std::memset(&m_record, 0, sizeof m_record);
    copyText(m_record.name, sizeof m_record.name, name);
    return &m_record;
}

const void* NewClub::buildRecord() {
    std::memset(&m_record, 0, sizeof m_record);
    copyText(m_record.name, sizeof m_record.name, text(kNameText));
    m_record.managed = 'N';
    copyText(m_record.creator, sizeof m_record.creator, param->nickname);
    copyText(m_record.prospectus, sizeof m_record.prospectus, text(kProspectusText));
    copyText(m_record.password, sizeof m_record.password, text(kPasswordText));
    return &m_record;
}

int NewClub::check(const void* record) {
    return checkNewClub(*this, *static_cast<const club*>(record), mode());
}

void NewClub::showRecord(const void* found) {
    const club& r = *static_cast<const club*>(found);
    showText(kCreatorText, recordText(r.creator));
    showText(kNameText, recordText(r.name));
    showText(kProspectusText, recordText(r.prospectus));
    showText(kPasswordText, recordText(r.password));
}

void NewClub::sendEnd() {
    Mnewclub_end end;
    sendOwner(end);
}
