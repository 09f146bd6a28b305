// The four calls that wait for their outcome: connect, disconnect, log-on and register. Each
// sends its request, then polls the service side and reads its answer from "A" itself.
#include "base/log.h"
#include "base/text.h"
#include "comms/clientio/clientio.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/RecordTable.h"
#include "platform/clock.h"
#include "platform/softint.h"
#include "service/CAWAIT.h"
#include "service/Init.h"
#include "service/Root.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {
// How a wait ended.
enum class Wait { Answer, Aborted, Cancelled, TimedOut, Unavailable, LinkLost };

// What a wait does once the service link has ended under it: wait on regardless, or fail at
// once with the text that says what was lost.
enum class OnEnd { WaitOn, ConnectionLost, ConnectFailed };

// Polls until "A" yields a message whose kind is one of the call's answers. Messages of other
// kinds (a stale answer, a notice for a screen) are set aside for the screens instead of
// ending the call. The answer is the caller's to delete. With fromLineUp the time limit
// starts only once the line is up: the dial runs under the dialler's own tries and waits.
// A cancel by the idle routine fails the wait with its text; only abort gives Aborted.
Wait waitFor(std::initializer_list<uint16_t> kinds, int32_t seconds, bool watchUnavailable,
             Message*& answer, OnEnd onEnd = OnEnd::WaitOn, bool fromLineUp = false) {
    answer = nullptr;
    apiOwnErrorsForget();
    std::time_t deadline = pc_time() + seconds;
    while (!vkAbortFlag.load()) {
        const bool upBefore = vkC != nullptr;
        int bits = vkPoll();
        // The dial runs inside one poll: the limit counts from the poll that brought the line.
        if (fromLineUp && (!upBefore || !vkC)) deadline = pc_time() + seconds;
        // The poll's bits are read before it pumps: the one that brought the line may still
        // carry the end of the last visit's link.
        const bool ended = (bits & 1) && (!fromLineUp || upBefore);
        if (vkAbortFlag.load()) break;
        if (watchUnavailable && (bits & 4)) return Wait::Unavailable;
        if (vkA && vkA->ready() > 0) {
            Message* message = vkA->read();
            if (message) {
                for (uint16_t k : kinds) {
                    if (message->kind() == k) {
                        answer = message;
                        return Wait::Answer;
                    }
                }
                apiSetAside(message);
                continue;
            }
        }
        if (vkAbortFlag.load()) break;
        // Only once "A" is empty: what the service sent before the end came in its order, and
        // its reason is the answer. Nothing more can come on an ended link.
        if (onEnd != OnEnd::WaitOn && ended) {
            if (onEnd == OnEnd::ConnectFailed) {
                vkErrorText = vkTextConnectFailed;
            } else {
                vkSetServiceError(apiConnectionLost);
            }
            return Wait::LinkLost;
        }
        if (vkWaitIdle && vkWaitIdle() != 0) {
            if (vkAbortFlag.load()) break;
            vkErrorText = vkTextCancelled;
            return Wait::Cancelled;
        }
        if (pc_time() >= deadline) {
            vkErrorText = vkTextTimedOut;
            return Wait::TimedOut;
        }
        dos_release_time_slice();
    }
    return Wait::Aborted;
}

void upcase(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
}

// An Merror's text. What the service (or the dialler) said reaches the screens unchanged, as
// the API's copy, even where it reads like one of the API's own texts: the screens tell those
// apart by the pointer. Only the service side's own time-out and cancel come back as their
// constants, and a sign-on refused as "already signed on elsewhere" as that one.
void takeServiceError(const Merror& error, bool signOn = false) {
    if (const char* own = apiOwnErrorTaken(error.text.c_str())) {
        vkErrorText = own;
        return;
    }
    if (signOn && error.text == vkTextSignedOnElsewhere) {
        vkErrorText = vkTextSignedOnElsewhere;
        return;
    }
    vkSetServiceError(error.text.c_str());
}

// A disconnect the service sent in place of its hello, before the line closed, is put on "A"
// behind the acknowledgement by Init's wait: its reason is the connect's answer. Whatever
// stands before it goes to the screens in its order. False when there is none.
bool takeReasonBehind() {
    while (vkA && vkA->ready() > 0) {
        Message* message = vkA->read();
        if (!message) break;
        if (auto* error = message_cast<Merror>(message)) {
            takeServiceError(*error);
            delete message;
            return true;
        }
        apiSetAside(message);
    }
    return false;
}

// The visit is over once Root alone is left and the stack has stopped.
bool visitEnded() {
    return vkRoot && !vkRoot->child() && !vkC;
}

