/*
 * Ties an overlay's life to the greying of its owner. finish() or finishBare() sends the owner
 * Mgrey and this dialog Mshow, which draws it; the destructor sends an Mrestore for each grey
 * still outstanding. Other messages are offered to handle() first, then go to Panel or are
 * forwarded.
 */
#include "screens/Dialog.h"

#include "base/log.h"
#include "message/Messages.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

Dialog::Dialog(const char* name, Address owner, bool answers, const char* picture, Point corner,
               const char* stopLine)
    : Screen(name, owner, answers, stopLine), m_name(name) {
    m_picture.reset(new_BitMap(picture));
    m_overlay.reset(new_Overlay(displaySet->full_frame, m_picture.get(), corner));
}

Dialog::~Dialog() {
    (void)m_overlay->Show(0);
    // The overlay was built on the picture's pointer, so it goes first.
    m_overlay.reset();
    m_picture.reset();
    m_common.reset();
    Mrestore restore;
    // Two greys passed on and one of its own make three restores, all sent before stop().
    for (; m_greysPassed > 0; --m_greysPassed) sendOwner(restore);
    if (m_ownerGreyed) sendOwner(restore);
    stop();
}

void Dialog::traceGone() const {
    logStream << "~" << m_name << std::endl;
}

void Dialog::buildBar() {
    // A bar built early is kept, so pointers to its buttons stay good when finish() runs.
    if (!m_common) m_common = std::make_unique<Common>();
}

void Dialog::finish() {
    buildBar();
    // The quit button takes no part in a dialog: it is never listed, so never pressed.
    for (Button* b : {m_common->help, m_common->news, m_common->vorn}) (void)buttons.append(b);
    onBarPress(*m_common);
    finishBare();
}

void Dialog::passGrey(Message* message) {
    // A restore with no passed grey to match is dropped, or the owner would be restored once too
    // often.
    if (message->kind() == kind::Mgrey)
        ++m_greysPassed;
    else if (m_greysPassed > 0)
        --m_greysPassed;
    else
        return;
    forward(message);
}

void Dialog::finishBare() {
    Mgrey grey;
    sendOwner(grey);
    m_ownerGreyed = true;
    Mshow show;
    sendSelf(show);
}

void Dialog::service(Message* message) {
    if (handle(message)) return;
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        Render();
        shown();
        break;
    case kind::Mmouse_lup:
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
