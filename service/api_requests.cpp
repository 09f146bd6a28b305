/*
 * Turns calls from screens and games into queued messages, browser and database requests or game
 * packets, and turns what comes back into flat event records. gameMode picks the road: at 1
 * vkGetEvent reads packets from the game stream and the vkGameSend calls are let through,
 * otherwise it reads answers from "A". An Aplay answer sets it to 1; vkGameEnd or a closing empty
 * packet sets it to 0. Successive events share one packet buffer and one error text, so a caller
 * must finish with an event's pointers before asking for the next.
 */
#include "service/api_requests.h"

#include "base/log.h"
#include "base/text.h"
#include "comms/clientio/clientio.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/Browser.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <cstring>
#include <ostream>

namespace {
// Callers add no error text of their own: apiGuard and apiPostU each set it when they refuse.
int request(const Message& message) {
    if (!apiGuard()) return -1;
    return apiPostU(message);
}

// Null becomes an empty string, so the public calls accept null for their text arguments.
String text(const char* s) {
    return String(s ? s : "");
}

// A packet event points into this buffer, so its bytes last only until the next packet is read.
uint8_t g_gameBuffer[kGameBuffer];
// Learned from a one-byte packet with source 0, then compared with the source of empty packets to
// recognise the game's own.
int32_t g_gameAddress = 0;
String g_errorCopy; // the text of the last error event

// The fields of an answer's event, by the shapes the answers share.
template <class K> void objectEvent(vkEvent& event, const Message& message) {
    // The cast is unchecked. It holds because each kEvents row pairs a kind with the function made
    // for that kind's class.
    const K& m = static_cast<const K&>(message);
    copyText(event.u.obj.object, sizeof event.u.obj.object, m.object);
    event.u.obj.record = m.record;
}
template <class K> void choiceEvent(vkEvent& event, const Message& message) {
    const K& m = static_cast<const K&>(message);
    event.u.choice.id = m.pid;
    copyText(event.u.choice.nick, sizeof event.u.choice.nick, m.nick);
}
// The nick stays empty, since fill has cleared the whole union beforehand.
template <class K> void idEvent(vkEvent& event, const Message& message) {
    event.u.choice.id = static_cast<const K&>(message).id;
}

void errorEvent(vkEvent& event, const Message& message) {
    // The event keeps only a pointer, and vkGetEvent deletes the message after filling the event,
    // so the text is copied to where it outlives both.
    g_errorCopy = static_cast<const Merror&>(message).text;
    event.u.text = g_errorCopy.c_str();
}
void openEvent(vkEvent& event, const Message& message) {
    const auto& m = static_cast<const Aopen&>(message);
    event.u.numbers.a = m.fid;
    event.u.numbers.b = m.seq;
    event.u.numbers.c = m.size;
}
void nextEvent(vkEvent& event, const Message& message) {
    const auto& m = static_cast<const Anext&>(message);
    event.u.numbers.a = m.fid;
    event.u.numbers.b = m.record;
}
void closeEvent(vkEvent& event, const Message& message) {
    const auto& m = static_cast<const Aclose&>(message);
    event.u.numbers.a = m.fid;
    event.u.numbers.b = m.seq;
}
void leftEvent(vkEvent& event, const Message& message) {
    const auto& m = static_cast<const Aleft&>(message);
    event.u.left.id = m.id;
    copyText(event.u.left.nick, sizeof event.u.left.nick, m.nick);
    copyText(event.u.left.text, sizeof event.u.left.text, m.reason);
}
void arrivedEvent(vkEvent& event, const Message& message) {
    const auto& m = static_cast<const Aarrived&>(message);
    event.u.arrived.id = m.id;
    event.u.arrived.status = m.status;
    copyText(event.u.arrived.nick, sizeof event.u.arrived.nick, m.nick);
}
void messageEvent(vkEvent& event, const Message& message) {
    const auto& m = static_cast<const Amessage&>(message);
    copyText(event.u.message.nick, sizeof event.u.message.nick, m.nick);
    copyText(event.u.message.text, sizeof event.u.message.text, m.text);
}
void setparamEvent(vkEvent& event, const Message& message) {
    const auto& m = static_cast<const Asetparam&>(message);
    copyText(event.u.param.name, sizeof event.u.param.name, m.name);
    copyText(event.u.param.value, sizeof event.u.param.value, m.value);
}
// Changes the mode as a side effect of reading the answer: the next vkGetEvent already looks at
// the game stream instead of "A".
void playEvent(vkEvent&, const Message&) {
    gameMode = 1;
}

// The answers a game hears as events, a row each; others leave the event empty.
struct EventRow {
    uint16_t kind;
    uint8_t type;                             // the event's type
    void (*fields)(vkEvent&, const Message&); // its fields; null: the type alone
};
constexpr EventRow kEvents[] = {
    {kind::Merror, kEventError, errorEvent},
    {kind::Aopen, kEventOpen, openEvent},
    {kind::Anext, kEventNext, nextEvent},
    {kind::Aclose, kEventClose, closeEvent},
    {kind::Acreate, kEventCreate, objectEvent<Acreate>},
    {kind::Afind, kEventFind, objectEvent<Afind>},
    {kind::Aupdate, kEventUpdate, objectEvent<Aupdate>},
    {kind::Adelete, kEventDelete, objectEvent<Adelete>},
    {kind::Aoffer, kEventOffer, choiceEvent<Aoffer>},
    {kind::Aretraction, kEventRetraction, choiceEvent<Aretraction>},
    {kind::Aaccept, kEventAccept, choiceEvent<Aaccept>},
    {kind::Aselect, kEventSelect, choiceEvent<Aselect>},
    {kind::Areject, kEventReject, choiceEvent<Areject>},
    {kind::Adeselect, kEventDeselect, choiceEvent<Adeselect>},
    {kind::Aretract, kEventRetract, idEvent<Aretract>},
    {kind::Alockin, kEventLockIn, idEvent<Alockin>},
    {kind::Alockout, kEventLockOut, nullptr},
    {kind::Aleft, kEventLeft, leftEvent},
    {kind::Aarrived, kEventArrived, arrivedEvent},
    {kind::Awithdrawn, kEventWithdrawn, nullptr},
    {kind::Acancel, kEventCancel, nullptr},
    {kind::Amessage, kEventMessage, messageEvent},
    {kind::Asetparam, kEventSetParam, setparamEvent},
    {kind::Astart, kEventStart, nullptr},
    {kind::Aplay, kEventPlay, playEvent},
    {kind::Aendplay, kEventEndPlay, nullptr},
};

// With no matching row the type stays as the caller set it. vkGetEvent sets kEventNone first, so
// such a message is consumed and reported as no event.
void fill(vkEvent* event, const Message* message) {
    std::memset(event->u.bytes, 0, sizeof event->u.bytes);
    for (const EventRow& row : kEvents) {
        if (row.kind != message->kind()) continue;
        event->type = row.type;
        if (row.fields) row.fields(*event, *message);
        return;
    }
}

// Starts as a plain packet event, then rewrites it when the length and source show an error, an
// address notice or an empty packet.
void readGamePacket(vkEvent* event) {
    std::memset(event->u.bytes, 0, sizeof event->u.bytes);
    event->type = kEventPacket;
    event->u.packet.data = g_gameBuffer;
    int32_t destination = 0;
    int32_t source = 0;
    int32_t n = aread_conn(g_gameBuffer, kGameBuffer, &destination, &source);
    if (n < 0) {
        event->type = kEventError;
        event->u.text = vkTextGameData;
        return;
    }
    event->u.packet.length = n;
    event->u.packet.destination = int16_t(destination);
    event->u.packet.source = int16_t(source);
    // For example, one byte 0 from source 0 to destination 5 makes 5 the own address, and the
    // event reports 5. With any other byte the event repeats the address already known.
    if (source == 0 && n == 1) {
        if (g_gameBuffer[0] == 0) g_gameAddress = destination;
        // The address shares its storage with the packet's data pointer and length, so those are
        // cleared before it is written.
        std::memset(event->u.bytes, 0, sizeof event->u.bytes);
        event->type = kEventAddress;
        event->u.address = g_gameAddress;
    } else if (n == 0) {
        std::memset(event->u.bytes, 0, sizeof event->u.bytes);
        event->type = kEventEmpty;
        event->u.address = source;
        // An empty packet from the game itself or from the service ends the game.
        if (source == g_gameAddress || source == 0) gameMode = 0;
    }
}
} // namespace

