#include "screens/Boot.h"

#include "base/Error.h"
#include "base/log.h"
#include "config/Param.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "screens/BadNickName.h"
#include "screens/DispError.h"
#include "screens/NickName.h"
#include "screens/Password.h"
#include "screens/PleaseWait.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/KeyboardBus.h"
#include "ui/MouseBus.h"
#include "ui/Panel.h"
#include "ui/keyboard.h"

#include <ostream>

BootScreens bootScreens;

void printKeyCode(std::ostream& out, int code) {
    const bool printable = (code >= 32 && code < 127) || (code >= 128 && code < 256);
    if (printable)
        out << '*';
    else
        out << code;
}

Boot::Boot() : Process(nullptr) {
    logStream << "Boot()" << std::endl;
    m_m = std::make_unique<Channel>(mouseBus, this);
    m_l = std::make_unique<Channel>(localBus, this);
    m_k = std::make_unique<Channel>(keyboardBus, this);
}

Boot::~Boot() {
    m_l.reset();
    m_k.reset();
    m_m.reset();
    close(m_mousePanel);
    close(m_noticeBoard);
    close(m_nickName);
    close(m_badNickName);
    close(m_pleaseWait);
    close(m_register);
    close(m_help);
    close(m_news);
    close(m_about);
    close(m_dispError);
    close(m_password);
}

void Boot::openNickName(const char* text) {
    // Never two at once: a second one would leave the first with its channels open.
    close(m_nickName);
    m_nickName = new NickName(self(), String(text ? text : ""));
}

void Boot::disconnect() {
    // Waits until the line is down; whatever the outcome, the nickname screen follows.
    (void)vkDisconnect();
}

void Boot::connect() {
    close(m_nickName);
    if (param->saveDefaultNickname() != 0) {
        // Back to the nickname screen with the reason, not to an empty screen.
        openNickName("Unable to update users.ini");
        return;
    }
    for (int32_t i = 0; i < param->users.count(); ++i) {
        if (!(*param->users.at(i) == param->nickname)) continue;
        if (param->passwords.at(i)->length() == 0) break;
        param->password = *param->passwords.at(i);
        Mvk_connect next;
        sendSelf(next);
        return;
    }
    close(m_password);
    m_password = new Password(self());
}

namespace {
// Opens a page or screen of another folder, closing any of the same kind first.
template <class... Args>
void reopen(Process*& slot, Process* (*make)(Address, Args...), Address owner, Args... args) {
    delete slot;
    slot = make ? make(owner, args...) : nullptr;
}
} // namespace

void Boot::showNextError() {
    if (m_errorsWaiting.empty()) return;
    WaitingError next = std::move(m_errorsWaiting.front());
    m_errorsWaiting.pop_front();
    // The screen that asked may have gone while the error waited; its Continue would then go
    // nowhere and the dialog would stay for good, so it reports here instead.
    Mdisperror_continue probe;
    probe.setTarget(next.owner);
    Address owner = localBus->route(probe) ? next.owner : self();
    m_dispError = new DispError(next.text.c_str(), owner, next.kind);
}

void Boot::service(Message* message) {
    switch (message->kind()) {
    case kind::Mboot_begin:
        if (!m_mousePanel) m_mousePanel = new MousePanel;
        param->nickname = param->defaultNickname;
        openNickName("");
        break;
    case kind::Mnickname_quit:
        close(m_nickName);
        errorObject->exit(0);
        break;
    case kind::Mnickname_connect:
        connect();
        break;
    case kind::Mvk_connect:
        close(m_password);
        close(m_nickName);
        close(m_badNickName);
        close(m_pleaseWait);
        m_pleaseWait = new PleaseWait(self(), 0);
        break;
    case kind::Mvk_login:
        close(m_badNickName);
        close(m_pleaseWait);
        m_pleaseWait = new PleaseWait(self(), 1);
        break;
    case kind::Mpassword_cancel:
        close(m_password);
        openNickName("");
        break;
    case kind::Mpleasewait_cancel:
        close(m_pleaseWait);
        openNickName(static_cast<Mpleasewait_cancel*>(message)->reason.c_str());
        break;
    case kind::Mpleasewait_ok:
        close(m_pleaseWait);
        close(m_password);
        close(m_nickName);
        reopen(m_noticeBoard, bootScreens.noticeBoard, self());
        break;
    case kind::Mbadnickname:
        close(m_pleaseWait);
        close(m_badNickName);
        m_badNickName = new BadNickName(self(), static_cast<Mbadnickname*>(message)->reason);
        break;
    case kind::Mbadnickname_register:
        close(m_badNickName);
        if (bootScreens.registration) {
            reopen(m_register, bootScreens.registration, self(), 0);
        } else {
            // No registration screen in this build: back where the player was.
            m_badNickName = new BadNickName(self(), String(""));
        }
        break;
    case kind::Mbadnickname_quit:
        close(m_badNickName);
        disconnect();
        openNickName("");
        break;
    case kind::Mregister_end:
        close(m_register);
        close(m_pleaseWait);
        m_pleaseWait = new PleaseWait(self(), 1);
        break;
    case kind::Mregister_quit:
        close(m_register);
        disconnect();
        openNickName("");
        break;
    case kind::Mnotice_end:
        close(m_noticeBoard);
        // Pages and dialogs opened during the visit go with it: their owners are gone.
        close(m_news);
        close(m_help);
        close(m_about);
        close(m_dispError);
        m_errorsWaiting.clear();
        disconnect();
        openNickName(static_cast<Mnotice_end*>(message)->text.c_str());
        break;
    case kind::Mhelp:
        reopen(m_help, bootScreens.help, Address(static_cast<Mhelp*>(message)->owner));
        break;
    case kind::Mhelp_leave:
        close(m_help);
        break;
    case kind::Mabout:
        reopen(m_about, bootScreens.about, Address(static_cast<Mabout*>(message)->owner));
        break;
    case kind::Mabout_ok:
        close(m_about);
        break;
    case kind::Mnews:
        reopen(m_news, bootScreens.news, Address(static_cast<Mnews*>(message)->owner));
        break;
    case kind::Mnews_leave:
        close(m_news);
        break;
    case kind::Mdisperror: {
        // One at a time, in the order they came: a second error while one is up would
        // otherwise take its place before the player had read it.
        auto* m = static_cast<Mdisperror*>(message);
        m_errorsWaiting.push_back({m->text.c_str(), Address(m->owner), m->panel});
        if (!m_dispError) showNextError();
        break;
    }
    case kind::Mdisperror_continue:
        close(m_dispError);
        showNextError();
        break;
    case kind::Mgrey:
    case kind::Mrestore:
        break;
    case kind::Mkey: {
        const int code = static_cast<Mkey*>(message)->key;
        if (code == kKeyEsc) errorObject->exit(0);
        logStream << "Boot got key ";
        printKeyCode(logStream, code);
        logStream << std::endl;
        break;
    }
    default:
        logStream << "Boot got unexpected message " << *message << std::endl;
        break;
    }
}
