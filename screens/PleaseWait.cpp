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
} // namespace

PleaseWait::PleaseWait(Address owner, int mode)
    : Dialog("PleaseWait", owner, true, "plswait", Point(190, 75)), m_mode(uint8_t(mode)) {
    DisplaySet& d = *displaySet;
    m_cancel.reset(new_Button("cancel", d.full_frame, Rect(302, 278, 99, 22),
                              screenLook("bcancup", "bcancdo", "bcancbl")));
    dialCancelButton = m_cancel.get();
    (void)buttons.append(m_cancel.get());
    onPress(m_cancel.get(), [this] {
        Mpleasewait_cancel cancel{String(userCancelled)};
        sendOwner(cancel);
    });
    // The bar stands grey: nothing but Cancel may be pressed while the line is being set up.
    buildBar();
    for (Button* b : {m_common->help, m_common->vorn, m_common->quit, m_common->news})
        (void)b->SetState(2);
    finishBare();
}

PleaseWait::~PleaseWait() {
    traceGone();
    dialCancelButton = nullptr;
}

void PleaseWait::endVisit(const char* reason) {
    if (vkState.connected) (void)vkDisconnect();
    Mpleasewait_cancel cancel{String(reason)};
    sendOwner(cancel);
}

void PleaseWait::connectStep() {
    const int result = vkConnect();
    if (result < 0) {
        ::setCursor(kCursorPointer);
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
        ::setCursor(kCursorPointer);
        Mpleasewait_cancel cancel{String(userCancelled)};
        sendOwner(cancel);
        return;
    }
    lineLost = 0;
    postSelf(kind::Mlogin);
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
    postSelf(kind::Mpleasewait_ok);
}

void PleaseWait::registerGame() {
    if (nextGame < 0 || nextGame >= param->games.count()) return;
    gameplayer record;
    std::memset(&record, 0, sizeof record);
    copyText(record.player, param->nickname);
    copyText(record.game, param->games.at(nextGame)->name);
    (void)vkCreate(RECORD_gameplayer, &record);
    ++nextGame;
}

void PleaseWait::gameAnswered() {
    postSelf(gamesRegistered + gamesRefused >= gamesToRegister ? kind::Mpleasewait_ok
                                                               : kind::Mregister_game);
}

void PleaseWait::showError(const char* text) {
    openError(m_error, text, self());
}

void PleaseWait::shown() {
    gamesToRegister = gamesRegistered = gamesRefused = nextGame = 0;
    for (Button* b : {m_common->help, m_common->vorn, m_common->quit, m_common->news})
        (void)b->Render();
    postSelf(m_mode == 0 ? kind::Mconnect : kind::Mlogin);
}

bool PleaseWait::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mconnect:
        connectStep();
        return true;
    case kind::Mlogin:
        loginStep();
        return true;
    case kind::Mkey:
        // Keys are not this dialog's: they climb to the owner.
        forward(message);
        return true;
    case kind::Mregister_game:
        registerGame();
        return true;
    case kind::Acreate:
        ++gamesRegistered;
        gameAnswered();
        return true;
    case kind::Merror:
        if (nextGame <= 0 || nextGame > param->games.count()) {
            // No game has been asked for: the refusal is shown as it came.
            showError(static_cast<Merror*>(message)->text.c_str());
            return true;
        }
        ++gamesRefused;
        showError(
            (std::string(param->games.at(nextGame - 1)->name.c_str()) + ", is not a Vornakel game")
                .c_str());
        return true;
    case kind::Mdisperror_continue:
        if (!m_error) {
            forward(message);
            return true;
        }
        m_error.reset();
        if (gamesToRegister > 0) gameAnswered();
        return true;
    default:
        return false;
    }
}