int vkFileOpen(int32_t type, int32_t fid, const char* name, const char* filter) {
    if (!apiGuard()) return -1;
    return fidOpen(type, fid, name ? name : "", filter ? filter : "");
}

int vkFileNext(int32_t fid) {
    if (!apiGuard()) return -1;
    return fidNext(fid);
}

int vkFileClose(int32_t fid) {
    if (!apiGuard()) return -1;
    return fidClose(fid);
}

int vkFileAbandon(int32_t fid) {
    if (!apiGuard()) return -1;
    return fidAbandon(fid);
}

int vkUpdate(int32_t type, const void* record) {
    if (!apiGuard()) return -1;
    return dbUpdate(type, record);
}

int vkDelete(int32_t type, const void* record) {
    if (!apiGuard()) return -1;
    return dbDelete(type, record);
}

int vkOffer(int32_t id) {
    return request(Uoffer(id));
}

int vkRetract(int32_t id) {
    return request(Uretract(id));
}

int vkAccept(int32_t id, const char* nickname) {
    return request(Uaccept(id, text(nickname)));
}

int vkReject(int32_t id, const char* nickname) {
    return request(Ureject(id, text(nickname)));
}

int vkLockin(int32_t id) {
    return request(Ulockin(id));
}

int vkLockout() {
    return request(Ulockout());
}

