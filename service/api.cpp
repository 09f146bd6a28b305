// The client API's module state and its core: open, close, abort, poll and dispatch.
#include "service/api.h"

#include "base/Error.h"
#include "base/log.h"
#include "comms/CommStack.h"
#include "message/AlarmBus.h"
#include "message/FramedBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/Process.h"
#include "message/QueueBus.h"
#include "message/pump.h"
#include "service/Browser.h"
#include "service/Root.h"
#include "service/api_internal.h"
#include "service/registry_trace.h"

#include <cstring>
#include <deque>
#include <ostream>

#define TEXT(name, text) const char name[] = text;
#include "service/api_texts.def"
#undef TEXT
const char apiConnectionLost[] = "Connection Lost";

std::atomic<int32_t> vkAbortFlag{0};
VkState vkState;
QueueBus* vkI = nullptr;
QueueBus* vkA = nullptr;
QueueBus* vkU = nullptr;
AlarmBus* vkT = nullptr;
FramedBus* vkC = nullptr;
Root* vkRoot = nullptr;
ErrorList vkErrors;
uint8_t gameMode = 0;
const char* vkErrorText = nullptr;
String vkServiceError;
int32_t vkServerTime = 0;
VkWaitLimits vkWaitLimits;
int32_t (*vkWaitIdle)() = nullptr;
void (*apiBrowsersPoll)() = nullptr;

namespace {
std::deque<Message*> g_setAside;     // answers a blocking call read that were not its own
std::deque<const char*> g_ownErrors; // own Merror texts on "A", oldest first
bool g_eofLogged = false;
bool g_stopLogged = false;

bool clean(const Bus* bus) {
    return bus && bus->errors() && bus->errors()->lastResult() == 0;
}

void deliver(Bus* bus, Message* message) {
    Process* process = bus->route(*message);
    if (traceStream) {
        *traceStream << *message;
        if (process && process->name().length() > 0) *traceStream << '(' << process->name() << ')';
        *traceStream << '\n';
    }
    if (process) pumpServe(process, message);
    delete message;
}

void dropSetAside() {
    while (!g_setAside.empty()) {
        delete g_setAside.front();
        g_setAside.pop_front();
    }
}
} // namespace

void writeA(const Message& message) {
    if (vkA) vkA->write(message);
}

void writeAnswer(const Message& message, Address owner) {
    if (vkA) vkA->writeTo(message, owner);
}

Address apiRequester() {
    return vkA ? vkA->channelOf(pumpServing()) : Address();
}

int32_t apiPostU(const Message& request) {
    if (vkU && vkU->post(request) == 0) return 0;
    logStream << "U refused " << messageName(request.kind()) << ": " << vkTextBadOutput
              << std::endl;
    vkErrorText = vkTextBadOutput;
    return -1;
}

bool apiFitsLink(const Message& request) {
    return messageHeaderSize + encodedBodySize(request) <=
           FramedBus::maxFrame - FramedBus::headerSize;
}

bool apiGuard() {
    if (!vkState.open || gameMode != 0) {
        vkErrorText = vkTextOperationFailed;
        return false;
    }
    return true;
}

void vkSetServiceError(const char* text) {
    vkServiceError = text ? text : "";
    vkErrorText = vkServiceError.c_str();
}

void apiOwnError(const char* constant) {
    if (!vkA) return;
    g_ownErrors.push_back(constant);
    vkA->write(Merror(String(constant)));
}

const char* apiOwnErrorTaken(const char* text) {
    for (auto it = g_ownErrors.begin(); it != g_ownErrors.end(); ++it) {
        if (std::strcmp(*it, text) != 0) continue;
        const char* constant = *it;
        g_ownErrors.erase(it);
        return constant;
    }
    return nullptr;
}

void apiOwnErrorsForget() {
    g_ownErrors.clear();
}

void apiSetAside(Message* message) {
    g_setAside.push_back(message);
}

void apiLinkStarted() {
    apiOutstandingReset();
    g_eofLogged = false;
    g_stopLogged = false;
    vkState.eof = 0;
}

