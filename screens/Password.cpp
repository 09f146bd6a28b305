/*
 * Builds the password form at construction and turns its presses into messages for the owner.
 * Continue and the Enter key both lead to continueStep, which checks the typed text, puts it in
 * param, stores the user if the box is on, and only then sends Mvk_connect. Cancel sends
 * Mpassword_cancel without touching param. Mouse, key, grey and restore messages go to the panel,
 * the rest are forwarded.
 */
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
    m_picture.reset(new_BitMap("regib"));
    m_ground.reset(new_Ground(d.full_frame, m_picture.get(), Point(190, 75)));
    (void)m_ground->Show(1);
    m_picture->Unload();

    m_continue.reset(new_Button("bcontup", d.full_frame, Rect(304, 357, 99, 22),
                                screenLook("bcontup", "bcontdo", "bcontbl")));
    m_cancel.reset(new_Button("bcancup", d.full_frame, Rect(304, 327, 99, 22),
                              screenLook("bcancup", "bcancdo", "bcancbl")));
    (void)buttons.append(m_continue.get());
    (void)buttons.append(m_cancel.get());
    m_store.reset(new_Button("store", d.full_frame, Rect(350, 245, 12, 12),
                             screenLook("rbyellon", "rbyellot", "rbyellof")));
    (void)toggles.append(m_store.get());
    m_field.reset(new_Field("passf", d.full_frame, Rect(270, 219, 164, 13), d.password_font,
                            d.text_cursor, 0));
    // service compares focusField with this field to decide whether Enter means Continue.
    focusField = m_field.get();
    (void)m_field->Focus(1);
    (void)fields.append(m_field.get());

    // Help and vorn join the buttons; quit is only drawn, in state 2, and stays off the list.
    m_common = std::make_unique<Common>();
    (void)buttons.append(m_common->help);
    (void)buttons.append(m_common->vorn);
    (void)m_common->quit->SetState(2);
    (void)m_common->quit->Render();
    onBarPress(*m_common);
    onPress(m_cancel.get(), kind::Mpassword_cancel);
    onPress(m_continue.get(), [this] { continueStep(); });
    // Drawn at once: the ground is part of the screen, not a dialog over it.
    Render();
}

Password::~Password() {
    logStream << "~Password" << std::endl;
}

void Password::continueStep() {
    if (checkPassword(m_field->GetText(), m_l.get(), m_owner, nullptr) != 1) return;
    // Set before addUser, which is handed no arguments, and kept for the connection even when the
    // box is off.
    param->password = m_field->GetText();
    // A nickname that cannot be a key of users.ini (one that begins with a digit) is let
    // through by the store without being kept: for the player that is a failure too.
    if (m_store->GetState() == 1 &&
        (param->addUser() < 0 || !IniFile::validKeyName(param->nickname.c_str()))) {
        // Returning here holds back Mvk_connect, so a failed store never starts a connection.
        error("Error storing password");
        return;
    }
    Mvk_connect connect;
    sendOwner(connect);
}

void Password::service(Message* message) {
    switch (message->kind()) {
    case kind::Mkey:
        // With the focus elsewhere Enter does not continue; either way the key still reaches the
        // panel below.
        if (static_cast<Mkey*>(message)->key == kKeyEnter && focusField == m_field.get())
            continueStep();
        Panel::service(message);
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
