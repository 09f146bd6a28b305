#include "screens/Password.h"

#include "base/log.h"
#include "config/IniFile.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/NickName.h"
#include "screens/client.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/keyboard.h"
#include "ui/loaders.h"

Password::Password(Address owner) : Screen("Password", owner, false) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("regib");
    m_ground = new_Ground(d.full_frame, m_picture, Point(190, 75));
    (void)m_ground->Show(1);
    m_picture->Unload();

    m_continue = new_Button("bcontup", d.full_frame, Rect(304, 357, 99, 22),
                            screenLook("bcontup", "bcontdo", "bcontbl"));
    m_cancel = new_Button("bcancup", d.full_frame, Rect(304, 327, 99, 22),
                          screenLook("bcancup", "bcancdo", "bcancbl"));
    (void)buttons.append(m_continue);
    (void)buttons.append(m_cancel);
    m_store = new_Button("store", d.full_frame, Rect(350, 245, 12, 12),
                         screenLook("rbyellon", "rbyellot", "rbyellof"));
    (void)toggles.append(m_store);
    m_field = new_Field("passf", d.full_frame, Rect(270, 219, 164, 13), d.password_font,
                        d.text_cursor, 0);
    focusField = m_field;
    (void)m_field->Focus(1);
    (void)fields.append(m_field);

    m_common = new Common;
    (void)buttons.append(m_common->help);
    (void)buttons.append(m_common->vorn);
    (void)m_common->quit->SetState(2);
    (void)m_common->quit->Render();
    // Drawn at once: the ground is part of the screen, not a dialog over it.
    Render();
}

Password::~Password() {
    logStream << "~Password" << std::endl;
    delete m_continue;
    delete m_cancel;
    delete m_store;
    delete m_field;
    delete m_ground;
    delete m_picture;
    delete m_common;
    stop();
}

void Password::stop() {
    closeChannels("Password::stop()");
}

void Password::continueStep() {
    if (checkPassword(m_field->GetText(), m_l.get(), m_owner, nullptr) != 1) return;
    param->password = m_field->GetText();
    // A nickname that cannot be a key of users.ini (one that begins with a digit) is let
    // through by the store without being kept: for the player that is a failure too.
    if (m_store->GetState() == 1 &&
        (param->addUser() < 0 || !IniFile::validKeyName(param->nickname.c_str()))) {
        Mdisperror error(String("Error storing password"), self().value(), 1);
        sendOwner(error);
        return;
    }
    Mvk_connect connect;
    sendOwner(connect);
}

void Password::service(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_lup:
        if (m_common->help->GetState() == 1) {
            Mhelp help(self().value());
            sendOwner(help);
        } else if (m_common->vorn->GetState() == 1) {
            Mabout about(self().value());
            sendOwner(about);
        } else if (m_cancel->GetState() == 1) {
            Mpassword_cancel cancel;
            sendOwner(cancel);
        } else if (m_continue->GetState() == 1) {
            continueStep();
        }
        Panel::service(message);
        break;
    case kind::Mkey:
        if (static_cast<Mkey*>(message)->key == kKeyEnter && focusField == m_field) continueStep();
        Panel::service(message);
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
