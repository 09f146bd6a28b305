#include "competition/CompetitionForm.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "noticeboard/ProposalRows.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/RangeField.h"
#include "ui/TextBox.h"
#include "ui/dates.h"
#include "ui/loaders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace {

// Every competition record's prospectus holds this many characters and its NUL.
constexpr int kProspectusLength = 100;

// The record field named so, or null when the record type has none.
const FieldLayout* recordField(uint8_t code, const char* name) {
    const RecordLayout& layout = *recordTypes[code].layout;
    for (uint16_t i = 0; i < layout.count; ++i)
        if (std::strcmp(layout.fields[i].name, name) == 0) return &layout.fields[i];
    return nullptr;
}

const char* settingFieldName(const FormSetting& s) {
    return s.field ? s.field : s.name;
}

void putText(void* record, const FieldLayout& f, const char* text) {
    copyText(static_cast<char*>(record) + f.offset, f.width, text);
}

std::string textAt(const void* record, const FieldLayout& f) {
    const char* at = static_cast<const char*>(record) + f.offset;
    return std::string(at, strnlen(at, f.width));
}

// A day that exists, written day/month/year and nothing after it.
bool readableDate(const std::string& text) {
    int day = 0, month = 0, year = 0, used = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d%n", &day, &month, &year, &used) != 3 ||
        size_t(used) != text.size())
        return false;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return false;
    // 31/02 would carry into March: the day is not there.
    const std::time_t at = parse_date(text.c_str());
    std::tm fields{};
    localtime_r(&at, &fields);
    return fields.tm_mday == day && fields.tm_mon == month - 1;
}

} // namespace

CompetitionForm::CompetitionForm(const FormLayout& layout, Address owner, uint8_t mode,
                                 const char* name)
    : Dialog(layout.className, owner, true, layout.background, layout.at), m_layout(layout),
      m_mode(mode), m_name(name) {
    build();
    // The bar's quit takes no part in a form: grey, drawn with it, never listed.
    buildBar();
    (void)m_common->quit->SetState(2);
    finish();
    // After the bar's: the form tests its own buttons last.
    onPress(m_save.get(), [this] { saveRecord(); });
    onPress(m_cancel.get(), [this] { sendEnd(); });
    onPress(m_continue.get(), [this] { sendEnd(); });
}

void CompetitionForm::trace(const char* what) const {
    logStream << m_layout.className << what << std::endl;
}

void CompetitionForm::build() {
    DisplaySet& d = *displaySet;
    m_save.reset(buildButton({"save", m_layout.save, "bsaveup", "bsavedo", "bsavebl"}));
    m_cancel.reset(buildButton({"cancel", m_layout.cancel, "bcancup", "bcancdo", "bcancbl"}));
    m_continue.reset(buildButton({"continue", m_layout.proceed, "bcontup", "bcontdo", "bcontbl"}));
    if (m_mode <= 1) {
        (void)buttons.append(m_save.get());
        (void)buttons.append(m_cancel.get());
    } else if (m_mode == 2) {
        (void)buttons.append(m_continue.get());
    } else {
        trace(": unexpected case (buttons)");
    }

    // The focus ring in the order the form gives for the mode, the first entry focused.
    std::vector<std::pair<int, DataEntry*>> ring;
    for (const FormTextRow& row : m_layout.texts) {
        if (row.role == kProspectusText) {
            m_prospectus.reset(
                new_TextBox(row.name, d.full_frame, row.rect, d.normal_font, d.text_cursor));
            // What the box takes fits the record whole: nothing typed is cut on saving.
            m_prospectus->SetLimit(kProspectusLength);
            m_entries[row.role] = std::make_unique<DataEntry>(1, m_prospectus.get());
        } else {
            Font* font = row.role == kPasswordText ? d.password_font : d.normal_font;
            m_fields[row.role].reset(
                new_Field(row.name, d.full_frame, row.rect, font, d.text_cursor));
            m_entries[row.role] = std::make_unique<DataEntry>(0, m_fields[row.role].get());
        }
        if (row.role != kCreatorText && m_mode <= 1 && row.ring[m_mode] >= 0) {
            ring.emplace_back(row.ring[m_mode], m_entries[row.role].get());
            m_inRing[row.role] = true;
        }
    }
    if (m_mode > 2) trace(": unexpected case (fields)");
    std::sort(ring.begin(), ring.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [place, entry] : ring) (void)entryRing.append(entry);
    if (!ring.empty()) {
        focusEntry = ring.front().second;
        focusEntry->FocusOn();
    }

    buildSettings();
    enterEntries();
}