int vkCancel() {
    return request(Ucancel());
}

int vkMessage(const char* nickname, const char* message) {
    return request(Umessage(text(nickname), text(message)));
}

int vkSetParam(const char* name, const char* value) {
    return request(Usetparam(text(name), text(value)));
}

int vkStart() {
    return request(Ustart());
}

int vkPlay(int8_t code) {
    return request(Uplay(int16_t(code)));
}

// The first test leaves vkErrorText untouched; a request too long for a link frame sets it.
int vkRequestChunk(const char* address, int32_t number) {
    if (!vkState.connected || !vkU) return -1;
    const UrequestChunk request(text(address), number);
    if (!apiFitsLink(request)) {
        vkErrorText = vkTextBadOutput;
        return -1;
    }
    return apiPostU(request);
}

// Needs "A" as well as "U", because the screen is told there before the form is queued.
int vkSubmitForm(const char* action, const char* form) {
    if (!vkState.connected || !vkU || !vkA) return -1;
    const UsubmitForm request(text(action), text(form));
    // A form that cannot go whole is refused before the screen hears of it: a cut one would
    // spoil the queue, or the link, for every request after it.
    if (!apiFitsLink(request) || !vkU->fits(request)) {
        logStream << "U refused UsubmitForm: " << vkTextBadOutput << std::endl;
        vkErrorText = vkTextBadOutput;
        return -1;
    }
    // The current screen hears of the submission before any process sees it.
    vkA->write(AsubmitForm());
    return apiPostU(request);
}

namespace {
// The counterpart of apiGuard: these calls pass only while a game runs, the ordinary requests only
// while none does.
bool gameGuard() {
    if (!vkState.open || gameMode != 1) {
        vkErrorText = vkTextOperationFailed;
        return false;
    }
    return true;
}
} // namespace

// A zero length is refused because an empty packet is a signal of its own, sent through
// vkGameSendEmpty. A write of fewer bytes than asked counts as failure.
int vkGameSend(const uint8_t* data, int32_t length, int32_t destination) {
    if (!gameGuard()) return -1;
    if (length <= 0 || !data) return -1;
    return awrite_conn(data, length, destination, 0) == length ? 0 : -1;
}

int vkGameSendEmpty() {
    if (!gameGuard()) return -1;
    return awrite_conn(nullptr, 0, 0, 0) == 0 ? 0 : -1;
}

// Sends nothing to the other players; it only leaves game mode and switches datagrams off. The
// result of that switch is ignored, so ending succeeds even with no line bound.
int vkGameEnd() {
    if (!gameGuard()) return -1;
    gameMode = 0;
    (void)vkSetDatagram(0);
    return 0;
}

// Only the lowest bit counts: 3 switches on as 1 does, 2 switches off as 0 does.
int vkSetDatagram(int32_t on) {
    if (!vkLine.dgram) return -1;
    return vkLine.dgram(on & 1);
}

// Returns the event's type, 0 when there is none, and handles at most one packet or message a
// call.
int vkGetEvent(vkEvent* event) {
    if (!event) return 0;
    event->type = kEventNone;
    if (vkAbortFlag.load() || !vkState.open) return 0;
    if (gameMode == 1) {
        // Nothing to read before a connect remembered a stream: no event.
        if (aget_stream() && anread() > 0) readGamePacket(event);
        return event->type;
    }
    // vkPoll runs before "A" is looked at, and when its result has bit 2 set the queue is left
    // unread for this call.
    if ((vkPoll() & 2) == 0 && vkA && vkA->ready() > 0) {
        Message* message = vkA->read();
        if (message) {
            fill(event, message);
            delete message;
        }
    }
    return event->type;
}

int32_t vkGameAddress() {
    return g_gameAddress;
}
