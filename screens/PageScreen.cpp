#include "screens/PageScreen.h"

#include "html/Html.h"
#include "message/Messages.h"
#include "screens/DispError.h"
#include "screens/PageButtons.h"
#include "ui/BitMap.h"
#include "ui/DisplaySet.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

PageScreen::PageScreen(const Look& look, const char* trace, Address owner)
    : Screen(trace, owner, look.answers), m_look(look) {
    m_picture = new_BitMap(look.picture);
    m_overlay = new_Overlay(displaySet->full_frame, m_picture, look.at);
    m_buttons = std::make_unique<PageButtons>(look.small, look.close, look.back);
}

PageScreen::~PageScreen() {
    takeDown();
    delete m_dispError;
}

void PageScreen::takeDown() {
    delete m_viewer;
    m_viewer = nullptr;
    m_buttons.reset();
    if (m_overlay) (void)m_overlay->Show(0);
    delete m_overlay;
    m_overlay = nullptr;
    delete m_picture;
    m_picture = nullptr;
}

void PageScreen::makeViewer(Frame* frame) {
    delete m_viewer;
    m_viewer = new Html(displaySet->display, frame, m_buttons->all, m_look.start, ".");
    (void)m_viewer->Render();
}

int PageScreen::mouse(Message* message) {
    if (!m_viewer) return kHtmlNothing;
    int kind = 0;
    Point at;
    if (auto* m = message_cast<Mmouse_move>(message)) kind = 1, at = Point(m->x, m->y);
    if (auto* m = message_cast<Mmouse_ldown>(message)) kind = 2, at = Point(m->x, m->y);
    if (auto* m = message_cast<Mmouse_lup>(message)) kind = 3, at = Point(m->x, m->y);
    if (kind == 0) return kHtmlNothing;
    const int result = m_viewer->Mouse(kind, at);
    if (result == kHtmlClose) closed();
    if (result == kHtmlFormRefused) showError(m_viewer->error);
    return result;
}

void PageScreen::showError(const char* text) {
    if (!m_look.ownErrors) {
        Mdisperror error(String(text ? text : ""), self().value(), 1);
        sendOwner(error);
        return;
    }
    delete m_dispError;
    m_dispError = new DispError(text ? text : "", self(), 1);
}

void PageScreen::key(Message* message) {
    if (m_viewer) m_viewer->NewChar(static_cast<Mkey*>(message)->key);
}

void PageScreen::service(Message* message) {
    const uint16_t k = message->kind();
    // A page without an error screen of its own leaves errors to its owner.
    if ((k == kind::Merror || k == kind::Mdisperror_continue) && !m_look.ownErrors) {
        forward(message);
        return;
    }
    switch (k) {
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        (void)mouse(message);
        break;
    case kind::Mkey:
        key(message);
        break;
    case kind::Merror:
        delete m_dispError;
        m_dispError = new DispError(static_cast<Merror*>(message)->text.c_str(), self(), 1);
        break;
    case kind::Mdisperror_continue:
        delete m_dispError;
        m_dispError = nullptr;
        break;
    default:
        forward(message);
        break;
    }
}
