#include "screens/PageScreen.h"

#include "html/Html.h"
#include "message/Messages.h"
#include "screens/DispError.h"
#include "screens/PageButtons.h"
#include "ui/DisplaySet.h"

PageScreen::PageScreen(const Look& look, Address owner)
    : Dialog(look.name, owner, look.answers, look.picture, look.at, look.stopLine), m_look(look) {
    m_buttons = std::make_unique<PageButtons>(look.small, look.close, look.back);
}

PageScreen::~PageScreen() = default;

void PageScreen::shown() {
    m_viewer.reset();
    m_viewer = std::make_unique<Html>(displaySet->display, displaySet->*m_look.frame,
                                      m_buttons->all, m_look.start, ".", boardBeneath());
    (void)m_viewer->Render();
}

void PageScreen::mouse(Message* message) {
    if (!m_viewer) return;
    int kind = 0;
    Point at;
    if (auto* m = message_cast<Mmouse_move>(message)) kind = 1, at = Point(m->x, m->y);
    if (auto* m = message_cast<Mmouse_ldown>(message)) kind = 2, at = Point(m->x, m->y);
    if (auto* m = message_cast<Mmouse_lup>(message)) kind = 3, at = Point(m->x, m->y);
    if (kind == 0) return;
    const int result = m_viewer->Mouse(kind, at);
    // The board link of a page that stands right over the board closes the page to it.
    if (result == kHtmlClose || result == kHtmlBoard) postOwner(m_look.closed);
    if (result == kHtmlRefused) showError(m_viewer->error);
}

void PageScreen::showError(const char* text) {
    if (!m_look.ownErrors) {
        error(text, 1);
        return;
    }
    // One error screen at a time: a newer error replaces the one still up.
    openError(m_dispError, text, self());
}

bool PageScreen::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        mouse(message);
        return true;
    case kind::Mkey:
        if (m_viewer) m_viewer->NewChar(static_cast<Mkey*>(message)->key);
        return true;
    case kind::Mgrey:
    case kind::Mrestore: {
        // The screen beneath stays grey until the last dialog over this one has gone; the
        // page itself draws nothing under them.
        const bool was = greyed();
        (void)greyTurn(message->kind());
        if (greyed() != was && m_viewer) m_viewer->Refresh(greyed() ? 1 : 0);
        passGrey(message);
        return true;
    }
    case kind::Merror:
        // A page without an error screen of its own leaves errors to its owner.
        if (!m_look.ownErrors) return false;
        showError(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Mdisperror_continue:
        if (!m_look.ownErrors) return false;
        m_dispError.reset();
        return true;
    default:
        return false;
    }
}
