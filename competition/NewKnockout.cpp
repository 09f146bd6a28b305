#include "competition/NewKnockout.h"

#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "ui/dates.h"

#include <cstring>

namespace {
const FormTextRow kTexts[] = {
    {kCreatorText, "creator", {306, 99, 185, 13}, {-1, -1}},
    {kNameText, "name", {199, 123, 315, 13}, {0, -1}},
    {kClubText, "club", {176, 152, 315, 13}, {1, 0}},
    {kGameText, "game", {176, 181, 315, 13}, {2, -1}},
    {kProspectusText, "prospectus", {203, 210, 235, 39}, {3, 1}},
};
enum { kMaxEntry, kLength, kDrawDate };
const FormSetting kSettings[] = {
    {"maxentry", {541, 182, 36, 13}, 16, 8, 32, false, false},
    {"length", {541, 229, 36, 13}, 10, 7, 14, false, false},
    {"drawdate", {531, 277, 56, 13}, 0, 0, 0, true, false},
};
const FormLayout kLayout{"NewKnockout",
                         "knocnd",
                         {165, 0},
                         {258, 305, 99, 22},
                         {374, 305, 99, 22},
                         {374, 305, 99, 22},
                         kTexts,
                         5,
                         kSettings,
                         3,
                         RECORD_knockout,
                         "knockout",
                         "Knockout created",
                         "Knockout updated"};
} // namespace

int checkNewKnockout(NewKnockout& form, const knockout& record, uint8_t mode) {
    if (mode == 0 && !record.name[0]) return form.refuse("You must enter a knockout name");
    if (mode == 0 && !record.game[0]) return form.refuse("You must enter a game name");
    // A knockout already drawn keeps its date; a new draw is today or later.
    if (!form.dateAsFetched(kDrawDate) && parse_date(record.drawdate) < date_today())
        return form.refuse("The draw cannot be in the past");
    if (record.length < 1) return form.refuse("The knockout must end after it starts");
    return 1;
}

NewKnockout::NewKnockout(Address owner, uint8_t mode, const char* name)
    : CompetitionForm(kLayout, owner, mode, name) {}

const void* NewKnockout::keyRecord(const char* name) {
    std::memset(&m_record, 0, sizeof m_record);
    copyText(m_record.name, sizeof m_record.name, name);
    return &m_record;
}

const void* NewKnockout::buildRecord() {
    std::memset(&m_record, 0, sizeof m_record);
    copyText(m_record.name, sizeof m_record.name, text(kNameText));
    m_record.managed = 'N';
    copyText(m_record.creator, sizeof m_record.creator, param->nickname);
    copyText(m_record.game, sizeof m_record.game, text(kGameText));
    copyText(m_record.prospectus, sizeof m_record.prospectus, text(kProspectusText));
    copyText(m_record.club, sizeof m_record.club, text(kClubText));
    m_record.maxentry = number(kMaxEntry);
    copyText(m_record.drawdate, sizeof m_record.drawdate, date(kDrawDate));
    m_record.length = number(kLength);
    return &m_record;
}

int NewKnockout::check(const void* record) {
    return checkNewKnockout(*this, *static_cast<const knockout*>(record), mode());
}

void NewKnockout::showRecord(const void* found) {
    const knockout& r = *static_cast<const knockout*>(found);
    showText(kCreatorText, recordText(r.creator));
    showText(kNameText, recordText(r.name));
    showText(kClubText, recordText(r.club));
    showText(kGameText, recordText(r.game));
    showText(kProspectusText, recordText(r.prospectus));
    showNumber(kMaxEntry, r.maxentry);
    showNumber(kLength, r.length);
    showDate(kDrawDate, recordText(r.drawdate));
}

void NewKnockout::sendEnd() {
    Mnewknockout_end end;
    sendOwner(end);
}
