#include "peers/RegistrySession.h"

#include "base/ErrorList.h"
#include "base/text.h"
#include "message/Messages.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <memory>

// A file served whole, each of its bytes sent twice when it is all DLEs, stays within what a
// connection may have waiting.
static_assert(2 * ServiceContent::fileLimit + 64 * 1024 < int64_t(ServiceServer::kOutputLimit));

RegistrySession::RegistrySession(ServiceRegistry& registry, const SessionOptions& options)
    : ServiceSession(options), m_registry(registry), m_content(options.content_dir) {
    m_visit.gone = [this] { return lineGone(); };
    m_visit.address = [this] { return peerAddress(); };
    m_afterLogOn = options.send_after_logon;
    m_fileBeforeAddress = options.file_before_address;
    m_fileBeforeName = options.file_before_name;
    if (!options.drop_line_after_serving.empty()) {
        m_dropName = options.drop_line_after_serving;
        m_dropAfter = m_content.pathOf(m_dropName);
    }
}

RegistrySession::~RegistrySession() {
    // A line that goes without a leave still ends the player's visit.
    m_registry.endVisit(m_visit);
}

namespace {
// A reply's line form, empty when it does not pack.
std::vector<uint8_t> packed(const RegPacket& reply) {
    std::vector<uint8_t> bytes(kRegPackedMax);
    const int32_t n = reg_pack(&reply, bytes.data(), bytes.size());
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}
} // namespace

std::vector<std::vector<uint8_t>>
RegistrySession::answer(ServiceRegistry& registry, RegistryVisit& visit, const uint8_t* bytes,
                        int32_t size, int32_t length, std::vector<std::string>* requests,
                        std::vector<std::string>* records) {
    std::vector<std::vector<uint8_t>> out;
    RegPacket request;
    if (!bytes) size = 0;
    // A packet is whole only when it unpacks from exactly the bytes its length names, and the
    // block holds them: a length of 0 or less, or past the block, leaves it malformed whatever
    // the block holds.
    const bool named = length > 0 && length <= size;
    if (!named || reg_unpack(bytes, &request, length) != length) {
        if (requests) requests->push_back("(unpackable)");
        // Every request is answered, one that does not unpack with why, unless it has no
        // kind byte to name it by.
        if (size > 0)
            out.push_back(packed(ServiceRegistry::refuseMalformed(bytes, named ? length : size)));
        return out;
    }
    if (requests) {
        const char* name = reg_kind_name(request.kind);
        requests->push_back(name ? name : "(unknown)");
    }
    if (records && (request.kind == Pcreate || request.kind == Pfind || request.kind == Pupdate ||
                    request.kind == Pdelete)) {
        const RecordType* type = recordTypeByName(request.u.obj.object);
        std::vector<uint8_t> record(type ? type->size : 0);
        char text[kRecordTextMax] = "";
        if (type && type->unpack(request.u.obj.data, record.data(), request.u.obj.size) > 0)
            (void)type->print(record.data(), text, sizeof text);
        records->push_back(std::string(reg_kind_name(request.kind)) + " " + request.u.obj.object +
                           text);
    }
    if (records && request.kind == Popen) {
        char path[sizeof request.u.open.name], filter[sizeof request.u.open.filter];
        copyText(path, sizeof path, request.u.open.name);
        copyText(filter, sizeof filter, request.u.open.filter);
        records->push_back(std::string("Popen ") + path + " filter='" + filter + "'");
    }
    for (const RegPacket& reply : registry.handle(request, visit)) {
        std::vector<uint8_t> bytes = packed(reply);
        if (!bytes.empty()) out.push_back(std::move(bytes));
    }
    return out;
}

size_t RegistrySession::keptBytes() const {
    return ServiceSession::keptBytes() + m_requests.bytes() + m_records.bytes() +
           m_content.keptBytes() + m_registry.tables().openBytes(m_visit);
}

void RegistrySession::sendPacket(const RegPacket& packet) {
    uint8_t packed[kRegPackedMax];
    int32_t n = reg_pack(&packet, packed, sizeof packed);
    if (n > 0) sendPacked(packed, n);
}

void RegistrySession::sendPacked(const uint8_t* bytes, int32_t length) {
    send(V2A(Block(bytes, length), length));
    RegPacket start;
    if (length > 0 && bytes[0] == Lstart && reg_unpack(bytes, &start, length) == length)
        m_starts.push_back({link().framesQueued(), start.u.match.matchid});
}

void RegistrySession::reply(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return;
    if (m_visit.outbox.empty()) return sendPacked(bytes.data(), int32_t(bytes.size()));
    // Behind what the client is still to hear: what it is told goes in the order it happened.
    RegPacket answered;
    std::memset(&answered, 0, sizeof answered);
    if (reg_unpack(bytes.data(), &answered, int32_t(bytes.size())) != int32_t(bytes.size()))
        answered.kind = bytes[0];
    m_visit.outbox.answer(answered, std::move(bytes), m_visit.queuedForSelf);
}

