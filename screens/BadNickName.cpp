/*
 * Puts up a form with a nickname and a password field, both filled in from param, and two buttons
 * that lead to different messages for the owner. The constructor builds the widgets and then sends
 * the screen Mshow, which service answers by rendering and by reporting the reason it was given.
 * Either button goes through fieldCheck, which alone decides whether the owner is told.
 */
#include "screens/BadNickName.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

BadNickName::BadNickName(Address owner, const String& reason)
    : Screen("BadNickName", owner, false), m_reason(reason) {
    DisplaySet& d = *displaySet;
    m_picture.reset(new_BitMap("invalida"));
    m_ground.reset(new_Ground(d.full_frame, m_picture.get(), Point(0, 0)));
    (void)m_ground->Show(1);
    m_picture->Unload();

    m_return.reset(new_Button("bretup", d.full_frame, Rect(304, 279, 99, 22),
                              screenLook("bretup", "bretdo", "bretbl")));
    m_register.reset(new_Button("bregup", d.full_frame, Rect(304, 327, 99, 22),
                                screenLook("bregup", "bregdo", "bregbl")));
    (void)buttons.append(m_return.get());
    (void)buttons.append(m_register.get());
    m_name.reset(
        new_Field("namef", d.full_frame, Rect(269, 218, 164, 13), d.normal_font, d.text_cursor, 0));
    m_password.reset(new_Field("passf", d.full_frame, Rect(269, 252, 164, 13), d.password_font,
                               d.text_cursor, 0));
    focusField = m_name.get();
    (void)m_name->Focus(1);
    (void)fields.append(m_name.get());
    (void)fields.append(m_password.get());
    (void)m_name->SetText(param->nickname.c_str());
    (void)m_password->SetText(param->password.c_str());

    m_common = std::make_unique<Common>();
    for (Button* b : {m_common->help, m_common->vorn, m_common->quit}) (void)buttons.append(b);
    (void)m_common->news->SetState(2);
    onBarPress(*m_common);
    onPress(m_common->quit, kind::Mbadnickname_quit);
    onPress(m_return.get(), [this] {
        Mvk_login login;
        fieldCheck(login);
    });
    onPress(m_register.get(), [this] {
        Mbadnickname_register reg;
        fieldCheck(reg);
    });
    // Sent last, as service renders the widgets built above in answer to it.
    Mshow show;
    sendSelf(show);
}

BadNickName::~BadNickName() {
    logStream << "~BadNickName" << std::endl;
}

void BadNickName::fieldCheck(Message& next) {
    // One empty field is enough to refuse: param keeps its old values and nothing is sent. Only
    // the first character is tested, so a single space passes.
    if (!*m_name->GetText() || !*m_password->GetText()) {
        error("You Must Enter a Nickname and Password");
        return;
    }
    // Stored before the send, so that param already holds the new values when the owner handles
    // the message.
    param->nickname = m_name->GetText();
    param->password = m_password->GetText();
    sendOwner(next);
}

void BadNickName::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        Render();
        // A reason of "Name taken" reads "Name taken. If a new player, please register."; an empty
        // one gives no error.
        if (m_reason.length() > 0)
            error((m_reason + String(". If a new player, please register.")).c_str());
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
    case kind::Mkey:
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
