#include "screens/Register.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/AlarmBus.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "platform/clock.h"
#include "screens/NickName.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/TextBox.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {
constexpr ButtonRow kRegister{"register", {304, 357, 99, 22}, "bregup", "bregdo", "bregbl"};
constexpr ButtonRow kMarketing{"marketing", {470, 325, 15, 15}, "rbyellon", "rbyellot", "rbyellof"};
constexpr ButtonRow kSave{"save", {304, 357, 99, 22}, "bsaveup", "bsavedo", "bsavebl"};
constexpr ButtonRow kCancel{"cancel", {305, 395, 99, 22}, "bcancup", "bcancdo", "bcancbl"};
constexpr Rect kAddress[4] = {
    {287, 161, 235, 13}, {287, 174, 235, 13}, {287, 187, 235, 13}, {287, 200, 235, 13}};

Field* field(const char* name, Rect rect, Font* font = nullptr) {
    DisplaySet& d = *displaySet;
    return new_Field(name, d.full_frame, rect, font ? font : d.normal_font, d.text_cursor, 0);
}

// A text from the service into a field of the record's width, never past its end.
std::string fromRecord(const char* text, size_t width) {
    return std::string(text, strnlen(text, width));
}
} // namespace

Process* openRegister(Address owner, int mode) {
    return new Register(owner, mode);
}

Register::Register(Address owner, int32_t mode)
    : Dialog("Register", owner, true, "detail1", Point(95, 0)), m_mode(mode) {
    DisplaySet& d = *displaySet;
    m_picture2.reset(new_BitMap("detail2"));
    m_overlay2.reset(new_Overlay(d.full_frame, m_picture2.get(), Point(0, 115)));

    m_register.reset(buildButton(kRegister));
    m_marketing.reset(buildButton(kMarketing));
    m_save.reset(buildButton(kSave));
    m_cancel.reset(buildButton(kCancel));
    if (m_mode == 0) {
        (void)buttons.append(m_register.get());
    } else {
        (void)buttons.append(m_save.get());
        (void)buttons.append(m_cancel.get());
    }
    (void)toggles.append(m_marketing.get());

    m_name.reset(field("namef", Rect(287, 85, 185, 13)));
    m_password.reset(field("passf", Rect(287, 104, 85, 13), d.password_font));
    m_first.reset(field("first", Rect(287, 123, 98, 13)));
    m_last.reset(field("last", Rect(287, 142, 98, 13)));
    for (size_t i = 0; i < 4; ++i) m_address[i].reset(field("address", kAddress[i]));
    m_postcode.reset(field("postcode", Rect(287, 220, 98, 13)));
    m_cv.reset(
        new_TextBox("cv", d.full_frame, Rect(287, 239, 235, 49), d.normal_font, d.text_cursor));
    // What the box takes goes into the record whole, its NUL after it: registering never
    // finds a CV too long that the player could type.
    m_cv->SetLimit(int32_t(sizeof(player::cv) - 1));
    m_callback.reset(field("callback", Rect(287, 294, 147, 13)));

    size_t n = 0;
    m_entries[n++] = std::make_unique<DataEntry>(0, m_name.get());
    DataEntry* passwordEntry =
        (m_entries[n++] = std::make_unique<DataEntry>(0, m_password.get())).get();
    for (Field* f : {m_first.get(), m_last.get(), m_address[0].get(), m_address[1].get(),
                     m_address[2].get(), m_address[3].get(), m_postcode.get()})
        m_entries[n++] = std::make_unique<DataEntry>(0, f);
    m_entries[n++] = std::make_unique<DataEntry>(1, m_cv.get());
    m_entries[n++] = std::make_unique<DataEntry>(0, m_callback.get());
    // The nickname is only shown when it is the signed-on player's own.
    if (m_mode == 0)
        (void)entryRing.append(m_entries[0].get());
    else
        (void)entries.append(m_entries[0].get());
    for (size_t i = 1; i < n; ++i) (void)entryRing.append(m_entries[i].get());
    focusEntry = passwordEntry;
    passwordEntry->FocusOn();

    if (param->nickname.length() > 0) (void)m_name->SetText(param->nickname.c_str());
    if (param->password.length() > 0) (void)m_password->SetText(param->password.c_str());

    buildBar();
    (void)buttons.append(m_common->help);
    (void)buttons.append(m_mode == 0 ? m_common->quit : m_common->news);
    (void)buttons.append(m_common->vorn);
    // Only the listed buttons go down, so each mode's presses are the ones of its buttons.
    onBarPress(*m_common);
    if (m_mode == 0) {
        onPress(m_common->quit, kind::Mregister_quit);
        onPress(m_register.get(), [this] { registerStep(); });
    } else {
        onPress(m_save.get(), [this] { saveStep(); });
        onPress(m_cancel.get(), kind::Mregister_end);
    }
    finishBare();
}