const RegistrySession::Due RegistrySession::kDues[] = {
    {"the kinds kept for the sign-on", &RegistrySession::afterLogOnDue,
     &RegistrySession::sendAfterLogOn},
    {"the drop of a line that has been served", &RegistrySession::dropDue,
     &RegistrySession::dropServed},
    {"a start with the client's link", &RegistrySession::startsDue,
     &RegistrySession::startsDelivered},
    // Back before asked again: an answer that came means the game is over.
    {"the client back from its game", &RegistrySession::backDue, &RegistrySession::comeBack},
    {"the question after a game", &RegistrySession::askDue, &RegistrySession::ask},
    {"a request to play granted", &RegistrySession::playDue, &RegistrySession::answerPlay},
    {"the notices onto the line", &RegistrySession::noticesDue, &RegistrySession::tellNotices},
};

void RegistrySession::beforeOutput(uint64_t now_ms) {
    // Each row's time is asked as its turn comes: a row before it may have made it due.
    for (const Due& row : kDues)
        if (now_ms >= (this->*row.due)()) (this->*row.act)(now_ms);
}

uint64_t RegistrySession::dueMs() const {
    uint64_t due = ServiceSession::dueMs();
    for (const Due& row : kDues) due = std::min(due, (this->*row.due)());
    return due;
}

uint64_t RegistrySession::afterLogOnDue() const {
    return m_visit.playerId != 0 && !m_afterLogOn.empty() ? 0 : UINT64_MAX;
}

void RegistrySession::sendAfterLogOn(uint64_t) {
    for (uint16_t kind : m_afterLogOn) {
        ErrorList errors;
        std::unique_ptr<Message> message(newMessage(kind, &errors));
        if (message) send(*message);
    }
    m_afterLogOn.clear();
}

uint64_t RegistrySession::dropDue() const {
    return m_dropWhenIdle && link().idle() ? 0 : UINT64_MAX;
}

void RegistrySession::dropServed(uint64_t) {
    m_dropWhenIdle = false;
    hangUp("dropped after serving " + m_dropName);
}

uint64_t RegistrySession::startsDue() const {
    return !m_starts.empty() && link().framesAcked() >= m_starts.front().frame ? 0 : UINT64_MAX;
}

void RegistrySession::startsDelivered(uint64_t) {
    for (; !m_starts.empty() && link().framesAcked() >= m_starts.front().frame;
         m_starts.pop_front())
        m_registry.rooms().startDelivered(m_visit, m_starts.front().match);
}

uint64_t RegistrySession::backDue() const {
    // A visit that has gone meanwhile (its leave, its account removed) is no longer waited for.
    return m_inGame && (!m_visit.playing || backFromGame()) ? 0 : UINT64_MAX;
}

void RegistrySession::comeBack(uint64_t now_ms) {
    m_inGame = false;
    peerBack(now_ms);
    if (m_visit.playing) m_registry.rooms().gameOver(m_visit);
}

uint64_t RegistrySession::askDue() const {
    // Asked only with nothing of ours unanswered, so that an answer is the enquiry's own.
    return m_inGame && m_visit.playing && m_visit.playKind != 'N' && link().idle() ? askDueMs()
                                                                                   : UINT64_MAX;
}

void RegistrySession::ask(uint64_t now_ms) {
    enquire();
    m_answersAtAsk = link().counters().acks_in + link().counters().naks_in;
    m_askedMs = now_ms;
}

uint64_t RegistrySession::playDue() const {
    return m_visit.nowPlay > 0 ? 0 : UINT64_MAX;
}

void RegistrySession::answerPlay(uint64_t) {
    for (; m_visit.nowPlay > 0; --m_visit.nowPlay) tellToPlay();
}

uint64_t RegistrySession::noticesDue() const {
    // Notices go on to the line while little waits there: what others have the service queue
    // for a client that does not read waits in its outbox, counted against them. A client in
    // its game reads nothing, and a game may have the line: what others tell it from then on
    // waits until it is back, rather than go unanswered until its link gives up.
    return !m_inGame && !m_visit.outbox.empty() && link().queuedBytes() < kNoticeWindow
               ? 0
               : UINT64_MAX;
}

void RegistrySession::tellNotices(uint64_t now_ms) {
    for (const Notice* n; now_ms >= noticesDue() && (n = m_registry.next(m_visit));) {
        if (n->play) {
            m_visit.outbox.pop();
            // Its play is over already when its player has gone meanwhile.
            if (m_visit.playing) startPlay();
            continue;
        }
        if (n->answer.empty()) {
            sendPacket(n->packet);
        } else {
            sendPacked(n->answer.data(), int32_t(n->answer.size()));
        }
        m_visit.outbox.pop();
    }
}