// Ends whatever a call gave up on half way: a fresh Root stops the stack and hangs up.
void restartRoot() {
    delete vkRoot;
    vkRoot = new Root();
}

// Takes every Adisconnect waiting on "A" (the ending posts one from the signed-on process and
// one from Root), setting other kinds aside for the screens in their order.
void swallowDisconnects() {
    while (vkA && vkA->ready() > 0) {
        Message* message = vkA->read();
        if (!message) break;
        if (message->kind() == Adisconnect::Kind) {
            delete message;
        } else {
            apiSetAside(message);
        }
    }
}
} // namespace

int vkConnect() {
    if (!apiGuard()) return -1;
    if (apiPostU(Uconnect(String(""), String(""), String("7"), String(""))) != 0) return -1;
    Message* answer = nullptr;
    Wait how = waitFor({Plogin_ack::Kind, Plogin_nak::Kind, Merror::Kind, Mproto::Kind},
                       vkWaitLimits.connect, false, answer, OnEnd::ConnectFailed, true);
    // The half-made line goes with the old Root, so the next connect starts from no stack.
    if (how == Wait::TimedOut || how == Wait::Cancelled || how == Wait::LinkLost) restartRoot();
    if (how != Wait::Answer) return how == Wait::Aborted ? 1 : -1;
    int result = -1;
    switch (answer->kind()) {
    case Plogin_ack::Kind:
        vkServerTime = static_cast<Plogin_ack*>(answer)->serverTime;
        // The acknowledgement is read only once Init's wait for the hello is over: without a
        // Session the service never said hello, and the visit is already ending.
        if (!vkRoot || !vkRoot->child() || !vkRoot->child()->child()) {
            if (!takeReasonBehind())
                vkErrorText = cawait_timed_out() ? vkTextTimedOut : vkTextConnectFailed;
            (void)vkPoll(); // Root ends the visit now
            break;
        }
        vkState.connected = 1;
        // The game-data calls work on the stream of the last connect.
        aset_stream(vkLine.stream ? vkLine.stream() : nullptr);
        result = 0;
        break;
    case Merror::Kind:
        takeServiceError(*static_cast<Merror*>(answer));
        // A failed start leaves no stack; a fresh Root starts the next connect clean.
        restartRoot();
        break;
    case Plogin_nak::Kind:
        vkErrorText = vkTextConnectFailed;
        break;
    default:
        vkErrorText = vkTextProtocolError;
        break;
    }
    delete answer;
    return result;
}

int vkDisconnect() {
    if (!apiGuard()) return -1;
    // The goodbyes go out behind whatever the far end has not taken: with the window full
    // and the far end silent they would wait for the link to give up, not for its drain.
    if (rootStack.endLink) (void)rootStack.endLink();
    if (apiPostU(Udisconnect()) != 0) {
        // The line is not left up behind the call.
        vkState.connected = 0;
        restartRoot();
        return -1;
    }
    Message* answer = nullptr;
    // Every process ends the visit on Udisconnect, so an Mproto here is some earlier request's:
    // it is set aside with the rest.
    const std::time_t deadline = pc_time() + vkWaitLimits.disconnect;
    Wait how = waitFor({Adisconnect::Kind}, vkWaitLimits.disconnect, false, answer);
    vkState.connected = 0;
    delete answer;
    // The first Adisconnect may come from the signed-on process while the chain is still
    // ending: the call returns only once Root has stopped the stack and hung up.
    while (how == Wait::Answer && !visitEnded() && !vkAbortFlag.load()) {
        (void)vkPoll();
        swallowDisconnects();
        if (visitEnded()) break;
        if (vkWaitIdle && vkWaitIdle() != 0 && !vkAbortFlag.load()) {
            vkErrorText = vkTextCancelled;
            how = Wait::Cancelled;
        } else if (pc_time() >= deadline) {
            vkErrorText = vkTextTimedOut;
            how = Wait::TimedOut;
        } else {
            dos_release_time_slice();
        }
    }
    if (vkAbortFlag.load()) how = Wait::Aborted;
    // A Cancel or Ctrl-C while the visit ends: the player will not wait for what the link
    // still has to send.
    if ((how == Wait::Cancelled || how == Wait::Aborted) && rootStack.giveUpLink)
        (void)rootStack.giveUpLink();
    // Whatever stopped the wait, the line is not left up behind the call.
    if (!visitEnded()) restartRoot();
    swallowDisconnects();
    if (how == Wait::Aborted) return 1;
    return how == Wait::Answer ? 0 : -1;
}

