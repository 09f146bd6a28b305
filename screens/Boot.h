// Boot: the outermost controller of the screens. It decides which start-up screen is up (the
// nickname, password, progress and refused-nickname screens, then whatever follows a log-on),
// opens the help, about and news pages and the error screen for any screen that asks, and
// ends the program when the player quits. It is the top of every chain of owners: a message
// no screen handled ends here, in the log, and a file's piece no page took is let go here.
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
#include <utility>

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
    NickName* nickName() const { return m_nickName.get(); }
    Password* password() const { return m_password.get(); }
    BadNickName* badNickName() const { return m_badNickName.get(); }
    PleaseWait* pleaseWait() const { return m_pleaseWait.get(); }
    DispError* dispError() const { return m_dispError.get(); }
    // Error requests waiting for the one up to be acknowledged.
    size_t errorsWaiting() const { return m_errorsWaiting.size(); }
    Process* help() const { return m_help.get(); }
    Process* about() const { return m_about.get(); }
    Process* news() const { return m_news.get(); }
    Process* registration() const { return m_register.get(); }
    Process* noticeBoard() const { return m_noticeBoard.get(); }

  private:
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

    // Declared in the reverse of the order they go: the channels ("L", "K", "M"), then the
    // mouse panel, the noticeboard, the nickname, refused-nickname, progress and registration
    // screens, the help, news, about and error screens, and the password screen.
    std::unique_ptr<Password> m_password;
    std::unique_ptr<DispError> m_dispError;
    std::unique_ptr<Process> m_about;
    std::unique_ptr<Process> m_news;
    std::unique_ptr<Process> m_help;
    std::unique_ptr<Process> m_register;
    std::unique_ptr<PleaseWait> m_pleaseWait;
    std::unique_ptr<BadNickName> m_badNickName;
    std::unique_ptr<NickName> m_nickName;
    std::unique_ptr<Process> m_noticeBoard;
    std::unique_ptr<MousePanel> m_mousePanel;
    std::unique_ptr<Channel> m_m, m_k, m_l;
    std::deque<WaitingError> m_errorsWaiting; // oldest first
};

// How a key reaches the log: a printable character never shows (it may be part of a
// password), only control and extended keys give their numbers.
void printKeyCode(std::ostream& out, int code);
