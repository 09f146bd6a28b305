#include "screens/News.h"

#include "base/log.h"
#include "html/Html.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "ui/DisplaySet.h"

namespace {
constexpr PageScreen::Look kNewsLook{
    .name = "News",
    .stopLine = nullptr,
    .picture = "News",
    .at = Point(90, 0),
    .small = Point(104, 402),
    .close = Point(307, 421),
    .back = Point(307, 445),
    .frame = &DisplaySet::help_frame,
    .start = "http:///news.htm",
    .closed = kind::Mnews_leave,
    .answers = true,
    .ownErrors = false,
};
} // namespace

Process* openNews(Address owner) {
    return new News(owner);
}

News::News(Address owner) : PageScreen(kNewsLook, owner) {
    finishBare();
}

News::~News() {
    traceGone();
}

bool News::boardBeneath() const {
    // Asked for from the board's own bar; from a dialog or room over the board, closing the
    // page would leave the player there, not on the board.
    return boardAddress.value() != 0 && m_owner == boardAddress;
}

bool News::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        // Each showing starts without a download; the frame then draws the page.
        m_download.drop();
        return false;
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        (void)PageScreen::handle(message);
        Panel::service(message);
        return true;
    case kind::Mgrey:
    case kind::Mrestore:
        // The transfer dialog over the page greys the page itself.
        if (greyTurn(message->kind()) && m_viewer)
            m_viewer->Refresh(message->kind() == kind::Mgrey ? 1 : 0);
        return true;
    default:
        if (message->kind() == kind::AloadFile) logStream << "News:AloadFile" << std::endl;
        return m_download.serve(message, *m_l, self(), m_owner) || PageScreen::handle(message);
    }
}
