// Boot: the outermost controller of the screens. It decides which start-up screen is up (the
// nickname, password, progress and refused-nickname screens, then whatever follows a log-on),
// opens the help, about and news pages and the error screen for any screen that asks, and
// ends the program when the player quits. It is the top of every chain of owners: a message
// no screen handled ends here, in the log.
//
// The screens built elsewhere (the information pages, registration and the noticeboard) are
// made through bootScreens, which their folders fill in at start-up; a null entry means this
// build has no such screen.
#pragma once
#include "message/Address.h"
#include "message/Channel.h"
#include "message/Process.h"

#include <deque>
#include <memory>
#include <string>

class BadNickName;
class DispError;
class MousePanel;
class NickName;
class Panel;
class Password;
class PleaseWait;

struct BootScreens {
    Process* (*help)(Address owner) = nullptr;
    Process* (*about)(Address owner) = nullptr;
    Process* (*news)(Address owner) = nullptr;
    Process* (*registration)(Address owner, int mode) = nullptr;
    Process* (*noticeBoard)(Address owner) = nullptr;
    Process* (*setup)(Address owner) = nullptr; // opened by the nickname screen
};
extern BootScreens bootScreens;

class Boot : public Process {
  public:
    Boot();
    ~Boot() override;

    void service(Message* message) override;

    Address self() const { return m_l->address(); }

    // What is open, for the tests and the trace.
    NickName* nickName() const { return m_nickName; }
    Password* password() const { return m_password; }
    BadNickName* badNickName() const { return m_badNickName; }
    PleaseWait* pleaseWait() const { return m_pleaseWait; }
    DispError* dispError() const { return m_dispError; }
    // Error requests waiting for the one up to be acknowledged.
    size_t errorsWaiting() const { return m_errorsWaiting.size(); }
    Process* help() const { return m_help; }
    Process* about() const { return m_about; }
    Process* news() const { return m_news; }
    Process* registration() const { return m_register; }
    Process* noticeBoard() const { return m_noticeBoard; }

  private:
    template <class T> static void close(T*& screen) {
        delete screen;
        screen = nullptr;
    }
    void openNickName(const char* text);
    void connect();
    void disconnect();
    void sendSelf(Message& message) { m_l->sendto(message, self()); }
    void showNextError();

    // An error the player has not seen yet: what its Mdisperror asked for.
    struct WaitingError {
        std::string text;
        Address owner;
        int32_t kind;
    };

    std::unique_ptr<Channel> m_m, m_l, m_k;
    MousePanel* m_mousePanel = nullptr;
    Process* m_noticeBoard = nullptr;
    NickName* m_nickName = nullptr;
    Process* m_help = nullptr;
    Process* m_news = nullptr;
    Process* m_about = nullptr;
    DispError* m_dispError = nullptr;
    BadNickName* m_badNickName = nullptr;
    PleaseWait* m_pleaseWait = nullptr;
    Password* m_password = nullptr;
    Process* m_register = nullptr;
    std::deque<WaitingError> m_errorsWaiting; // oldest first
};

// How a key reaches the log: a printable character never shows (it may be part of a
// password), only control and extended keys give their numbers.
void printKeyCode(std::ostream& out, int code);
