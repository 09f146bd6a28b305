#include "competition/GetPassword.h"

#include "base/log.h"
#include "message/Messages.h"
#include "screens/NickName.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/keyboard.h"
#include "ui/loaders.h"

namespace {
constexpr ButtonRow kPasswordOk{"ok", {193, 250, 99, 22}, "bokup", "bokdo", "bokbl"};
constexpr ButtonRow kPasswordCancel{"cancel", {295, 250, 99, 22}, "bcancup", "bcancdo", "bcancbl"};
} // namespace

// No trace line when built: the dialog stands in the middle of a join.
GetPassword::GetPassword(Address owner, const char* expected)
    : Screen("", owner, false), m_expected(expected ? expected : "") {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("password");
    m_overlay = new_Overlay(d.full_frame, m_picture, Point(190, 175));
    m_field = new_Field("passf", d.full_frame, Rect(212, 227, 161, 13), d.password_font,
                        d.text_cursor, 0);
    m_ok = buildButton(kPasswordOk);
    m_cancel = buildButton(kPasswordCancel);
    m_fieldEntry = new DataEntry(0, m_field);
    (void)entryRing.append(m_fieldEntry);
    focusEntry = m_fieldEntry;
    m_fieldEntry->FocusOn();
    (void)buttons.append(m_cancel);
    (void)buttons.append(m_ok);
    // The bar is there but greyed before it is ever drawn, and none of it can be pressed.
    m_common = new Common;
    for (Button* b : {m_common->help, m_common->quit, m_common->news, m_common->vorn})
        (void)b->SetState(2);
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

GetPassword::~GetPassword() {
    logStream << "~GetPassword" << std::endl;
    (void)m_overlay->Show(0);
    delete m_overlay;
    delete m_picture;
    delete m_fieldEntry;
    delete m_field;
    delete m_cancel;
    delete m_ok;
    delete m_common;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void GetPassword::stop() {
    closeChannels("GetPassword::stop()");
}

void GetPassword::check() {
    if (checkPassword(m_field->GetText(), m_l.get(), m_owner, m_expected) != 1) return;
    Mcandclist_join join;
    sendOwner(join);
}

void GetPassword::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        Render();
        break;
    case kind::Mkey:
        if (static_cast<Mkey*>(message)->key == kKeyEnter && focusEntry == m_fieldEntry) check();
        Panel::service(message);
        break;
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mgrey:
    case kind::Mrestore:
        Panel::service(message);
        break;
    case kind::Mmouse_lup:
        if (m_cancel->GetState() == 1) {
            Mgetpassword_cancel cancel;
            sendOwner(cancel);
        } else if (m_ok->GetState() == 1) {
            check();
        }
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