Register::~Register() {
    traceGone();
    showLower(0);
    // Whatever the form was waiting for, its cursor goes with it.
    m_request.finish();
}

void Register::showLower(int on) {
    (void)m_overlay2->Show(on);
}

void Register::done() {
    // The pointer comes back, but the request stands: the form sends nothing more before the
    // owner closes it.
    ::setCursor(kCursorPointer);
    postOwner(kind::Mregister_end);
}

void Register::fail(const char* text) {
    m_request.finish();
    error(text ? text : vkTextOperationFailed);
}

template <class Call> void Register::request(Busy kind, Call call) {
    m_request.start(kind);
    if (call() != 0) {
        // No answer will come for a request the API did not send.
        fail(vkErrorText);
        return;
    }
    if (!m_t && vkT) m_t = std::make_unique<Channel>(vkT, this);
    if (m_t) {
        m_deadline = pc_ticks_ms() + uint64_t(registerAnswerSeconds) * 1000;
        Malarmset alarm(registerAnswerSeconds);
        m_t->send(alarm);
    }
}

bool Register::cvText(std::string& out) {
    char cv[1024];
    if (m_cv->GetText(cv, int(sizeof cv) - 1) == 0 || std::strlen(cv) > sizeof(player::cv) - 1)
        return false;
    out = cv;
    return true;
}

bool Register::buildRecord(player& out) {
    std::memset(&out, 0, sizeof out);
    std::string cv;
    const bool cvFits = cvText(cv);
    struct Row {
        const char* label;
        std::string text;
        char* into;
        size_t width;
        const KeptText* kept; // null: no record fills the field
        bool lines;
    } rows[] = {
        {"Nicknames", m_name->GetText(), out.nickname, sizeof out.nickname, nullptr, false},
        {"Passwords", m_password->GetText(), out.password, sizeof out.password, &m_kept[kPassword],
         false},
        {"First names", m_first->GetText(), out.firstname, sizeof out.firstname, &m_kept[kFirst],
         false},
        {"Last names", m_last->GetText(), out.lastname, sizeof out.lastname, &m_kept[kLast], false},
        {"Address lines", m_address[0]->GetText(), out.address1, sizeof out.address1,
         &m_kept[kAddress1], false},
        {"Address lines", m_address[1]->GetText(), out.address2, sizeof out.address2,
         &m_kept[kAddress1 + 1], false},
        {"Address lines", m_address[2]->GetText(), out.address3, sizeof out.address3,
         &m_kept[kAddress1 + 2], false},
        {"Address lines", m_address[3]->GetText(), out.address4, sizeof out.address4,
         &m_kept[kAddress1 + 3], false},
        {"Postcodes", m_postcode->GetText(), out.postcode, sizeof out.postcode, &m_kept[kPostcode],
         false},
        {"Call-back numbers", m_callback->GetText(), out.callbacknumber, sizeof out.callbacknumber,
         &m_kept[kCallback], false},
        {"CVs", cv, out.cv, sizeof out.cv, &m_kept[kCv], true},
    };
    static const KeptText none;
    // A record cut to fit would be a different record: the player is told, nothing goes.
    char reason[96];
    for (const Row& r : rows) {
        const KeptText& kept = r.kept ? *r.kept : none;
        if (!kept.edited(r.text)) {
            // Left alone: back as it came, bytes no key types and all.
            copyText(r.into, r.width, kept.came());
            continue;
        }
        if (r.into == out.cv && !cvFits) {
            std::snprintf(reason, sizeof reason, "CVs must have %zu or fewer characters",
                          sizeof out.cv - 1);
        } else if (!kept.typedOnly(r.text, r.lines)) {
            std::snprintf(reason, sizeof reason, "%s must be letters, digits and punctuation",
                          r.label);
        } else if (r.text.size() > r.width - 1) {
            std::snprintf(reason, sizeof reason, "%s must have %zu or fewer characters", r.label,
                          r.width - 1);
        } else {
            copyText(r.into, r.width, r.text);
            // What the player typed goes in capitals; what came is his to keep as it is.
            if (r.into == out.nickname || r.into == out.password)
                for (char* p = r.into; *p; ++p)
                    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
            continue;
        }
        fail(reason);
        return false;
    }
    out.sendmarketing = m_marketing->GetState() == 1 ? 'N' : 'Y';
    return true;
}

