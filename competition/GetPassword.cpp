#include "competition/GetPassword.h"

#include "base/log.h"
#include "message/Messages.h"
#include "screens/NickName.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/keyboard.h"
#include "ui/loaders.h"

namespace {
constexpr ButtonRow kPasswordOk{"ok", {193, 250, 99, 22}, "bokup", "bokdo", "bokbl"};
constexpr ButtonRow kPasswordCancel{"cancel", {295, 250, 99, 22}, "bcancup", "bcancdo", "bcancbl"};
} // namespace

// No trace line when built: the dialog stands in the middle of a join.
GetPassword::GetPassword(Address owner, const char* expected)
    : Dialog("", owner, false, "password", Point(190, 175), "GetPassword::stop()"),
      m_expected(expected ? expected : "") {
    DisplaySet& d = *displaySet;
    m_field.reset(new_Field("passf", d.full_frame, Rect(212, 227, 161, 13), d.password_font,
                            d.text_cursor, 0));
    m_ok.reset(buildButton(kPasswordOk));
    m_cancel.reset(buildButton(kPasswordCancel));
    m_fieldEntry = std::make_unique<DataEntry>(0, m_field.get());
    (void)entryRing.append(m_fieldEntry.get());
    focusEntry = m_fieldEntry.get();
    m_fieldEntry->FocusOn();
    (void)buttons.append(m_cancel.get());
    (void)buttons.append(m_ok.get());
    onPress(m_cancel.get(), kind::Mgetpassword_cancel);
    onPress(m_ok.get(), [this] { check(); });
    // The bar is there but greyed before it is ever drawn, and none of it can be pressed.
    buildBar();
    for (Button* b : {m_common->help, m_common->quit, m_common->news, m_common->vorn})
        (void)b->SetState(2);
    finishBare();
}

GetPassword::~GetPassword() {
    // Built without a name in the log, so the dialog's own end line is written here.
    logStream << "~GetPassword" << std::endl;
}

void GetPassword::check() {
    if (checkPassword(m_field->GetText(), m_l.get(), m_owner, m_expected) != 1) return;
    postOwner(kind::Mcandclist_join);
}

bool GetPassword::handle(Message* message) {
    // Enter in the field checks it; the key then goes on to the field as any other.
    if (message->kind() == kind::Mkey && static_cast<Mkey*>(message)->key == kKeyEnter &&
        focusEntry == m_fieldEntry.get())
        check();
    return false;
}
