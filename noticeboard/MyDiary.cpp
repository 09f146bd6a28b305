/*
 * Shows the player's own proposals and opens the screens reached from them. Button presses either
 * act on m_list directly or post a message to the dialog itself, so that handle() is the one place
 * where searches start again and the registration screen opens. Answers to the list's browser and
 * to room locks also arrive in handle(), which passes them to m_list and opens or drops the child
 * screens. Each child is held in its own slot and is destroyed here when its closing message
 * arrives.
 */
#include "noticeboard/MyDiary.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/PlayerCV.h"
#include "screens/Boot.h"
#include "screens/client.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <string>

namespace {
// The browser's number, given to m_list; answers carry a fid by which they are matched.
constexpr int32_t kDiaryFid = 11;

constexpr ButtonRow kRedo{"redo", {318, 299, 99, 22}, "bredoup", "bredodo", "bredobl"};
constexpr ButtonRow kNotice{"edit", {39, 287, 99, 22}, "bnotiup", "bnotido", "bnotibl"};
constexpr ButtonRow kDetails{"mydetails", {20, 315, 150, 22}, "bchdeup", "bchdedo", "bchdebl"};
} // namespace

MyDiary::MyDiary(Address owner)
    : Dialog("MyDiary", owner, true, "mydiary", Point(0, 127)),
      m_list("MyDiary", kDiaryFid, [this](const char* text, int kind) { error(text, kind); }) {
    DisplaySet& d = *displaySet;
    m_redo.reset(buildButton(kRedo));
    m_locker.reset(buildButton(kProposalLocker));
    m_cv.reset(buildButton(kProposalCv));
    m_notice.reset(buildButton(kNotice));
    m_details.reset(buildButton(kDetails));
    m_up.reset(buildButton(kProposalUp));
    m_down.reset(buildButton(kProposalDown));
    m_total.reset(
        new_Field("total", d.full_frame, Rect(572, 303, 34, 13), d.normal_font, d.text_cursor, 0));
    m_list.rows.build();
    // The list only borrows the field; m_total owns it.
    m_list.total = m_total.get();
    for (const auto* b : {&m_redo, &m_locker, &m_cv, &m_notice, &m_details, &m_up, &m_down})
        (void)buttons.append(b->get());
    (void)fields.append(m_total.get());
    m_list.rows.enter(*this, true);
    // Tested at a release in this order, the bar's help, news and vorn after cv.
    onPress(m_notice.get(), kind::Mmydiary_notice);
    // Posted rather than run directly, so the button and the refresh after a lock-out share one
    // path in handle().
    onPress(m_redo.get(), [this] { postSelf(kind::Mmydiary_redosearch); });
    onPress(m_details.get(), [this] { postSelf(kind::Mmydiary_mydetails); });
    onPress(m_locker.get(), [this] { m_list.lockIn(); });
    onPress(m_cv.get(), [this] {
        // A null nickname means there is no player to show, and the press does nothing.
        if (const char* nickname = m_list.cvPlayer()) openChild(m_playerCV, nickname);
    });
    // Registers the bar's presses, so its place here sets the test order: after cv and before up
    // and down.
    finish();
    onPress(m_up.get(), [this] { m_list.rows.scroll(1); });
    onPress(m_down.get(), [this] { m_list.rows.scroll(0); });
}

MyDiary::~MyDiary() {
    traceGone();
    // The bar goes before the child screens, which the members cannot say: it is the frame's.
    m_common.reset();
}

Button* MyDiary::button(const char* name) const {
    return namedButton(name,
                       {{"redo", m_redo.get()},
                        {"locker", m_locker.get()},
                        {"cv", m_cv.get()},
                        {"notice", m_notice.get()},
                        {"details", m_details.get()},
                        {"up", m_up.get()},
                        {"down", m_down.get()}},
                       m_common.get());
}

void MyDiary::shown() {
    setCursor(kCursorWait);
    // The key must stand before the search opens. For the nickname Anna it is "Anna,MYDIARY"; a
    // redone search uses it again without rebuilding it.
    m_list.key = String((std::string(param->nickname.c_str()) + ",MYDIARY").c_str());
    m_list.open(false);
}

// True ends the message here; false lets it take its usual way, which for unhandled kinds leads to
// the owner.
bool MyDiary::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mmydiary_redosearch:
        m_list.open(true);
        return true;
    case kind::Aopen:
        m_list.opened(static_cast<Aopen*>(message)->fid);
        return true;
    case kind::Anext:
        // Another fid's answer climbs on to the owner.
        return m_list.next(*static_cast<Anext*>(message));
    case kind::Aclose:
        // closedEmpty() is true when the list ended without rows; the total is then written here
        // as 0.
        if (m_list.closedEmpty(static_cast<Aclose*>(message)->fid)) (void)m_total->SetText("0");
        return true;
    case kind::Alockin: {
        RoomRow row;
        // row is filled by lockedIn() and used only when that succeeds. The c_str() pointers below
        // last no longer than row itself, which ends with this case.
        if (m_list.lockedIn(row))
            openChild(m_candidate, row.id, row.game.c_str(), row.proposer.c_str(), row.time.c_str(),
                      row.skill.c_str(), row.own, row.kind.c_str());
        return true;
    }
    case kind::Alockout:
        // The list is told whether the room's screen is still open, then the search runs again to
        // bring the rows up to date.
        m_list.lockedOut(m_candidate != nullptr);
        postSelf(kind::Mmydiary_redosearch);
        return true;
    case kind::Mcandidate_notice:
        // The room's screen goes before the list leaves the room, so a lock-out answer that
        // follows finds m_candidate null.
        m_candidate.reset();
        m_list.leaveRoom();
        return true;
    case kind::Mmydiary_mydetails:
        // The registration screen comes from a factory that may be unset; the request then counts
        // as handled and leaves only a log line.
        if (!bootScreens.registration) {
            logStream << "MyDiary: no registration screen in this build" << std::endl;
            return true;
        }
        // The old one goes before the new one opens its channels.
        m_register.reset();
        m_register.reset(bootScreens.registration(self(), 1));
        return true;
    case kind::Mregister_end:
        m_register.reset();
        return true;
    case kind::Mplayercv_ok:
        m_playerCV.reset();
        return true;
    case kind::Merror:
        // The list gets the error's text, and the message goes no further.
        m_list.failed(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Mmouse_ldown:
    // While busy() is nonzero the click is swallowed; at zero, false lets it reach the buttons and
    // the list.
    case kind::Mmouse_lup:
        // Clicks wait for a lock-in or lock-out.
        return m_list.busy() != 0;
    case kind::Mtime:
        // Then on to the owner, whose clocks it drives.
        m_list.tick();
        return false;
    default:
        return false;
    }
}