void RegistrySession::tellToPlay() {
    // Behind what the client is still to hear, as any answer: what happened before it asked
    // reaches it before its game, what happens later once it is back.
    if (m_visit.outbox.empty()) return startPlay();
    m_visit.outbox.answerPlay(m_visit.queuedForSelf);
}

void RegistrySession::startPlay() {
    const uint64_t now = pc_ticks_ms();
    // Asked again while still away: it has sent this, so it reads its line.
    if (m_inGame) peerBack(now);
    m_fillersAtPlay = link().counters().fillers;
    m_answersAtAsk = -1;
    m_playMs = now;
    m_askedMs = 0;
    send(Pnowplay());
    watchLastFrame();
    // A game of kind 'N' has the line from the moment the client reads this until its filler
    // comes back: nothing may be written into it meanwhile, not even a question, and what the
    // game writes is read only for the filler and what the client's own link says there.
    peerAway(m_visit.playKind == 'N');
    m_inGame = true;
}

bool RegistrySession::backFromGame() const {
    const LinkCounters& counters = link().counters();
    // A game that had the line gives it back with the filler, the client's bytes as it sends
    // them; no number of the game's own bytes does.
    if (counters.fillers > m_fillersAtPlay) return true;
    // A frame its client wrote once its link had taken the answer: it reads and writes its
    // line, so no game runs (its launch failed, or it never had one). In a game's line only
    // the frame the client's link sends next, carrying its next message, counts.
    if (link().framesSinceWatched() > 0) return true;
    if (m_visit.playKind == 'N') return false;
    // Any other kind: a client reads its line only once its game is over (or failed to
    // start), and its link then answers the enquiry that waited for it.
    return m_answersAtAsk >= 0 && counters.acks_in + counters.naks_in > m_answersAtAsk;
}

uint64_t RegistrySession::askDueMs() const {
    return m_askedMs == 0 ? m_playMs + kAskAfterGameMs
                          : std::max(m_askedMs, heardMs()) + kAskAgainMs;
}

ServiceServer::Deadline RegistrySession::matchEnds(ServiceRegistry& registry) {
    return {"a match's end", [&registry] { return registry.rooms().nextMatchEndMs(); },
            [&registry] { registry.rooms().endMatchesDue(); }};
}

size_t RegistrySession::queuedForOthers() const {
    return m_visit.heldForOthers();
}

void RegistrySession::release() {
    ServiceSession::release();
    // The visit ends with its line, not once its session is let go: a session kept for a look
    // must not keep its player signed on, nor take what others are told. What it queued for
    // others and they have not taken goes with it, but for what outlives it.
    m_registry.endVisit(m_visit);
    // Nor is anything more put on this line.
    m_visit.outbox.clear();
}

void RegistrySession::handleOther(Message& message) {
    if (auto* play = message_cast<Cplay>(&message)) {
        // Its code is the kind of game the client launches.
        if (const char* why =
                m_registry.rooms().play(m_visit, play->room, play->matchid, char(play->code))) {
            RegPacket refusal;
            std::memset(&refusal, 0, sizeof refusal);
            refusal.kind = Rerror;
            refusal.u.error.cmd = Pplay;
            std::strncpy(refusal.u.error.reason, why, sizeof refusal.u.error.reason - 1);
            reply(packed(refusal));
        } else {
            tellToPlay();
        }
        return;
    }
    auto* request = message_cast<A2V>(&message);
    if (!request) {
        // Pages, forms and files travel beside the registry.
        if (auto* ask = message_cast<CrequestChunk>(&message);
            ask && !m_fileBeforeName.empty() && m_fileBeforeAddress == ask->url.c_str()) {
            const String name(m_fileBeforeName.c_str());
            const uint8_t byte = 'x';
            send(PloadFile(name, Block(&byte, 1), 1));
            send(PloadFile(name, Block(), 0));
        }
        (void)m_content.handle(message, [this](const Message& out) { send(out); });
        if (auto* ask = message_cast<CrequestChunk>(&message); ask && !m_dropAfter.empty())
            m_dropWhenIdle = m_dropWhenIdle || m_content.pathOf(ask->url.c_str()) == m_dropAfter;
        return;
    }
    std::vector<std::string> requests, records;
    const size_t looked = m_registry.looked();
    const int attendedBefore = m_visit.attendedAnswers;
    for (auto& bytes : answer(m_registry, m_visit, request->packet.data(), request->packet.length(),
                              request->length, &requests, &records))
        reply(std::move(bytes));
    if (m_visit.attendedAnswers != attendedBefore) m_attendedMs = std::max<uint64_t>(heardMs(), 1);
    spend(m_registry.looked() - looked);
    // What it has others hold counts against its own bound, inside the turn too.
    const size_t own = queuedBytes();
    if (outputLimit() != 0 && own + queuedForOthers() > outputLimit())
        hangUp(pastLimit(outputLimit(), own, queuedForOthers()));
    for (std::string& r : requests) m_requests.add(std::move(r));
    for (std::string& r : records) m_records.add(std::move(r));
}
