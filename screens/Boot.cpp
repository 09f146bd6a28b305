#include "screens/Boot.h"

#include "base/Error.h"
#include "base/log.h"
#include "config/Param.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "screens/BadNickName.h"
#include "screens/DispError.h"
#include "screens/Download.h"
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

// The members go in the order of their declaration, reversed: the channels, then the screens.
Boot::~Boot() {}

void Boot::openNickName(const char* text) {
    // Never two at once: a second one would leave the first with its channels open.
    openIn(m_nickName, self(), String(text ? text : ""));
}

void Boot::disconnect() {
    // Waits until the line is down; whatever the outcome, the nickname screen follows.
    (void)vkDisconnect();
}

void Boot::connect() {
    m_nickName.reset();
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
    openIn(m_password, self());
}

void Boot::showNextError() {
    if (m_errorsWaiting.empty()) return;
    WaitingError next = std::move(m_errorsWaiting.front());
    m_errorsWaiting.pop_front();
    // The screen that asked may have gone while the error waited; its Continue would then go
    // nowhere and the dialog would stay for good, so it reports here instead.
    Mdisperror_continue probe;
    probe.setTarget(next.owner);
    Address owner = localBus->route(probe) ? next.owner : self();
    m_dispError = std::make_unique<DispError>(next.text.c_str(), owner, next.kind);
}

void Boot::service(Message* message) {
    switch (message->kind()) {
    case kind::Mboot_begin:
        if (!m_mousePanel) m_mousePanel = std::make_unique<MousePanel>();
        param->nickname = param->defaultNickname;
        openNickName("");
        break;
    case kind::Mnickname_quit:
        m_nickName.reset();
        errorObject->exit(0);
        break;
    case kind::Mnickname_connect:
        connect();
        break;
    case kind::Mvk_connect:
        m_password.reset();
        m_nickName.reset();
        m_badNickName.reset();
        openIn(m_pleaseWait, self(), 0);
        break;
    case kind::Mvk_login:
        m_badNickName.reset();
        openIn(m_pleaseWait, self(), 1);
        break;
    case kind::Mpassword_cancel:
        m_password.reset();
        openNickName("");
        break;
    case kind::Mpleasewait_cancel:
        m_pleaseWait.reset();
        openNickName(static_cast<Mpleasewait_cancel*>(message)->reason.c_str());
        break;
    case kind::Mpleasewait_ok:
        // A new visit's line carries nothing of the last one's files.
        downloadLineReset();
        m_pleaseWait.reset();
        m_password.reset();
        m_nickName.reset();
        reopen(m_noticeBoard, bootScreens.noticeBoard, self());
        break;
    case kind::Mbadnickname:
        m_pleaseWait.reset();
        openIn(m_badNickName, self(), static_cast<Mbadnickname*>(message)->reason);
        break;
    case kind::Mbadnickname_register:
        m_badNickName.reset();
        if (bootScreens.registration) {
            reopen(m_register, bootScreens.registration, self(), 0);
        } else {
            // No registration screen in this build: back where the player was.
            openIn(m_badNickName, self(), String(""));
        }
        break;
    case kind::Mbadnickname_quit:
        m_badNickName.reset();
        disconnect();
        openNickName("");
        break;
    case kind::Mregister_end:
        m_register.reset();
        openIn(m_pleaseWait, self(), 1);
        break;
    case kind::Mregister_quit:
        m_register.reset();
        disconnect();
        openNickName("");
        break;
    case kind::Mnotice_end:
        m_noticeBoard.reset();
        // Pages and dialogs opened during the visit go with it: their owners are gone.
        m_news.reset();
        m_help.reset();
        m_about.reset();
        m_dispError.reset();
        m_errorsWaiting.clear();
        disconnect();
        openNickName(static_cast<Mnotice_end*>(message)->text.c_str());
        break;
    case kind::Mhelp:
        reopen(m_help, bootScreens.help, Address(static_cast<Mhelp*>(message)->owner));
        break;
    case kind::Mhelp_leave:
        m_help.reset();
        break;
    case kind::Mabout:
        reopen(m_about, bootScreens.about, Address(static_cast<Mabout*>(message)->owner));
        break;
    case kind::Mabout_ok:
        m_about.reset();
        break;
    case kind::Mnews:
        reopen(m_news, bootScreens.news, Address(static_cast<Mnews*>(message)->owner));
        break;
    case kind::Mnews_leave:
        m_news.reset();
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
        m_dispError.reset();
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
    case kind::AloadFile:
        // A piece that came while no page with a download was up.
        downloadPassedBy(*static_cast<AloadFile*>(message));
        break;
    default:
        logStream << "Boot got unexpected message " << *message << std::endl;
        break;
    }
}