void CompetitionForm::buildSettings() {
    if (m_layout.settings.empty()) return;
    if (m_mode > 2) {
        bool dates = false;
        for (const FormSetting& s : m_layout.settings) dates = dates || s.date;
        if (dates) trace(": unexpected case (integer and date range fields)");
        return;
    }
    DisplaySet& d = *displaySet;
    m_settings.resize(m_layout.settings.size());
    for (size_t i = 0; i < m_layout.settings.size(); ++i) {
        const FormSetting& s = m_layout.settings[i];
        SettingWidgets& w = m_settings[i];
        if (m_mode == 2) {
            w.plain.reset(new_Field(s.name, d.full_frame, s.rect, d.normal_font, d.text_cursor));
            w.entry = std::make_unique<DataEntry>(0, w.plain.get());
            continue;
        }
        const bool shownOnly = m_mode == 1 && s.fixedInUpdate;
        Field* shown = nullptr;
        if (s.date) {
            w.date.reset(new_DateRangeField(s.name, d.full_frame, s.rect, d.normal_font,
                                            d.text_cursor, "TODAY", "TODAY", nullptr));
            if (!shownOnly) (void)dateRanges.append(w.date.get());
            shown = w.date->field;
        } else {
            w.spin.reset(new_IntRangeField(s.name, d.full_frame, s.rect, d.normal_font,
                                           d.text_cursor, s.value, s.minimum, s.maximum));
            if (!shownOnly) (void)intRanges.append(w.spin.get());
            shown = w.spin->field;
        }
        if (shownOnly) w.entry = std::make_unique<DataEntry>(0, shown);
    }
}

CompetitionForm::~CompetitionForm() {
    traceGone();
}

uint8_t CompetitionForm::pending() const {
    if (m_request.waitingFor(kind::Acreate)) return 1;
    if (m_request.waitingFor(kind::Aupdate)) return 2;
    return 0;
}

const CompetitionForm::SettingWidgets* CompetitionForm::settingAt(int setting) const {
    if (setting < 0 || size_t(setting) >= m_settings.size()) return nullptr;
    return &m_settings[size_t(setting)];
}

IntRangeField* CompetitionForm::spin(int setting) const {
    const SettingWidgets* w = settingAt(setting);
    return w ? w->spin.get() : nullptr;
}

DateRangeField* CompetitionForm::dateSpin(int setting) const {
    const SettingWidgets* w = settingAt(setting);
    return w ? w->date.get() : nullptr;
}

Field* CompetitionForm::settingField(int setting) const {
    const SettingWidgets* w = settingAt(setting);
    if (!w) return nullptr;
    if (w->plain) return w->plain.get();
    if (w->spin) return w->spin->field;
    if (w->date) return w->date->field;
    return nullptr;
}

int CompetitionForm::refuse(const char* text) {
    error(text, 1);
    return 0;
}

int CompetitionForm::checkNewName(uint8_t mode, const char* name, const char* missing,
                                  const char* game) {
    if (mode != 0) return 1;
    if (!name[0]) return refuse(missing);
    // The tables and the members are read with the name as the service's filter, which splits
    // at ',' and reads '*' as any.
    if (!filterNameSafe(name)) return refuse(kFilterNameText);
    if (game && !game[0]) return refuse("You must enter a game name");
    return 1;
}

int16_t CompetitionForm::number(int setting) const {
    const Field* f = settingField(setting);
    return f ? int16_t(std::strtol(f->GetText(), nullptr, 10)) : 0;
}

std::string CompetitionForm::date(int setting) const {
    const Field* f = settingField(setting);
    return f ? std::string(f->GetText()).substr(0, 8) : std::string();
}

std::string CompetitionForm::text(FormText role) const {
    if (role == kProspectusText) {
        if (!m_prospectus) return "";
        char buffer[kProspectusLength + 1];
        (void)m_prospectus->GetText(buffer, sizeof buffer - 1);
        return buffer;
    }
    return m_fields[role] ? m_fields[role]->GetText() : "";
}

const void* CompetitionForm::keyRecord(const char* name) {
    m_record.assign(recordTypes[m_layout.recordCode].size, 0);
    if (const FieldLayout* f = recordField(m_layout.recordCode, "name"))
        putText(m_record.data(), *f, name);
    return m_record.data();
}

