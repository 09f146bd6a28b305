// The road between registry packets and messages: sending a packet, waiting for the service's
// next one, the leave notice, the database requests, and the answers for the screens.
#include "base/Block.h"
#include "base/log.h"
#include "base/text.h"
#include "message/Channel.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/RecordTable.h"
#include "service/Browser.h"
#include "service/CAWAIT.h"
#include "service/api.h"
#include "service/api_internal.h"
#include "service/chunk_hook.h"

#include <cstring>
#include <deque>

namespace {
// A request the service has still to answer. The line keeps requests in order and the
// service answers each in turn, so the next answer of a kind is for the oldest request of
// that kind; a refusal names the kind it refuses and nothing more. The screen that asked is
// kept with it, so that its answer, a refusal too, reaches that screen and no other.
struct Outstanding {
    uint8_t kind;  // the request's packet kind
    int32_t fid;   // a browser request's fid
    Address owner; // the asking screen's channel on "A"; 0 for none
};
std::deque<Outstanding> g_outstanding;

// The requests answered one for one: the database's and the browsers'.
bool answeredInTurn(uint8_t kind) {
    return kind >= Pcreate && kind <= Pclose;
}

int32_t requestFid(const RegPacket* packet) {
    switch (packet->kind) {
    case Popen:
        return packet->u.open.fid;
    case Pread:
        return packet->u.io.fid;
    case Pclose:
        return packet->u.fid;
    default:
        return -1;
    }
}

// The oldest outstanding request of the kind (and of the fid, when one is given), taken off
// the list; false when none is out.
bool takeOutstanding(uint8_t kind, int32_t fid, Outstanding& taken) {
    for (auto it = g_outstanding.begin(); it != g_outstanding.end(); ++it) {
        if (it->kind != kind || (fid >= 0 && it->fid != fid)) continue;
        taken = *it;
        g_outstanding.erase(it);
        return true;
    }
    return false;
}

// The owner of the database request a reply of this kind answers; 0 for an answer nobody
// is known to wait for, which goes to the newest screen as before.
Address databaseOwner(uint8_t replyKind) {
    Outstanding taken{};
    return takeOutstanding(uint8_t(replyKind - Rcreate + Pcreate), -1, taken) ? taken.owner
                                                                              : Address();
}

// A refusal: to the screen whose request it refuses, when that is known.
void refused(const RegPacket* packet) {
    const uint8_t kind = packet->u.error.cmd;
    const Merror error{String(packet->u.error.reason)};
    Outstanding taken{};
    if (!answeredInTurn(kind) || !takeOutstanding(kind, -1, taken)) {
        // The refusal first, then the end of the browser it ended.
        writeA(error);
        fidRefused(kind);
        return;
    }
    if (taken.kind < Popen) return writeAnswer(error, taken.owner);
    fidRefusedOn(taken.fid, kind, error);
}
// Every database answer refers to this one area, which the next answer overwrites. Sized for
// the largest record type, the player record.
alignas(8) uint8_t g_record[sizeof(player) + 16];

int32_t recordHandle() {
    static int32_t handle = recordTable().add(g_record);
    return handle;
}

int32_t dbRequest(uint8_t kind, int32_t type, const void* record, const char* failed) {
    const RecordType* row = recordTypeByCode(type);
    if (!row || type < 0 || type >= 256) {
        vkErrorText = vkTextBadArgument;
        return -1;
    }
    RegPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = kind;
    uint8_t buffer[kRecordLineMax];
    int32_t length = record ? recordToObj(row, &packet, buffer, record) : 0;
    if (length <= 0) {
        vkErrorText = failed;
        return -1;
    }
    if (apiSend(&packet) != 0) {
        vkErrorText = vkTextOperationFailed;
        return -1;
    }
    return 0;
}

template <class Answer> void recordAnswer(const RegPacket* packet) {
    const Address owner = databaseOwner(packet->kind);
    const RecordType* row = recordTypeByName(packet->u.obj.object);
    if (!row || !packet->u.obj.data ||
        row->unpack(packet->u.obj.data, g_record, packet->u.obj.size) == 0) {
        writeAnswer(Mproto(), owner);
        return;
    }
    writeAnswer(Answer(String(packet->u.obj.object), recordHandle()), owner);
}
} // namespace

const int32_t apiRecordHandle = recordHandle();

void* apiRecordArea() {
    return g_record;
}

int32_t apiSend(const RegPacket* packet) {
    A2V message;
    int32_t length = reg_encode(packet, message.packet);
    message.length = length;
    if (length == 0) {
        writeA(Mproto());
        return -1;
    }
    if (!vkC) return -1;
    vkC->write(message);
    if (answeredInTurn(packet->kind))
        g_outstanding.push_back({packet->kind, requestFid(packet), apiRequester()});
    return 0;
}

void apiOutstandingReset() {
    g_outstanding.clear();
}

