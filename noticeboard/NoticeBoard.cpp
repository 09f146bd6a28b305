#include "noticeboard/NoticeBoard.h"

#include "base/log.h"
#include "message/AlarmBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "noticeboard/Board.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Welcome.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/KeyboardBus.h"

int upgradeNeeded = 0;

namespace {
const char kLineLost[] = "Connection to Vornakel lost - try again";
const char kMustUpgrade[] = "To use Vornakel you must upgrade your software";
const char kRunUpgrade[] = "Now click on Quit and then type UPGRADE";

// Whether an error display request is what a request's end on the lost line made. The requests
// the lost line ended are answered with the client API's own words for it, which the screens
// pass on as they came; a search so ended adds no nothing-found behind them.
bool lostWithTheLine(const Mdisperror& report) {
    return report.text == apiConnectionLost;
}
} // namespace

Process* openNoticeBoard(Address owner) {
    return new NoticeBoard(owner);
}

NoticeBoard::NoticeBoard(Address owner) : Process(nullptr), m_owner(owner) {
    logStream << "NoticeBoard" << std::endl;
    m_l = std::make_unique<Channel>(localBus, this);
    m_k = std::make_unique<Channel>(keyboardBus, this);
    m_t = std::make_unique<Channel>(vkT, this);
    m_a = std::make_unique<Channel>(vkA, this);
    Mwelcome_start start;
    m_l->sendto(start, self());
}

NoticeBoard::~NoticeBoard() {
    logStream << "~NoticeBoard" << std::endl;
    // The screens go before the stop line, the board first.
    m_board.reset();
    m_welcome.reset();
    stop();
}

void NoticeBoard::stop() {
    logStream << "NoticeBoard::stop()" << std::endl;
    // The alarm still outstanding then finds no channel and is dropped.
    m_l.reset();
    m_k.reset();
    m_t.reset();
    m_a.reset();
}

void NoticeBoard::askAlarm() {
    Malarmset next{int16_t(kTickSeconds)};
    m_t->send(next);
}

void NoticeBoard::endVisit(const char* text) {
    m_ended = true;
    Mnotice_end end{String(text)};
    m_l->sendto(end, m_owner);
}

template <class S> void NoticeBoard::close(std::unique_ptr<S>& slot) {
    if (!slot) return;
    m_closed.push_back(slot->self());
    slot.reset();
}

bool NoticeBoard::fromClosed(const Message& message) const {
    const Address from = message.origin();
    if (from == Address()) return false;
    for (Address gone : m_closed)
        if (gone == from) return true;
    return false;
}

void NoticeBoard::leaveWelcome() {
    // A second leave (the close button and a lost line on the same tick) finds no page: the
    // visit has already been ended once.
    if (!m_welcome) return;
    close(m_welcome);
    if (lineLost) {
        Mboard_quit quit{String(kLineLost)};
        m_l->sendto(quit, self());
    } else {
        endVisit(upgradeNeeded == 1 ? kMustUpgrade : kRunUpgrade);
    }
}

void NoticeBoard::openBoard() {
    if (!m_welcome || m_board) return;
    close(m_welcome);
    m_board = std::make_unique<Board>(self());
}

void NoticeBoard::service(Message* message) {
    // What a closed screen sent before it went, or anything once the visit's end is told, is
    // passed on no more: the owner would show it over the next screen.
    if (message->kind() != kind::Malarm && (m_ended || fromClosed(*message))) {
        logStream << "NoticeBoard: dropped " << *message << std::endl;
        return;
    }
    switch (message->kind()) {
    case kind::Mwelcome_start:
        askAlarm();
        upgradeNeeded = 1;
        close(m_welcome);
        m_welcome = std::make_unique<Welcome>(self());
        break;
    case kind::Malarm: {
        // Unaddressed: the newest screen on "L" takes it and passes it down to its owner.
        Mtime tick;
        m_l->send(tick);
        askAlarm();
        break;
    }
    case kind::Mwelcome_continue:
        leaveWelcome();
        break;
    case kind::Mwelcome_quit:
        openBoard();
        break;
    case kind::Mboard_quit:
        close(m_board);
        (void)displaySet->display->SetCursor(kCursorPointer);
        endVisit(static_cast<Mboard_quit*>(message)->text.c_str());
        break;
    case kind::Mdisperror: {
        const auto* report = static_cast<Mdisperror*>(message);
        upgradeNeeded = report->panel == 1 ? 1 : 0;
        // The next tick ends the visit with the lost line, and what the line ended would only
        // stand over it until then. What it did not end, a download's end or a game that
        // cannot run, is told as ever.
        if (lineLost && lostWithTheLine(*report)) {
            logStream << "NoticeBoard: line lost, not shown: " << *message << std::endl;
            break;
        }
        m_l->sendto(*message, m_owner);
        break;
    }
    default:
        m_l->sendto(*message, m_owner);
        break;
    }
}