const void* CompetitionForm::buildRecord() {
    const uint8_t code = m_layout.recordCode;
    m_record.assign(recordTypes[code].size, 0);
    void* record = m_record.data();
    for (const FormTextRow& row : m_layout.texts) {
        const FieldLayout* f = recordField(code, row.name);
        // The creator is who saves, whatever the field shows.
        if (!f || row.role == kCreatorText) continue;
        // A text the player left as it was shown goes back as it came: a line cut or broken
        // to fit its box is no change to the record.
        putText(record, *f, m_kept[row.role].saved(text(row.role)).c_str());
    }
    if (const FieldLayout* f = recordField(code, "creator"))
        putText(record, *f, param->nickname.c_str());
    if (const FieldLayout* f = recordField(code, "managed")) m_record[f->offset] = 'N';
    for (size_t i = 0; i < m_layout.settings.size(); ++i) {
        const FormSetting& s = m_layout.settings[i];
        const FieldLayout* f = recordField(code, settingFieldName(s));
        if (!f) continue;
        if (s.date) {
            // A date left as it was shown goes back as it came, one that is no day included.
            const KeptText* kept = i < m_keptDates.size() ? &m_keptDates[i] : nullptr;
            const std::string shown = date(int(i));
            putText(record, *f, (kept ? kept->saved(shown) : shown).c_str());
        } else if (f->type == FieldType::Int16) {
            // The spin's own value: a fetched number that its field cuts is still whole there.
            const IntRangeField* spinField = spin(int(i));
            const int16_t n = spinField ? int16_t(spinField->GetValue()) : number(int(i));
            std::memcpy(m_record.data() + f->offset, &n, sizeof n);
        }
    }
    return record;
}

void CompetitionForm::showRecord(const void* record) {
    const uint8_t code = m_layout.recordCode;
    m_keptDates.assign(m_layout.settings.size(), KeptText());
    for (const FormTextRow& row : m_layout.texts) {
        if (const FieldLayout* f = recordField(code, row.name)) {
            std::string came = textAt(record, *f);
            showText(row.role, came);
            m_kept[row.role].keep(std::move(came), text(row.role));
        }
    }
    for (size_t i = 0; i < m_layout.settings.size(); ++i) {
        const FormSetting& s = m_layout.settings[i];
        const FieldLayout* f = recordField(code, settingFieldName(s));
        if (!f) continue;
        if (s.date) {
            std::string came = textAt(record, *f);
            showDate(int(i), came);
            m_keptDates[i].keep(std::move(came), date(int(i)));
        } else if (f->type == FieldType::Int16) {
            int16_t n;
            std::memcpy(&n, static_cast<const uint8_t*>(record) + f->offset, sizeof n);
            showNumber(int(i), n);
        }
    }
}

void CompetitionForm::showText(FormText role, const std::string& text) {
    if (role == kProspectusText) {
        // The box lays a line wider than itself over its next lines, so that all of it shows.
        if (m_prospectus) (void)m_prospectus->SetText(text.c_str());
    } else if (m_fields[role]) {
        (void)m_fields[role]->SetText(text.c_str());
    }
}

void CompetitionForm::showNumber(int setting, int32_t value) {
    Field* f = settingField(setting);
    if (!f) return;
    // As it came, out of its range or not, and the arrows step from it into the range. The
    // field keeps the width it was laid out with for the numbers of its range: a wider number
    // shows that it does not fit, as the spin's value keeps it whole for saving.
    if (IntRangeField* spinField = spin(setting)) (void)spinField->SetValue(value);
    const std::string text =
        fitted_number(value, displaySet ? displaySet->normal_font : nullptr, f->GetRect().width);
    (void)f->SetText(text.c_str());
}

void CompetitionForm::showDate(int setting, const std::string& text) {
    std::string shown = text.substr(0, 8);
    DateRangeField* dates = dateSpin(setting);
    // The arrows step from the date shown: one that is no day at all starts them from today.
    if (dates && !readableDate(shown)) {
        char today[9];
        shown = format_date(date_today(), today);
    }
    if (dates) (void)dates->SetValue(shown.c_str());
    if (Field* f = settingField(setting)) (void)f->SetText(shown.c_str());
}

void CompetitionForm::enterEntries() {
    entries.clear();
    // A mode outside 0 to 2 leaves every field but the creator out.
    for (const FormTextRow& row : m_layout.texts)
        if (!m_inRing[row.role] && (row.role == kCreatorText || m_mode <= 2))
            (void)entries.append(m_entries[row.role].get());
    for (const SettingWidgets& w : m_settings)
        if (w.entry) (void)entries.append(w.entry.get());
}

void CompetitionForm::shown() {
    (void)m_common->quit->Render();
    if (m_mode == 0) {
        showText(kCreatorText, param->nickname.c_str());
    } else if (m_mode <= 2) {
        const void* key = keyRecord(m_name ? m_name : "");
        if (vkFind(m_layout.recordCode, key) < 0) return failed(vkErrorText, true);
        m_request.start(kind::Afind);
    } else {
        trace("::service: Mshow unexpected case");
    }
}

