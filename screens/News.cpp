#include "screens/News.h"

#include "base/log.h"
#include "html/Html.h"
#include "message/Messages.h"
#include "ui/DisplaySet.h"
#include "ui/Overlay.h"

namespace {
const PageScreen::Look kNewsLook{"News",
                                 "News",
                                 Point(90, 0),
                                 Point(104, 402),
                                 Point(307, 421),
                                 Point(307, 445),
                                 "http:///news.htm",
                                 true,
                                 false};
} // namespace

Process* openNews(Address owner) {
    return new News(owner);
}

News::News(Address owner) : PageScreen(kNewsLook, "News", owner) {
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

News::~News() {
    logStream << "~News" << std::endl;
    // A download still going: its dialog and temporary copy go before the page does.
    m_download.drop();
    takeDown();
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void News::stop() {
    closeChannels("News::stop()");
}

void News::closed() {
    Mnews_leave done;
    sendOwner(done);
}

void News::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        m_download.drop();
        (void)m_overlay->Show(1);
        makeViewer(displaySet->help_frame);
        Render();
        break;
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        PageScreen::service(message);
        Panel::service(message);
        break;
    case kind::Mgrey:
    case kind::Mrestore:
        if (m_viewer) m_viewer->Refresh(message->kind() == kind::Mgrey ? 1 : 0);
        break;
    default:
        if (message->kind() == kind::AloadFile) logStream << "News:AloadFile" << std::endl;
        if (!m_download.serve(message, *m_l, self(), m_owner)) PageScreen::service(message);
        break;
    }
}
