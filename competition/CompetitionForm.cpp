#include "competition/CompetitionForm.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Overlay.h"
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

// The text's lines broken where they would run past width pixels, after the last blank that
// lets them fit, or in the middle of a word that is wider than a line by itself.
std::string wrapped(const std::string& text, Font& font, int width) {
    std::string out, line;
    auto fits = [&](const std::string& t) { return font.Width(t.c_str()) <= width; };
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n') {
            out += line;
            if (i < text.size()) out += '\n';
            line.clear();
            continue;
        }
        line += c;
        if (fits(line)) continue;
        const size_t blank = line.rfind(' ', line.size() - 2);
        const size_t keep = blank != std::string::npos ? blank + 1 : line.size() - 1;
        if (keep == 0) continue; // one character wider than a line: nowhere to break
        out += line.substr(0, keep) + '\n';
        line.erase(0, keep);
    }
    return out;
}
} // namespace

CompetitionForm::CompetitionForm(const FormLayout& layout, Address owner, uint8_t mode,
                                 const char* name)
    : Screen(layout.className, owner, true), m_layout(layout), m_mode(mode), m_name(name) {
    build();
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

void CompetitionForm::trace(const char* what) const {
    logStream << m_layout.className << what << std::endl;
}

void CompetitionForm::build() {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap(m_layout.background);
    m_overlay = new_Overlay(d.full_frame, m_picture, m_layout.at);
    m_save = buildButton({"save", m_layout.save, "bsaveup", "bsavedo", "bsavebl"});
    m_cancel = buildButton({"cancel", m_layout.cancel, "bcancup", "bcancdo", "bcancbl"});
    m_continue = buildButton({"continue", m_layout.proceed, "bcontup", "bcontdo", "bcontbl"});
    if (m_mode <= 1) {
        (void)buttons.append(m_save);
        (void)buttons.append(m_cancel);
    } else if (m_mode == 2) {
        (void)buttons.append(m_continue);
    } else {
        trace(": unexpected case (buttons)");
    }

    // The focus ring in the order the form gives for the mode, the first entry focused.
    std::vector<std::pair<int, DataEntry*>> ring;
    for (int i = 0; i < m_layout.textCount; ++i) {
        const FormTextRow& row = m_layout.texts[i];
        DataEntry* entry = nullptr;
        if (row.role == kProspectusText) {
            m_prospectus =
                new_TextBox(row.name, d.full_frame, row.rect, d.normal_font, d.text_cursor);
            entry = new DataEntry(1, m_prospectus);
        } else {
            Font* font = row.role == kPasswordText ? d.password_font : d.normal_font;
            m_fields[row.role] = new_Field(row.name, d.full_frame, row.rect, font, d.text_cursor);
            entry = new DataEntry(0, m_fields[row.role]);
        }
        m_entries[row.role] = entry;
        if (row.role != kCreatorText && m_mode <= 1 && row.ring[m_mode] >= 0) {
            ring.emplace_back(row.ring[m_mode], entry);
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

    m_common = new Common;
    (void)m_common->quit->SetState(2);
    (void)buttons.append(m_common->help);
    (void)buttons.append(m_common->news);
    (void)buttons.append(m_common->vorn);
}

void CompetitionForm::buildSettings() {
    if (m_layout.settingCount == 0) return;
    if (m_mode > 2) {
        bool dates = false;
        for (int i = 0; i < m_layout.settingCount; ++i) dates = dates || m_layout.settings[i].date;
        if (dates) trace(": unexpected case (integer and date range fields)");
        return;
    }
    DisplaySet& d = *displaySet;
    for (int i = 0; i < m_layout.settingCount; ++i) {
        const FormSetting& s = m_layout.settings[i];
        if (m_mode == 2) {
            m_plain[i] = new_Field(s.name, d.full_frame, s.rect, d.normal_font, d.text_cursor);
            m_plainEntries[i] = new DataEntry(0, m_plain[i]);
            continue;
        }
        const bool shownOnly = m_mode == 1 && s.fixedInUpdate;
        Field* shown = nullptr;
        if (s.date) {
            m_dates[i] = new_DateRangeField(s.name, d.full_frame, s.rect, d.normal_font,
                                            d.text_cursor, "TODAY", "TODAY", nullptr);
            if (!shownOnly) (void)dateRanges.append(m_dates[i]);
            shown = m_dates[i]->field;
        } else {
            m_spins[i] = new_IntRangeField(s.name, d.full_frame, s.rect, d.normal_font,
                                           d.text_cursor, s.value, s.minimum, s.maximum);
            if (!shownOnly) (void)intRanges.append(m_spins[i]);
            shown = m_spins[i]->field;
        }
        if (shownOnly) m_plainEntries[i] = new DataEntry(0, shown);
    }
}

CompetitionForm::~CompetitionForm() {
    logStream << "~" << m_layout.className << std::endl;
    (void)m_overlay->Show(0);
    delete m_overlay;
    delete m_picture;
    delete m_save;
    delete m_cancel;
    delete m_continue;
    for (int i = 0; i < kFormTexts; ++i) {
        delete m_entries[i];
        delete m_fields[i];
    }
    delete m_prospectus;
    for (int i = 0; i < kMaxSettings; ++i) {
        delete m_plainEntries[i];
        delete m_plain[i];
        delete m_spins[i];
        delete m_dates[i];
    }
    delete m_common;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void CompetitionForm::stop() {
    closeChannels((std::string(m_layout.className) + "::stop()").c_str());
}

Field* CompetitionForm::settingField(int setting) const {
    if (setting < 0 || setting >= m_layout.settingCount) return nullptr;
    if (m_plain[setting]) return m_plain[setting];
    if (m_spins[setting]) return m_spins[setting]->field;
    if (m_dates[setting]) return m_dates[setting]->field;
    return nullptr;
}

int CompetitionForm::refuse(const char* text) {
    sendError(*m_l, m_owner, text, 1);
    return 0;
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
        // Room for 100 characters and the NUL after them.
        char buffer[101];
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
    for (int i = 0; i < m_layout.textCount; ++i) {
        const FormTextRow& row = m_layout.texts[i];
        const FieldLayout* f = recordField(code, row.name);
        // The creator is who saves, whatever the field shows.
        if (!f || row.role == kCreatorText) continue;
        std::string typed = text(row.role);
        // A text the player left as it was shown goes back as it came: a line cut or broken
        // to fit its box is no change to the record.
        if (m_fetched && typed == m_shownTexts[row.role]) typed = m_fetchedTexts[row.role];
        putText(record, *f, typed.c_str());
    }
    if (const FieldLayout* f = recordField(code, "creator"))
        putText(record, *f, param->nickname.c_str());
    if (const FieldLayout* f = recordField(code, "managed")) m_record[f->offset] = 'N';
    for (int i = 0; i < m_layout.settingCount; ++i) {
        const FormSetting& s = m_layout.settings[i];
        const FieldLayout* f = recordField(code, settingFieldName(s));
        if (!f) continue;
        if (s.date) {
            putText(record, *f, date(i).c_str());
        } else if (f->type == FieldType::Int16) {
            const int16_t n = number(i);
            std::memcpy(m_record.data() + f->offset, &n, sizeof n);
        }
    }
    return record;
}

void CompetitionForm::showRecord(const void* record) {
    const uint8_t code = m_layout.recordCode;
    for (int i = 0; i < m_layout.textCount; ++i) {
        const FormTextRow& row = m_layout.texts[i];
        if (const FieldLayout* f = recordField(code, row.name)) {
            m_fetchedTexts[row.role] = textAt(record, *f);
            showText(row.role, m_fetchedTexts[row.role]);
            m_shownTexts[row.role] = text(row.role);
        }
    }
    for (int i = 0; i < m_layout.settingCount; ++i) {
        const FormSetting& s = m_layout.settings[i];
        const FieldLayout* f = recordField(code, settingFieldName(s));
        if (!f) continue;
        if (s.date) {
            showDate(i, textAt(record, *f));
        } else if (f->type == FieldType::Int16) {
            int16_t n;
            std::memcpy(&n, static_cast<const uint8_t*>(record) + f->offset, sizeof n);
            showNumber(i, n);
        }
    }
}

void CompetitionForm::showText(FormText role, const std::string& text) {
    if (role == kProspectusText) {
        // A line wider than the box goes on over the next lines, so that all of it shows.
        const Field* line = m_prospectus ? m_prospectus->Line(0) : nullptr;
        if (line && displaySet->normal_font)
            (void)m_prospectus->SetText(
                wrapped(text, *displaySet->normal_font, line->GetRect().width).c_str());
    } else if (m_fields[role]) {
        (void)m_fields[role]->SetText(text.c_str());
    }
}

void CompetitionForm::showNumber(int setting, int32_t value) {
    Field* f = settingField(setting);
    if (!f) return;
    // The fields are made for the numbers of their range: a wider one would run past its
    // field, and one outside the range could only be stepped from where the form never goes.
    const FormSetting& s = m_layout.settings[setting];
    value = std::clamp(value, s.minimum, s.maximum);
    char text[12];
    std::snprintf(text, sizeof text, "%d", int(value));
    if (m_spins[setting]) (void)m_spins[setting]->SetValue(value);
    (void)f->SetText(text);
}

void CompetitionForm::showDate(int setting, const std::string& text) {
    std::string shown = text.substr(0, 8);
    // The arrows step from the date shown: one that is no day at all starts them from today.
    if (m_dates[setting] && !readableDate(shown)) {
        char today[9];
        shown = format_date(date_today(), today);
    }
    if (m_dates[setting]) (void)m_dates[setting]->SetValue(shown.c_str());
    if (Field* f = settingField(setting)) (void)f->SetText(shown.c_str());
}

void CompetitionForm::enterEntries() {
    entries.clear();
    // A mode outside 0 to 2 leaves every field but the creator out.
    for (int i = 0; i < m_layout.textCount; ++i) {
        const FormText role = m_layout.texts[i].role;
        if (!m_inRing[role] && (role == kCreatorText || m_mode <= 2))
            (void)entries.append(m_entries[role]);
    }
    for (int i = 0; i < m_layout.settingCount; ++i)
        if (m_plainEntries[i]) (void)entries.append(m_plainEntries[i]);
}

void CompetitionForm::show() {
    (void)m_overlay->Show(1);
    Render();
    (void)m_common->quit->Render();
    if (m_mode == 0) {
        showText(kCreatorText, param->nickname.c_str());
    } else if (m_mode <= 2) {
        const void* key = keyRecord(m_name ? m_name : "");
        m_finding = true;
        if (vkFind(m_layout.recordCode, key) < 0) return failed(vkErrorText);
        m_wait.start();
        setCursor(kCursorWait);
    } else {
        trace("::service: Mshow unexpected case");
    }
}

void CompetitionForm::found(Message* message) {
    auto* answer = static_cast<Afind*>(message);
    // Another screen's answer: a record of another type is not this form's.
    if (std::strcmp(answer->object.c_str(), m_layout.recordName) != 0) return forward(message);
    const void* record = recordTable().find(answer->record);
    if (m_finding && !m_pending) m_wait.stop();
    m_finding = false;
    setCursor(kCursorPointer);
    if (!record) return;
    showRecord(record);
    m_fetched = true;
    // Late, after its wait was given up, but here: the form is of use again.
    m_findFailed = false;
    m_failureSeen = false;
}

void CompetitionForm::failed(const char* text) {
    // A find given up leaves nothing to show: the details will not come.
    if (m_finding && !m_pending) m_findFailed = true;
    sendError(*m_l, m_owner, text, 1);
    m_pending = 0;
    m_finding = false;
    m_wait.stop();
    setCursor(kCursorPointer);
}

void CompetitionForm::answered(const char* text, uint16_t answer) {
    const uint8_t expected = answer == kind::Acreate ? 1 : 2;
    if (m_pending != expected) {
        trace(answer == kind::Acreate ? "::service: acreate unexpected case"
                                      : "::service: aupdate unexpected case");
        return;
    }
    sendError(*m_l, m_owner, text, 0);
    m_pending = 0;
    m_wait.stop();
    setCursor(kCursorPointer);
}

void CompetitionForm::tick() {
    // No answer in time: the request is given up, so the buttons act again.
    if (m_wait.tick()) failed(vkTextTimedOut);
}

void CompetitionForm::saveRecord() {
    // The fields are blank until the record arrives: saving them would blank the record.
    if (m_mode == 1 && !m_fetched) {
        (void)refuse("Please wait until the details have arrived");
        return;
    }
    const void* record = buildRecord();
    if (check(record) != 1) return;
    int rc = 0;
    if (m_mode == 0) {
        rc = vkCreate(m_layout.recordCode, record);
        m_pending = 1;
    } else if (m_mode == 1) {
        rc = vkUpdate(m_layout.recordCode, record);
        m_pending = 2;
    } else {
        trace("::service: savebt unexpected case");
        return;
    }
    // Refused at once: nothing went out, so no answer will come.
    if (rc < 0) return failed(vkErrorText);
    m_wait.start();
    setCursor(kCursorWait);
}

void CompetitionForm::clicked() {
    if (m_common->help->GetState() == 1) {
        Mhelp help(self().value());
        sendOwner(help);
    } else if (m_common->news->GetState() == 1) {
        Mnews news(self().value());
        sendOwner(news);
    } else if (m_common->vorn->GetState() == 1) {
        Mabout about(self().value());
        sendOwner(about);
    } else if (m_save->GetState() == 1) {
        saveRecord();
    } else if (m_cancel->GetState() == 1 || m_continue->GetState() == 1) {
        sendEnd();
    }
}

void CompetitionForm::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        show();
        break;
    case kind::Mmouse_ldown:
        if (!m_pending) Panel::service(message);
        break;
    case kind::Mmouse_lup:
        if (m_pending) break;
        clicked();
        Panel::service(message);
        break;
    case kind::Mgrey:
        Panel::service(message);
        break;
    case kind::Mrestore:
        Panel::service(message);
        // The failure of the find was put to the player and he has seen it: with no details
        // to change or look at, the form has nothing left to do.
        if (m_findFailed && m_failureSeen) {
            m_findFailed = m_failureSeen = false;
            sendEnd();
        }
        break;
    case kind::Mdisperror_continue:
        if (m_findFailed) m_failureSeen = true;
        forward(message);
        break;
    case kind::Mmouse_move:
    case kind::Mkey:
        Panel::service(message);
        break;
    case kind::Afind:
        found(message);
        break;
    case kind::Acreate:
        answered(m_layout.created, kind::Acreate);
        break;
    case kind::Aupdate:
        answered(m_layout.updated, kind::Aupdate);
        break;
    case kind::Merror:
        failed(static_cast<Merror*>(message)->text.c_str());
        break;
    case kind::Mtime:
        tick();
        forward(message);
        break;
    default:
        forward(message);
        break;
    }
}
