#include "screens/PleaseWait.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "platform/clock.h"
#include "screens/DispError.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

#include <cstring>
#include <string>

int32_t gamesToRegister = 0;
int32_t gamesRegistered = 0;
int32_t gamesRefused = 0;
int32_t nextGame = 0;

const char* const userCancelled = "User Cancelled";

namespace {
void upcase(String& text) {
    std::string s = text.c_str();
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    text = s.c_str();
}

// The service link is gone or will be read no more (it ended, the wait on it gave up, or the
// player's cancel left an error on it): nothing more can be asked over this line.
bool linkFailed() {
    if (!vkC || (vkPoll() & 1)) return true;
    return vkErrorText == vkTextTimedOut || vkErrorText == vkTextHungUp ||
           vkErrorText == vkTextIoError || vkErrorText == vkTextCancelled;
}

void pointerCursor() {
    if (displaySet && displaySet->display) (void)displaySet->display->SetCursor(kCursorPointer);
}
} // namespace

PleaseWait::PleaseWait(Address owner, int mode)
    : Screen("PleaseWait", owner, true), m_mode(uint8_t(mode)) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("plswait");
    m_overlay = new_Overlay(d.full_frame, m_picture, Point(190, 75));
    m_cancel = new_Button("cancel", d.full_frame, Rect(302, 278, 99, 22),
                          screenLook("bcancup", "bcancdo", "bcancbl"));
    dialCancelButton = m_cancel;
    (void)buttons.append(m_cancel);
    m_common = new Common;
    for (Button* b : {m_common->help, m_common->vorn, m_common->quit, m_common->news})
        (void)b->SetState(2);
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

PleaseWait::~PleaseWait() {
    logStream << "~PleaseWait" << std::endl;
    (void)m_overlay->Show(0);
    delete m_overlay;
    delete m_picture;
    dialCancelButton = nullptr;
    delete m_cancel;
    delete m_common;
    delete m_error;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void PleaseWait::stop() {
    closeChannels("PleaseWait::stop()");
}

void PleaseWait::endVisit(const char* reason) {
    if (vkState.connected) (void)vkDisconnect();
    Mpleasewait_cancel cancel{String(reason)};
    sendOwner(cancel);
}

void PleaseWait::connectStep() {
    const int result = vkConnect();
    if (result < 0) {
        pointerCursor();
        const char* reason = vkErrorText ? vkErrorText : vkTextOperationFailed;
        // The API's own texts are known by their address: the same words from the service
        // side pass unchanged.
        if (vkErrorText == vkTextConnectFailed) reason = "Connection to Vornakel Failed";
        if (vkErrorText == vkTextProtocolError) reason = "Protocol Error";
        Mpleasewait_cancel cancel{String(reason)};
        sendOwner(cancel);
        return;
    }
    if (result == 1) {
        // The wait was abandoned by Ctrl-C: no connection was made. The player's cancel is a
        // failed connect, with its text, above.
        pointerCursor();
        Mpleasewait_cancel cancel{String(userCancelled)};
        sendOwner(cancel);
        return;
    }
    lineLost = 0;
    Mlogin login;
    sendSelf(login);
}

void PleaseWait::loginStep() {
    const int32_t now = int32_t(pc_time());
    param->loginTime = now;
    param->loginClock = now;
    param->serviceClock = vkServerTime;
    upcase(param->nickname);
    upcase(param->password);
    player record;
    std::memset(&record, 0, sizeof record);
    const int result = vkLogin(param->nickname.c_str(), param->password.c_str(), &record);
    if (result == 1 || (result < 0 && vkAbortFlag.load())) {
        endVisit(userCancelled);
        return;
    }
    if (result < 0) {
        const char* reason = vkErrorText ? vkErrorText : vkTextOperationFailed;
        if (linkFailed()) {
            endVisit(reason);
            return;
        }
        Mbadnickname refused{String(reason)};
        sendOwner(refused);
        return;
    }
    char number[sizeof record.callbacknumber + 1] = {};
    std::memcpy(number, record.callbacknumber, sizeof record.callbacknumber);
    param->callbackNumber = number;
    gamesToRegister = 0;
    Mpleasewait_ok ok;
    sendSelf(ok);
}

void PleaseWait::registerGame() {
    if (nextGame < 0 || nextGame >= param->games.count()) return;
    gameplayer record;
    std::memset(&record, 0, sizeof record);
    copyText(record.player, sizeof record.player, param->nickname.c_str());
    copyText(record.game, sizeof record.game, param->games.at(nextGame)->name.c_str());
    (void)vkCreate(RECORD_gameplayer, &record);
    ++nextGame;
}

void PleaseWait::gameAnswered() {
    if (gamesRegistered + gamesRefused >= gamesToRegister) {
        Mpleasewait_ok ok;
        sendSelf(ok);
    } else {
        Mregister_game next;
        sendSelf(next);
    }
}

void PleaseWait::showError(const char* text) {
    delete m_error;
    m_error = new DispError(text, self(), 1);
}

void PleaseWait::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        gamesToRegister = gamesRegistered = gamesRefused = nextGame = 0;
        Render();
        for (Button* b : {m_common->help, m_common->vorn, m_common->quit, m_common->news})
            (void)b->Render();
        if (m_mode == 0) {
            Mconnect connect;
            sendSelf(connect);
        } else {
            Mlogin login;
            sendSelf(login);
        }
        break;
    case kind::Mconnect:
        connectStep();
        break;
    case kind::Mlogin:
        loginStep();
        break;
    case kind::Mmouse_lup:
        if (m_cancel->GetState() == 1) {
            Mpleasewait_cancel cancel{String(userCancelled)};
            sendOwner(cancel);
        }
        Panel::service(message);
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
        Panel::service(message);
        break;
    case kind::Mregister_game:
        registerGame();
        break;
    case kind::Acreate:
        ++gamesRegistered;
        gameAnswered();
        break;
    case kind::Merror:
        if (nextGame <= 0 || nextGame > param->games.count()) {
            // No game has been asked for: the refusal is shown as it came.
            showError(static_cast<Merror*>(message)->text.c_str());
            break;
        }
        ++gamesRefused;
        showError(
            (std::string(param->games.at(nextGame - 1)->name.c_str()) + ", is not a Vornakel game")
                .c_str());
        break;
    case kind::Mdisperror_continue:
        if (!m_error) {
            forward(message);
            break;
        }
        delete m_error;
        m_error = nullptr;
        if (gamesToRegister > 0) gameAnswered();
        break;
    default:
        forward(message);
        break;
    }
}