void apiOutstandingLost() {
    // Nothing more is read from an ended or stopped link: no answer will come to any of them.
    const Merror lost{String(apiConnectionLost)};
    while (!g_outstanding.empty()) {
        const Outstanding taken = g_outstanding.front();
        g_outstanding.pop_front();
        // A browser's fid is freed with it, which may send a waiting open: it joins the list.
        if (taken.kind < Popen) {
            writeAnswer(lost, taken.owner);
        } else {
            fidRefusedOn(taken.fid, taken.kind, lost);
        }
    }
}

RegPacket* apiWait(Process* process, ApiPoll poll, ApiService aservice) {
    if (CAWAIT(V2A::Kind, process, poll, aservice) != 0) {
        if (vkC && vkC->failed()) {
            writeA(Merror(String(apiConnectionLost)));
        } else if (cawait_timed_out()) {
            apiOwnError(vkTextTimedOut);
        } else if (vkC && vkC->waitFailed()) {
            apiOwnError(vkTextCancelled); // the player's cancel, through the stack's idle routine
        } else if (apiLinkStopped()) {
            // Read no more: as lost as a line that closed, whatever it carried last.
            writeA(Merror(String(apiConnectionLost)));
        } else {
            writeA(Mproto());
        }
        return nullptr;
    }
    const V2A* reply = message_cast<V2A>(cawait_message());
    RegPacket* packet = reply ? reg_decode(reply->packet, reply->length) : nullptr;
    if (!packet) writeA(Mproto());
    return packet;
}

int32_t apiLeave() {
    RegPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = Pleave;
    packet.u.leave.id = vkState.playerId;
    copyText(packet.u.leave.nick, sizeof packet.u.leave.nick, vkState.nickname.c_str());
    copyText(packet.u.leave.reason, sizeof packet.u.leave.reason, "User disconnected");
    return apiSend(&packet) == 0 ? 0 : -1;
}

int32_t dbCreate(int32_t type, const void* record) {
    return dbRequest(Pcreate, type, record, vkTextCreateFailed);
}

int32_t dbFind(int32_t type, const void* record) {
    return dbRequest(Pfind, type, record, vkTextFindFailed);
}

int32_t dbUpdate(int32_t type, const void* record) {
    return dbRequest(Pupdate, type, record, vkTextUpdateFailed);
}

int32_t dbDelete(int32_t type, const void* record) {
    return dbRequest(Pdelete, type, record, vkTextDeleteFailed);
}

int32_t recordToObj(const RecordType* row, RegPacket* packet, uint8_t* buffer, const void* record) {
    int32_t length = row->pack(record, buffer);
    packet->u.obj.size = length;
    packet->u.obj.data = buffer;
    copyText(packet->u.obj.object, sizeof packet->u.obj.object, row->name);
    return length;
}

void apiObjectReply(const RegPacket* packet) {
    switch (packet->kind) {
    case Rcreate:
        recordAnswer<Acreate>(packet);
        break;
    case Rfind:
        recordAnswer<Afind>(packet);
        break;
    case Rupdate:
        recordAnswer<Aupdate>(packet);
        break;
    case Rdelete:
        recordAnswer<Adelete>(packet);
        break;
    default:
        break;
    }
}

bool apiServeCommon(Message* message, Process*, Channel* link) {
    if (auto* reply = message_cast<V2A>(message)) {
        const RegPacket* packet = reg_decode(reply->packet, reply->length);
        if (!packet) {
            writeA(Mproto());
            return true;
        }
        switch (packet->kind) {
        case Rcreate:
        case Rupdate:
        case Rfind:
        case Rdelete:
            apiObjectReply(packet);
            break;
        case Ropen:
        case Rread:
        case Rclose: {
            Outstanding taken{};
            const int32_t fid = packet->kind == Rread ? packet->u.io.fid : packet->u.open.fid;
            (void)takeOutstanding(uint8_t(packet->kind - Ropen + Popen), fid, taken);
            fidReply(packet);
            break;
        }
        case Rerror:
            refused(packet);
            break;
        default:
            break;
        }
        return true;
    }
    if (auto* request = message_cast<UrequestChunk>(message)) {
        CrequestChunk out(request->url, request->number);
        if (link) link->send(out);
        return true;
    }
    if (auto* chunk = message_cast<PloadChunk>(message)) {
        // A length beyond the block's bytes is cut to what is there.
        int32_t length = chunk->length;
        if (length > chunk->data.length()) length = chunk->data.length();
        if (length > 0) {
            (void)html_chunk_loaded(chunk->number, chunk->data.data(), length);
        } else {
            (void)html_chunk_loaded(chunk->number, nullptr, 0);
        }
        return true;
    }
    if (auto* form = message_cast<UsubmitForm>(message)) {
        CsubmitForm out(form->action, form->text);
        if (link) link->send(out);
        return true;
    }
    if (auto* file = message_cast<PloadFile>(message)) {
        int32_t length = file->length;
        if (length > file->data.length()) length = file->data.length();
        if (length < 0) length = 0;
        writeA(AloadFile(file->name, Block(file->data.data(), length), length));
        return true;
    }
    return false;
}
