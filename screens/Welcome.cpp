#include "screens/Welcome.h"

#include "base/log.h"
#include "html/Html.h"
#include "message/Messages.h"
#include "platform/clock.h"
#include "screens/Clocks.h"
#include "screens/PageButtons.h"
#include "screens/client.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

namespace {
constexpr const char* kStart = "http:///v14c.htm";
constexpr int32_t kTick = 3; // seconds between two Mtime

constexpr ButtonRow kReceived{"received", {76, 85, 8, 8}, "yicon", "bicon", "bicon"};
constexpr ButtonRow kAccepted{"accepted", {76, 98, 8, 8}, "yicon", "bicon", "bicon"};

Field* clockField(const char* name, Rect rect) {
    DisplaySet& d = *displaySet;
    return new_Field(name, d.full_frame, rect, d.normal_font, d.text_cursor, 0);
}
} // namespace

Welcome::Welcome(Address owner) : Screen("Welcome", owner, true) {
    DisplaySet& d = *displaySet;
    m_picture.reset(new_BitMap("welcome"));
    m_ground.reset(new_Ground(d.full_frame, m_picture.get(), Point(0, 0)));
    (void)m_ground->Show(1);
    m_picture->Unload();
    m_connectTime.reset(clockField("connect_timef", Rect(9, 18, 75, 13)));
    m_serverTime.reset(clockField("server_timef", Rect(9, 45, 75, 13)));
    m_connectEntry = std::make_unique<DataEntry>(0, m_connectTime.get());
    m_serverEntry = std::make_unique<DataEntry>(0, m_serverTime.get());
    (void)entries.append(m_connectEntry.get());
    (void)entries.append(m_serverEntry.get());
    m_received.reset(buildButton(kReceived));
    m_accepted.reset(buildButton(kAccepted));
    (void)m_received->Render();
    (void)m_accepted->Render();
    m_buttons = std::make_unique<PageButtons>(Point(104, 402), Point(307, 421), Point(307, 445));
    // The board link opens the board in the welcome page's place.
    m_viewer = std::make_unique<Html>(d.display, d.help_frame, m_buttons->all, kStart, ".", true);
    Render();
    (void)m_viewer->Render();
}

Welcome::~Welcome() {
    logStream << "~Welcome" << std::endl;
    // A download still going goes first, so its dialog gives back the page beneath it.
    m_download.drop();
}

void Welcome::leave() {
    // Once: a close and a lost line on the same tick end the visit only once.
    if (m_left) return;
    m_left = true;
    Mwelcome_continue done;
    sendOwner(done);
}

void Welcome::tick() {
    if (lineLost) leave();
    setClocks(m_connectTime.get(), m_serverTime.get(), pc_time());
    (void)m_connectEntry->Render();
    (void)m_serverEntry->Render();
    // Once, so that a traced run can tell when the clocks first stand on the screen.
    if (!m_clocksShown) {
        m_clocksShown = true;
        logStream << "Welcome: clocks shown" << std::endl;
    }
    // Nothing here lights a lamp: both go dark at the first tick.
    tickLamps({Lamp{m_received.get(), &m_receivedTimer}, Lamp{m_accepted.get(), &m_acceptedTimer}},
              kTick);
}

void Welcome::mouse(int kind, Point at) {
    const int result = m_viewer->Mouse(kind, at);
    if (result == kHtmlClose) {
        leave();
    } else if (result == kHtmlBoard && !m_left) {
        m_left = true;
        Mwelcome_quit board;
        sendOwner(board);
    } else if (result == kHtmlRefused) {
        error(m_viewer->error);
    }
}

void Welcome::service(Message* message) {
    switch (message->kind()) {
    case kind::Mtime:
        tick();
        break;
    case kind::Mmouse_move: {
        auto* m = static_cast<Mmouse_move*>(message);
        mouse(1, Point(m->x, m->y));
        break;
    }
    case kind::Mmouse_ldown: {
        auto* m = static_cast<Mmouse_ldown*>(message);
        mouse(2, Point(m->x, m->y));
        break;
    }
    case kind::Mmouse_lup: {
        auto* m = static_cast<Mmouse_lup*>(message);
        mouse(3, Point(m->x, m->y));
        break;
    }
    case kind::Mkey:
        m_viewer->NewChar(static_cast<Mkey*>(message)->key);
        break;
    case kind::Mgrey:
    case kind::Mrestore: {
        const bool was = greyed();
        Panel::service(message);
        // The page draws nothing under the dialog, and what came meanwhile shows when it goes.
        if (greyed() != was) m_viewer->Refresh(greyed() ? 1 : 0);
        break;
    }
    default:
        if (!m_download.serve(message, *m_l, self(), m_owner)) forward(message);
        break;
    }
}
