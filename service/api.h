// The client API: the one module through which start-up and the screens reach the service
// side. Plain functions over module state that exists once: the endpoints "I" (processes'
// reports), "A" (answers for the screens), "U" (requests to the deepest process), "T" (alarms),
// the service link "C", the Root process, vkState and the error text.
//
// vkErrorText points either at one of the fixed texts below (tell them apart by the pointer)
// or at vkServiceError, the API's copy of the last error text the service side sent.
#pragma once
#include "base/ErrorList.h"
#include "base/String.h"

#include <atomic>
#include <cstdint>

class AlarmBus;
class FramedBus;
class Message;
class QueueBus;
class Root;
struct player;

#define TEXT(name, text) extern const char name[];
#include "service/api_texts.def"
#undef TEXT

struct VkState {
    int32_t playerId = 0;
    int32_t playerStatus = 0;
    String nickname; // as the service's Rarrived gives it
    uint8_t open = 0;
    uint8_t connected = 0;
    int32_t eof = 0; // read by the communication stack through a pointer
    uint8_t unavailable = 0;
    String traceName; // the name in the service's last Phello
};

// abort lives apart from the other flags: the break handler sets it at any moment, and no
// change of another flag may undo that store.
extern std::atomic<int32_t> vkAbortFlag;
static_assert(std::atomic<int32_t>::is_always_lock_free);

extern VkState vkState;
extern QueueBus* vkI;
extern QueueBus* vkA;
extern QueueBus* vkU;
extern AlarmBus* vkT;
extern FramedBus* vkC;
extern Root* vkRoot;
extern ErrorList vkErrors; // shared by "I", "A", "U" and "T"
extern uint8_t gameMode;
extern const char* vkErrorText;
extern String vkServiceError;
extern int32_t vkServerTime;

// Seconds each wait may last before it gives up with "operation timed out". The dial itself
// runs inside the stack, under the modem's own time-outs; these bound the waits for answers.
struct VkWaitLimits {
    int32_t connect = 120;
    int32_t login = 60;
    int32_t disconnect = 30;
    int32_t reply = 60; // a process's wait on "C"
};
extern VkWaitLimits vkWaitLimits;
// Called on every turn of a blocking call's wait: a nonzero result is the player's cancel and
// ends the wait like abort does. Start-up gives it the stack's idle routine (which follows the
// mouse and watches the cancel button); null for none.
extern int32_t (*vkWaitIdle)();

// The words of a request's answer, or a wait's, once the service link has ended or stopped:
// every request still out is answered with an Merror of them, to the screen that asked.
extern const char apiConnectionLost[];

// Copies text into vkServiceError and points vkErrorText at it.
void vkSetServiceError(const char* text);

[[nodiscard]] int vkOpen();
int vkClose();
void vkAbort();
int vkPoll();
void vkDispatch();

[[nodiscard]] int vkConnect();
int vkDisconnect();
[[nodiscard]] int vkLogin(const char* nickname, const char* password, player* record);
[[nodiscard]] int vkRegister(player* record);

[[nodiscard]] int vkCreate(int32_t type, const void* record);
[[nodiscard]] int vkFind(int32_t type, const void* record);

// The answers a blocking call read from "A" that were not its own: kept here, in order, and
// handed to the screens by vkDispatch before anything newer on "A".
int vkSetAsideCount();

// The record area every database answer refers to, and the handle its answers carry.
void* apiRecordArea();
extern const int32_t apiRecordHandle;

// The requests that return at once, game mode and game launch.
#include "service/api_requests.h"