void Register::registerStep() {
    if (checkNickname(m_name->GetText(), m_l.get(), m_owner) != 1) return;
    if (checkPassword(m_password->GetText(), m_l.get(), m_owner, nullptr) != 1) return;
    player record;
    if (!buildRecord(record)) return;
    request(Creating, [&] { return vkCreate(RECORD_player, &record); });
}

void Register::saveStep() {
    // Until the record has come the fields are blank: saving them would blank it.
    if (!m_kept[kCv].kept()) {
        fail(kDetailsNotArrivedText);
        return;
    }
    // The saved password is the one the next log-on needs: one the player changed must be one
    // that can be typed. The one he left is the one he signed on with.
    if (m_kept[kPassword].edited(m_password->GetText()) &&
        checkPassword(m_password->GetText(), m_l.get(), m_owner, nullptr) != 1)
        return;
    player record;
    if (!buildRecord(record)) return;
    request(Updating, [&] { return vkUpdate(RECORD_player, &record); });
}

void Register::fill(const player& found) {
    struct Row {
        Field* field;
        const char* text;
        size_t width;
        Kept kept;
    } rows[] = {
        {m_password.get(), found.password, sizeof found.password, kPassword},
        {m_first.get(), found.firstname, sizeof found.firstname, kFirst},
        {m_last.get(), found.lastname, sizeof found.lastname, kLast},
        {m_address[0].get(), found.address1, sizeof found.address1, kAddress1},
        {m_address[1].get(), found.address2, sizeof found.address2, Kept(kAddress1 + 1)},
        {m_address[2].get(), found.address3, sizeof found.address3, Kept(kAddress1 + 2)},
        {m_address[3].get(), found.address4, sizeof found.address4, Kept(kAddress1 + 3)},
        {m_postcode.get(), found.postcode, sizeof found.postcode, kPostcode},
        {m_callback.get(), found.callbacknumber, sizeof found.callbacknumber, kCallback},
    };
    for (const Row& r : rows) {
        std::string came = fromRecord(r.text, r.width);
        (void)r.field->SetText(came.c_str());
        m_kept[r.kept].keep(std::move(came), r.field->GetText());
    }
    std::string cv = fromRecord(found.cv, sizeof found.cv);
    (void)m_cv->SetText(cv.c_str());
    std::string shown;
    (void)cvText(shown);
    m_kept[kCv].keep(std::move(cv), std::move(shown));
    if (found.sendmarketing == 'N') (void)m_marketing->SetState(1);
}

void Register::answered(Message* message) {
    switch (message->kind()) {
    case kind::Afind: {
        // Only the answer the form asked for fills it: a late one would undo the typing.
        if (!m_request.waitingFor(Finding)) {
            logStream << "Register: Afind not waited for" << std::endl;
            return;
        }
        auto* found = static_cast<Afind*>(message);
        const player* p = found->object == String("player")
                              ? recordTable().find<const player>(found->record)
                              : nullptr;
        if (!p) {
            fail(vkTextProtocolError);
            return;
        }
        fill(*p);
        m_request.finish();
        break;
    }
    case kind::Acreate:
        param->nickname = m_name->GetText();
        param->password = m_password->GetText();
        (void)param->updateUser();
        done();
        break;
    case kind::Aupdate:
        param->password = m_password->GetText();
        param->callbackNumber = m_callback->GetText();
        (void)param->updateUser();
        done();
        break;
    case kind::Merror:
        fail(static_cast<Merror*>(message)->text.c_str());
        break;
    default:
        break;
    }
}

bool Register::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        // The lower picture first; the frame then shows the upper one and draws the form.
        showLower(1);
        if (m_mode != 0) {
            player key;
            std::memset(&key, 0, sizeof key);
            copyText(key.nickname, param->nickname);
            request(Finding, [&] { return vkFind(RECORD_player, &key); });
        }
        return false;
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        // Clicks wait for the answer: a request is never sent twice.
        return m_request.busy();
    case kind::Afind:
    case kind::Acreate:
    case kind::Aupdate:
    case kind::Merror:
        answered(message);
        return true;
    case kind::Malarm:
        // Earlier requests' alarms come too; only the one of the request still out counts.
        if (!m_request.busy()) return true;
        if (pc_ticks_ms() >= m_deadline) {
            fail(vkTextTimedOut);
        } else if (m_t) {
            // The alarm counts whole seconds, so it can come just short of the limit.
            Malarmset again(1);
            m_t->send(again);
        }
        return true;
    default:
        return false;
    }
}