int vkLogin(const char* nickname, const char* password, player* record) {
    if (!apiGuard()) return -1;
    std::string nick = nickname ? nickname : "";
    std::string pass = password ? password : "";
    upcase(nick);
    upcase(pass);

    player key;
    std::memset(&key, 0, sizeof key);
    copyText(key.nickname, sizeof key.nickname, nick.c_str());
    if (vkFind(RECORD_player, &key) != 0) return -1;

    Message* answer = nullptr;
    Wait how = waitFor({Afind::Kind, Merror::Kind, Mproto::Kind}, vkWaitLimits.login, true, answer,
                       OnEnd::ConnectionLost);
    if (how == Wait::Unavailable) {
        vkErrorText = vkTextUnavailable;
        return -1;
    }
    if (how != Wait::Answer) return -1;
    bool haveId = false;
    int32_t id = 0;
    if (auto* found = message_cast<Afind>(answer)) {
        const auto* p = recordTable().find<const player>(found->record);
        // Only a player record with the nickname asked for is read as one.
        if (!p || std::strcmp(found->object.c_str(), "player") != 0 ||
            strncmp(p->nickname, key.nickname, sizeof p->nickname) != 0) {
            vkErrorText = vkTextProtocolError;
        } else if (strncmp(p->password, pass.c_str(), sizeof p->password) != 0 ||
                   pass.size() >= sizeof p->password) {
            // The protocol hands the client the stored password to compare; it is kept.
            vkErrorText = vkTextBadPassword;
        } else {
            id = p->id;
            haveId = true;
            if (record) std::memcpy(record, p, sizeof *record);
        }
    } else if (auto* error = message_cast<Merror>(answer)) {
        takeServiceError(*error);
    } else {
        vkErrorText = vkTextProtocolError;
    }
    delete answer;
    if (!haveId) return -1;

    if (apiPostU(Ulogin(String(nick.c_str()), String(pass.c_str()), id)) != 0) return -1;
    how = waitFor({Alogin::Kind, Merror::Kind, Mproto::Kind}, vkWaitLimits.login, true, answer,
                  OnEnd::ConnectionLost);
    if (how == Wait::Unavailable) {
        vkErrorText = vkTextUnavailable;
        return -1;
    }
    if (how != Wait::Answer) return how == Wait::Aborted ? 1 : -1;
    int result = -1;
    if (answer->kind() == Alogin::Kind) {
        result = 0;
    } else if (auto* error = message_cast<Merror>(answer)) {
        takeServiceError(*error, true);
    } else {
        vkErrorText = vkTextProtocolError;
    }
    delete answer;
    return result;
}

int vkRegister(player* record) {
    if (!apiGuard()) return -1;
    if (!record) {
        vkErrorText = vkTextBadArgument;
        return -1;
    }
    for (char* p : {record->nickname, record->password}) {
        for (; *p; ++p) {
            if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
        }
    }
    if (vkCreate(RECORD_player, record) != 0) return -1;
    Message* answer = nullptr;
    Wait how = waitFor({Acreate::Kind, Merror::Kind, Mproto::Kind}, vkWaitLimits.login, false,
                       answer, OnEnd::ConnectionLost);
    if (how != Wait::Answer) return -1;
    int result = -1;
    if (answer->kind() == Acreate::Kind) {
        result = 0;
    } else if (answer->kind() == Merror::Kind) {
        // The link's end answers the create too: what was lost is said, as the other calls do.
        const bool lost = (vkState.eof || apiLinkStopped()) &&
                          static_cast<Merror*>(answer)->text == apiConnectionLost;
        if (lost) {
            vkSetServiceError(apiConnectionLost);
        } else {
            vkErrorText = vkTextRegistrationFailed;
        }
    } else {
        vkErrorText = vkTextProtocolError;
    }
    delete answer;
    return result;
}

int vkCreate(int32_t type, const void* record) {
    if (!apiGuard()) return -1;
    return dbCreate(type, record);
}

int vkFind(int32_t type, const void* record) {
    if (!apiGuard()) return -1;
    return dbFind(type, record);
}

// Tracing on: the message trace and the log go to "api.log", the low layers to "api.err".
void apiTraceSwitch() {
    (void)openTraceFile("api.err");
    if (traceFile) setvbuf(traceFile, nullptr, _IONBF, 0);
    openLog("api.log");
    // Written through as it goes: a traced run is read while it runs, and after a crash.
    logStream << std::unitbuf;
    setTraceStream(&logStream);
}