void CompetitionForm::pointerBack(bool ends) {
    // With nothing out the pointer comes back all the same: the form is the newest opener of
    // "A", and takes the answers that the screens behind it asked for.
    if (ends && m_request.busy())
        m_request.finish();
    else
        ::setCursor(kCursorPointer);
}

bool CompetitionForm::ownFind(const void* record) const {
    // A find given up may still be answered late; once the details are shown, or in a new
    // competition's form, no find of this form is out.
    if (!record || m_fetched || (!m_request.waitingFor(kind::Afind) && !m_findFailed)) return false;
    const FieldLayout* f = recordField(m_layout.recordCode, "name");
    if (!f) return false;
    // The name as the find sent it, cut to its field; a name the service sends without its
    // NUL is read as far as one sent could reach.
    std::vector<char> asked(f->width, '\0');
    copyText(asked.data(), asked.size(), m_name ? m_name : "");
    return textAt(record, *f).substr(0, asked.size() - 1) == std::string(asked.data());
}

void CompetitionForm::found(Message* message) {
    auto* answer = static_cast<Afind*>(message);
    // Another screen's answer: a record of another type is not this form's.
    if (std::strcmp(answer->object.c_str(), m_layout.recordName) != 0) return forward(message);
    const void* record = recordTable().find(answer->record);
    // The answer to a find of a form already closed, or of another competition: showing it
    // would let a save write that record under this player's name. The form goes on waiting
    // for its own.
    if (!ownFind(record)) return trace("::service: late answer dropped");
    // A create or update still out goes on waiting for its own answer.
    pointerBack(m_request.waitingFor(kind::Afind));
    showRecord(record);
    m_fetched = true;
    // Late, after its wait was given up, but here: the form is of use again.
    m_findFailed = false;
    m_failureSeen = false;
}

void CompetitionForm::failed(const char* text, bool finding) {
    // A find given up leaves nothing to show: the details will not come.
    if (finding) m_findFailed = true;
    error(text, 1);
    pointerBack(true);
}

void CompetitionForm::answered(Message* message, const char* object, const char* text,
                               uint16_t answer) {
    if (std::strcmp(object, m_layout.recordName) != 0) return forward(message);
    if (!m_request.waitingFor(answer)) {
        trace(answer == kind::Acreate ? "::service: acreate unexpected case"
                                      : "::service: aupdate unexpected case");
        return;
    }
    error(text, 0);
    m_request.finish();
}

void CompetitionForm::tick() {
    const bool finding = m_request.waitingFor(kind::Afind);
    // No answer in time: the request is given up, so the buttons act again.
    if (m_request.tick()) failed(vkTextTimedOut, finding);
}

void CompetitionForm::saveRecord() {
    // The fields are blank until the record arrives: saving them would blank the record.
    if (m_mode == 1 && !m_fetched) {
        (void)refuse(kDetailsNotArrivedText);
        return;
    }
    const void* record = buildRecord();
    if (check(record) != 1) return;
    int rc = 0;
    uint16_t answer = 0;
    if (m_mode == 0) {
        rc = vkCreate(m_layout.recordCode, record);
        answer = kind::Acreate;
    } else if (m_mode == 1) {
        rc = vkUpdate(m_layout.recordCode, record);
        answer = kind::Aupdate;
    } else {
        trace("::service: savebt unexpected case");
        return;
    }
    // Refused at once: nothing went out, so no answer will come.
    if (rc < 0) return failed(vkErrorText, false);
    m_request.start(answer);
}

bool CompetitionForm::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        // While a create or update is out no button acts, nor is one even pressed.
        return pending() != 0;
    case kind::Mrestore:
        Panel::service(message);
        // The failure of the find was put to the player and he has seen it: with no details
        // to change or look at, the form has nothing left to do.
        if (m_findFailed && m_failureSeen) {
            m_findFailed = m_failureSeen = false;
            sendEnd();
        }
        return true;
    case kind::Mdisperror_continue:
        if (m_findFailed) m_failureSeen = true;
        forward(message);
        return true;
    case kind::Afind:
        found(message);
        return true;
    case kind::Acreate:
        answered(message, static_cast<Acreate*>(message)->object.c_str(), m_layout.created,
                 kind::Acreate);
        return true;
    case kind::Aupdate:
        answered(message, static_cast<Aupdate*>(message)->object.c_str(), m_layout.updated,
                 kind::Aupdate);
        return true;
    case kind::Merror:
        failed(static_cast<Merror*>(message)->text.c_str(), m_request.waitingFor(kind::Afind));
        return true;
    case kind::Mtime:
        tick();
        forward(message);
        return true;
    default:
        return false;
    }
}
