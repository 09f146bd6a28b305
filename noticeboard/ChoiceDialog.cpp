/*
 * Carries a picture dialog from construction to teardown. The constructor prepares the overlay,
 * the derived class adds its widgets, and finish() greys the owner and sends Mshow, on which
 * service() shows the overlay and draws. Later messages go to handle() first, and a mouse release
 * reaches clicked() before the panel. The destructor undoes this, ending with Mrestore to the
 * owner and closed channels.
 */
#include "noticeboard/ChoiceDialog.h"

#include "base/log.h"
#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

#include <cstring>

const char* const kFilterNameText = "Names cannot contain ',' or '*'";

// Null is refused, while an empty string passes: "a,b" gives false, "" gives true.
bool filterNameSafe(const char* text) {
    return text && !std::strpbrk(text, ",*");
}

ChoiceDialog::ChoiceDialog(const char* name, Address owner, bool answers, const char* picture,
                           Point corner)
    : Screen(name, owner, answers), m_name(name) {
    m_picture = new_BitMap(picture);
    m_overlay = new_Overlay(displaySet->full_frame, m_picture, corner);
}

ChoiceDialog::~ChoiceDialog() {
    (void)m_overlay->Show(0);
    // The overlay was built on the picture, so it goes first.
    delete m_overlay;
    delete m_picture;
    delete m_common;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void ChoiceDialog::stop() {
    closeChannels((m_name + "::stop()").c_str());
}

void ChoiceDialog::traceGone() const {
    logStream << "~" << m_name << std::endl;
}

void ChoiceDialog::buildBar() {
    if (!m_common) m_common = new Common;
}

void ChoiceDialog::finish() {
    buildBar();
    // The quit button takes no part in a dialog: it is never listed, so never pressed.
    for (Button* b : {m_common->help, m_common->news, m_common->vorn}) (void)buttons.append(b);
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

void ChoiceDialog::error(const char* text, int kind) {
    sendError(*m_l, m_owner, text, kind);
}

bool ChoiceDialog::pressed(const Button* button) {
    return button->GetState() == 1;
}

void ChoiceDialog::setCursor(int shape) {
    ::setCursor(shape);
}

// Needs the bar that finish() or buildBar() made. A true result tells the caller that the release
// is used up.
bool ChoiceDialog::barClicked() {
    if (pressed(m_common->help)) {
        Mhelp help(self().value());
        sendOwner(help);
    } else if (pressed(m_common->news)) {
        Mnews news(self().value());
        sendOwner(news);
    } else if (pressed(m_common->vorn)) {
        Mabout about(self().value());
        sendOwner(about);
    } else {
        return false;
    }
    return true;
}

void ChoiceDialog::service(Message* message) {
    if (handle(message)) return;
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        Render();
        shown();
        break;
    case kind::Mmouse_lup:
        // Must precede the panel, which lets the buttons up: afterwards pressed() would no longer
        // read state 1.
        clicked();
        Panel::service(message);
        break;
    // A dialog opened from this one sends its grey and restore here, so the panel takes them
    // instead of the owner.
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mkey:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