void apiNoteLinkEnd() {
    if (!vkC || !vkC->failed()) return;
    if (!g_eofLogged) {
        logStream << "Detected EOF on C" << std::endl;
        g_eofLogged = true;
    }
    vkState.eof = 1;
}

bool apiLinkStopped() {
    if (!vkC || vkC->errors()->lastResult() == 0) return false;
    if (!g_stopLogged) {
        logStream << "C is read no more: an error is queued on it" << std::endl;
        g_stopLogged = true;
    }
    return true;
}

int vkSetAsideCount() {
    return int(g_setAside.size());
}

// The fatal path closes the line before it ends the program: the modem must not stay off hook.
static void closeForFatal() {
    if (vkState.open) (void)vkClose();
}

int vkOpen() {
    Error::setCloseApiHook(closeForFatal);
    if (vkState.open) {
        vkErrorText = vkTextOperationFailed;
        return -1;
    }
    // Outputs already switched to "api.log" and "api.err" by a traced log-on stay there: the
    // trace was asked for this run, and a reopened API (after the setup screen) keeps it.
    if (!traceStream) {
        (void)openTraceFile("nul"); // falls back to the standard error stream by itself
        openLog("nul");
    }
    reg_trace_install();
    apiBrowsersPoll = fidPoll;
    vkI = new QueueBus("I", &vkErrors);
    vkA = new QueueBus("A", &vkErrors);
    vkU = new QueueBus("U", &vkErrors);
    vkT = new AlarmBus("T", &vkErrors);
    // The stack reports its failures in the API's text and reads its end-of-link flag.
    comm_stack.connectApi(CommStackApi{&vkErrorText, vkTextOperationFailed, &vkState.eof, &vkC});
    vkRoot = new Root();
    vkState.eof = 0;
    vkState.unavailable = 0;
    vkAbortFlag.store(0);
    g_eofLogged = false;
    vkState.open = 1;
    return 0;
}

int vkClose() {
    if (!vkState.open) {
        vkErrorText = vkTextOperationFailed;
        return -1;
    }
    delete vkRoot;
    vkRoot = nullptr;
    fidReset();
    apiOutstandingReset();
    dropSetAside();
    g_ownErrors.clear();
    delete vkT;
    vkT = nullptr;
    delete vkU;
    vkU = nullptr;
    delete vkA;
    vkA = nullptr;
    delete vkI;
    vkI = nullptr;
    String text;
    while (vkErrors.popMessage(text)) logStream << "Error: " << text << std::endl;
    vkState.open = 0;
    return 0;
}

void vkAbort() {
    vkAbortFlag.store(1);
}

int vkPoll() {
    if (!vkState.open) return 0;
    apiNoteLinkEnd();
    // A link stopped by an error is over for the screens as one that ended: nothing more will
    // be read from it. Its eof stays clear, so the visit's end still says goodbye and hangs up.
    const bool ended = vkState.eof || apiLinkStopped();
    int result = (ended ? 1 : 0) | (vkAbortFlag.load() ? 2 : 0) | (vkState.unavailable ? 4 : 0);
    // In game mode the stream carries the game's own packets: nothing here reads the link.
    if (vkAbortFlag.load() || gameMode == 1) return result;
    // Told now, not when each screen's own limit runs out: nothing can answer them any more.
    if (ended) apiOutstandingLost();
    if (apiBrowsersPoll) apiBrowsersPoll();
    for (int pass = 0; pass < 3; ++pass) {
        while (vkI && vkI->ready() > 0 && clean(vkI)) pump(vkI);
        Bus* bus = pass == 0 ? static_cast<Bus*>(vkC) : pass == 1 ? static_cast<Bus*>(vkT) : vkU;
        if (clean(bus)) pump(bus);
    }
    return result;
}

void vkDispatch() {
    if (!vkA || vkAbortFlag.load() || vkErrors.lastResult() != 0) return;
    if (!g_setAside.empty()) {
        Message* message = g_setAside.front();
        g_setAside.pop_front();
        deliver(vkA, message);
        return;
    }
    pump(vkA);
}
