// What the service side's parts share and the screens do not see: the registry road between
// packets and messages, the answers set aside by the blocking calls, and the hand-over of
// pages, forms and files that every signed-on process does the same way.
#pragma once
#include "message/Address.h"
#include "service/registry.h"

#include <cstdint>

class Message;
class Process;

// Writes the message to "A" for the screens; nothing before the API has opened.
void writeA(const Message& message);
// Writes an answer to "A" for the channel there that asked (0: the newest screen, as
// writeA); once that channel has closed the answer reaches nobody.
void writeAnswer(const Message& message, Address owner);
// The channel on "A" of the screen whose service is asking now; 0 when none serves or it
// has no channel there.
Address apiRequester();
// Forgets the requests the service was still to answer: their link has gone.
void apiOutstandingReset();
// Answers every request the service was still to answer with an Merror of apiConnectionLost,
// each to the screen that asked, at once: the link they went on has ended or stopped.
void apiOutstandingLost();
// Writes a request to "U": 0, or -1 with the error text "bad message for output" when it could
// not be queued whole. A request refused here leaves "U" as it was, so the requests after it
// still go.
[[nodiscard]] int32_t apiPostU(const Message& request);
// Whether a request that a process passes on to the service with the same body (a page
// request, a form) still fits one frame of the link once it gets there.
[[nodiscard]] bool apiFitsLink(const Message& request);
// True when a request may go out now (the API open and no game running); else false, with the
// error text "operation failed".
[[nodiscard]] bool apiGuard();

// Keeps a message a blocking call read from "A" that was not its answer; vkDispatch hands it
// to the screens before anything newer.
void apiSetAside(Message* message);
// An Merror on "A" whose text is one of the API's own fixed texts (a time-out, a cancel),
// written by the service side itself. The blocking call that reads it gives the constant back;
// every other Merror text came from the service and reaches the screens as a copy.
void apiOwnError(const char* constant);
// The constant of an own Merror with this text, forgotten once taken; null for the service's.
const char* apiOwnErrorTaken(const char* text);
// Own errors not read by the blocking call that met them are forgotten at the next one.
void apiOwnErrorsForget();
// A new service link: its end is noticed (and logged) afresh.
void apiLinkStarted();
// Notes the end of the service link once its stream has marked it (the line closed or was
// lost): logged once for the link, eof set. Reads nothing from the link. A link that an error
// stopped short of its end is told by apiLinkStopped.
void apiNoteLinkEnd();
// Whether an error queued on the service link (a spoiled frame, a kind the catalogue does not
// hold, a failed wait) has stopped its reading: logged once for the link.
bool apiLinkStopped();
// The browsers' delivery, called by vkPoll; vkOpen installs it.
extern void (*apiBrowsersPoll)();

using ApiPoll = int32_t (*)(Process* process);
using ApiService = int32_t (*)(Message* message, Process* process);

// Packs the packet into an A2V and writes it to "C": 0, or -1 (Mproto on "A" when it would not
// pack; nothing when there is no link).
[[nodiscard]] int32_t apiSend(const RegPacket* packet);
// Waits on "C" for the next V2A and decodes it; null after a failed wait (Merror "Connection
// Lost" when the link ended or an error stopped it, "operation timed out" when the service went
// silent, "operation cancelled" on the player's cancel, else Mproto, each on "A").
RegPacket* apiWait(Process* process, ApiPoll poll, ApiService aservice);
// Sends Pleave for the signed-on player with "User disconnected"; 0 or -1.
int32_t apiLeave();
[[nodiscard]] int32_t dbCreate(int32_t type, const void* record);
[[nodiscard]] int32_t dbFind(int32_t type, const void* record);
[[nodiscard]] int32_t dbUpdate(int32_t type, const void* record);
[[nodiscard]] int32_t dbDelete(int32_t type, const void* record);
// Packs the record with its type's packer into buffer (kRecordLineMax bytes) and points the
// packet's object at it; the packed length.
int32_t recordToObj(const RecordType* row, RegPacket* packet, uint8_t* buffer, const void* record);
// The answer on "A" for Roffer, Rretract, Raccept, Rreject, Lselect, Ldeselect and
// Rretraction; other kinds are ignored.
void apiChoiceReply(const RegPacket* packet);
// The answer on "A" for Rcreate, Rupdate, Rfind and Rdelete; other kinds are ignored.
void apiObjectReply(const RegPacket* packet);

// The parts of a signed-on process's service that Session and the processes below it share:
// registry replies, page requests and chunks, forms and files. True when the message was one
// of those and has been handled.
bool apiServeCommon(Message* message, Process* process, class Channel* link);
