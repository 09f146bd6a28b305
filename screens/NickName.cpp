/*
 * Runs the nickname form and the text checks behind it. The connect button and the Enter key both
 * lead to connectStep(), which checks the field, stores the name in param and then tells the owner
 * to connect. The setup button posts a message to this screen, whose service() opens Setup and
 * applies or drops its result. The constructor fills the field and the list from param before
 * putting a fresh param in its place, so that order must stay.
 */
#include "screens/NickName.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/Boot.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/keyboard.h"
#include "ui/loaders.h"

#include <cstring>

namespace {
constexpr ButtonRow kConnect{"bconnup", {304, 357, 99, 22}, "bconnup", "bconndo", "bconnbl"};
constexpr ButtonRow kSetup{"bsetupup", {304, 327, 99, 22}, "bsetupup", "bsetupdo", "bsetupbl"};
constexpr ButtonRow kUp{"yup", {252, 230, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kDown{"ydown", {252, 281, 23, 23}, "ydown", "ydownm", "bdown"};
constexpr Rect kNameField(281, 202, 163, 13);
constexpr Rect kNames(281, 231, 163, 71);

// Returns 0 so that a check can send its reason and fail in one statement. The channel must not be
// null, since its address goes into the message.
int refuse(const char* reason, Channel* channel, Address owner) {
    Mdisperror error(String(reason), channel->address().value(), 1);
    channel->sendto(error, owner);
    return 0;
}
} // namespace

// A null text ends the loop at once and counts as valid, like an empty one, so callers that need a
// text test for it first.
int checkAlnum(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        const unsigned char c = *p;
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
        if (!ok) return -1;
    }
    return 0;
}

// The tests stop at the first failure, so one reason at most is sent. A name of 15 characters
// passes and one of 16 is refused.
int checkNickname(const char* text, Channel* channel, Address owner) {
    if (!text || !*text) return refuse("You must enter a nickname", channel, owner);
    if (checkAlnum(text) != 0) return refuse("Nicknames must be alphanumeric", channel, owner);
    if (std::strlen(text) >= 16)
        return refuse("Nicknames must have 15 or fewer characters", channel, owner);
    return 1;
}

int checkPassword(const char* text, Channel* channel, Address owner, const char* expected) {
    if (!text || !*text) return refuse("You must enter a password", channel, owner);
    if (checkAlnum(text) != 0) return refuse("Passwords must be alphanumeric", channel, owner);
    if (std::strlen(text) >= 9)
        return refuse("Passwords must have 8 or fewer characters", channel, owner);
    // A null expected skips the comparison and leaves only the form of the password checked. Case
    // counts: "abc" does not match "ABC".
    if (expected && std::strcmp(text, expected) != 0)
        return refuse("Invalid password", channel, owner);
    return 1;
}

NickName::NickName(Address owner, const String& text)
    : Screen("NickName", owner, false), m_text(text) {
    DisplaySet& d = *displaySet;
    m_picture.reset(new_BitMap("regia"));
    m_ground.reset(new_Ground(d.full_frame, m_picture.get(), Point(0, 0)));
    (void)m_ground->Show(1);
    m_picture->Unload();

    m_connect.reset(buildButton(kConnect));
    m_setupButton.reset(buildButton(kSetup));
    m_up.reset(buildButton(kUp));
    m_down.reset(buildButton(kDown));
    m_name.reset(new_Field("namef", d.full_frame, kNameField, d.normal_font, d.text_cursor, 0));
    m_names.reset(
        new_ScrollBox("namesb", d.full_frame, kNames, d.normal_font, d.high_font, d.hotfont, 1));
    // The lists get plain pointers, while the unique_ptr members keep ownership.
    for (Button* b : {m_connect.get(), m_setupButton.get(), m_up.get(), m_down.get()})
        (void)buttons.append(b);
    (void)scrollBoxes.append(m_names.get());
    m_nameEntry = std::make_unique<DataEntry>(0, m_name.get());
    (void)entryRing.append(m_nameEntry.get());
    // service() compares focusEntry with this entry before it lets Enter connect.
    focusEntry = m_nameEntry.get();
    m_nameEntry->FocusOn();
    (void)m_name->SetText(param->nickname.c_str());

    m_common = std::make_unique<Common>();
    for (Button* b : {m_common->help, m_common->quit, m_common->vorn}) (void)buttons.append(b);
    onBarPress(*m_common);
    onPress(m_common->quit, kind::Mnickname_quit);
    onPress(m_connect.get(), [this] { connectStep(); });
    onPress(m_setupButton.get(), [this] { postSelf(kind::Mnickname_setup); });
    onPress(m_up.get(), [this] { (void)m_names->Scroll(1); });
    onPress(m_down.get(), [this] { (void)m_names->Scroll(0); });
    (void)populate();
    (void)m_common->news->SetState(2);
    Mshow show;
    sendSelf(show);

    // A fresh configuration from the files, under the command line of start-up; the list and
    // the field above came from the one before.
    Param* fresh = rebuildParam();
    // Pointers taken from the old param, such as a c_str() result, are dead from here on.
    delete param;
    param = fresh;
}

NickName::~NickName() {
    logStream << "~NickName" << std::endl;
}

// Row i of the list shows user i; rows from n upwards are left as they are.
int NickName::populate() {
    logStream << "NickName::populate" << std::endl;
    const int32_t n = param->users.count();
    for (int32_t i = 0; i < n; ++i) (void)m_names->SetField(i, param->users.at(i)->c_str());
    return n;
}

// A refused name leaves param->nickname unchanged. An accepted one is stored before the message
// goes out, so the owner finds it in param.
void NickName::connectStep() {
    if (checkNickname(m_name->GetText(), m_l.get(), m_owner) != 1) return;
    param->nickname = m_name->GetText();
    Mnickname_connect connect;
    sendOwner(connect);
}

// Closing comes first and reading comes before binding, so the service side reopens on the new
// settings.
void NickName::applySetup() {
    m_setup.reset();
    // No connection exists here: the service side and its stack go, the new settings are read
    // and bound, and the service side comes back, all before the next message.
    (void)vkClose();
    (void)param->read();
    param->check();
    if (bindDialStack(0, nullptr) != 0) error("Error configuring serial port");
    (void)vkOpen();
}

void NickName::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        Render();
        (void)m_common->news->Render();
        // An empty text opens no error screen.
        if (m_text.length() > 0) error(m_text.c_str());
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
        Panel::service(message);
        break;
    case kind::Mmouse_lup: {
        Panel::service(message);
        const int line = m_names->GetState();
        if (line >= 0) {
            if (const char* text = m_names->GetField(line)) (void)m_name->SetText(text);
            (void)m_names->SetState(-1);
        }
        break;
    }
    case kind::Mkey:
        // Enter connects only while the name entry has the focus, and the panel still gets the key
        // afterwards.
        if (static_cast<Mkey*>(message)->key == kKeyEnter && focusEntry == m_nameEntry.get())
            connectStep();
        Panel::service(message);
        break;
    case kind::Mnickname_setup:
        // Setup is opened with this screen as its owner, so its save and cancel messages are
        // handled below.
        reopen(m_setup, bootScreens.setup, self());
        break;
    case kind::Msetup_save:
        applySetup();
        break;
    case kind::Msetup_cancel:
        m_setup.reset();
        break;
    default:
        forward(message);
        break;
    }
}
