// NoticeBoard: the controller of a visit, from the log-on to its end. It opens the welcome page,
// keeps a tick of Mtime going every three seconds for the clocks of whatever screen is up, and
// ends the visit when the player leaves the welcome page, telling Boot why: the line was lost,
// the software must be upgraded, or the upgrade has been downloaded and should now be run.
//
// A link to the board on the welcome page ("vornakel:board") closes the welcome page and opens
// the board with this controller as its owner; the board's Mboard_quit ends the visit with the
// board's own text.
#pragma once
#include "message/Address.h"
#include "message/Channel.h"
#include "message/Process.h"

#include <memory>
#include <vector>

class Board;
class Welcome;

// 1 until a notice or an unexpected failure passes through the controller, 1 again after a
// refusal: it chooses the text the visit ends with.
extern int upgradeNeeded;

class NoticeBoard : public Process {
  public:
    explicit NoticeBoard(Address owner);
    ~NoticeBoard() override;

    void service(Message* message) override;
    void stop();

    Address self() const { return m_l ? m_l->address() : Address(); }
    // For the tests.
    Welcome* welcome() const { return m_welcome.get(); }
    Board* board() const { return m_board.get(); }

  private:
    void askAlarm();
    void endVisit(const char* text);
    // Closes the screen in the slot; what it sent before it went is passed on no more.
    template <class S> void close(std::unique_ptr<S>& slot);
    bool fromClosed(const Message& message) const;
    void openBoard();
    void leaveWelcome();

    Address m_owner;
    std::unique_ptr<Channel> m_l, m_k, m_t, m_a;
    std::unique_ptr<Board> m_board;
    std::unique_ptr<Welcome> m_welcome;
    std::vector<Address> m_closed; // the screens closed so far: the page, then the board
    bool m_ended = false;          // the visit's end has been told to the owner
};

// What Boot's factory table calls.
Process* openNoticeBoard(Address owner);
