/*
 * Runs one connection's turn in two steps: receive() sorts what the link delivers into game
 * packets and message bytes and answers the whole messages, then output() answers what is left,
 * closes the turn's work count and collects the bytes for the line. Replies pass through send(),
 * which frames a message and asks room() whether the client's bound still allows it. An ending is
 * recorded rather than carried out: the reason or flag stays set, answering stops once a reason is
 * set, and the caller learns of it from dropLine() and hangUpReason().
 */
#include "peers/ServiceSession.h"

#include "base/ErrorList.h"
#include "message/Messages.h"
#include "peers/ServiceMessages.h"
#include "platform/clock.h"

#include <algorithm>
#include <memory>
#include <string>

ServiceSession::ServiceSession(const SessionOptions& options)
    : m_options(options), m_link(options.faults) {
    // In a game's line a frame is the client's only when it carries its next message whole.
    m_link.setClientsPayload([this](const std::vector<uint8_t>& payload) {
        return m_framing.isNextFrame(payload.data(), payload.size());
    });
}

// A tie is put down to the client's own bytes, since the other wording needs forOthers to be
// strictly larger.
std::string ServiceSession::pastLimit(size_t limit, size_t own, size_t forOthers) {
    return "more than " + std::to_string(limit) +
           (forOthers > own ? " bytes are queued for others by a client that sends without end"
                            : " bytes are waiting for a client that does not take them");
}

bool ServiceSession::room(size_t n) {
    if (!m_hangUp.empty()) return false;
    // The new bytes are counted at their cost on the link, not their bare size. Reaching the bound
    // exactly is allowed: with a limit of 1000 and 400 queued for others, an own total of 600
    // passes, while 601 ends the line and names the client's own bytes as the larger part.
    const size_t own = queuedBytes() + ServiceLink::costOf(n);
    if (m_outputLimit == 0 || own + queuedForOthers() <= m_outputLimit) return true;
    hangUp(pastLimit(m_outputLimit, own, queuedForOthers()));
    return false;
}

void ServiceSession::send(const Message& message) {
    // Counted before the room check, so a message that is then refused still uses up a number. The
    // first message is 1, so a spoil_at of 0 matches none.
    const bool spoiled = ++m_sent == m_options.spoil_at;
    const Message unknown(9999); // no kind of the catalogue
    std::vector<uint8_t> frame = m_framing.frame(messageBytes(
        spoiled && m_options.spoil == SessionOptions::Spoil::UnknownKind ? unknown : message));
    if (frame.empty() || !room(frame.size())) return;
    if (spoiled && m_options.spoil == SessionOptions::Spoil::BadChecksum) frame.back() ^= 0x01;
    m_link.send(frame.data(), frame.size());
    m_queuedSoFar += frame.size();
    // Must follow the queueing: once a reason is set, room() refuses everything, the spoiled frame
    // included.
    if (spoiled) hangUp("the line ends behind a spoiled message");
}

std::string ServiceSession::hangUpReason() const {
    // These four cases mirror the conditions of dropLine(); a new cause must be added to both, or
    // a line would drop with no reason logged.
    if (!m_hangUp.empty()) return m_hangUp;
    if (m_broken) return "its message framing is broken: " + m_framing.error();
    if (m_link.dead())
        return "its link gave up: nothing it was sent was acknowledged in " +
               std::to_string(ServiceLink::kEnqMs * ServiceLink::kDeadAfter / 1000) + " seconds";
    if (m_link.lineDropped())
        return "dropped after frame " + std::to_string(m_options.faults.drop_line_after) +
               ", as the options ask";
    return "";
}

uint64_t ServiceSession::dueMs() const {
    // This is the state in which output() sends the hello, so the turn is due at once.
    if (m_helloPending && m_link.idle()) return 0;
    return m_link.nextDueMs();
}

void ServiceSession::noteWaited(const Waited& wait) {
    // Each maximum is taken by itself, so the result may mix waits: 5 turns with 10 work and 3
    // turns with 40 work give 5 and 40.
    m_waited.turns = std::max(m_waited.turns, wait.turns);
    m_waited.work = std::max(m_waited.work, wait.work);
    m_waited.bytes = std::max(m_waited.bytes, wait.bytes);
    m_waited.queued = std::max(m_waited.queued, wait.queued);
    m_waited.own = std::max(m_waited.own, wait.own);
}

void ServiceSession::sendGamePacket(const std::vector<uint8_t>& packet) {
    // Game packets bypass the message framing and m_sent, so they do not shift which message
    // spoil_at picks.
    if (!room(packet.size())) return;
    m_link.send(packet.data(), packet.size());
    m_queuedSoFar += packet.size();
}

void ServiceSession::release() {
    // Needed for a line that ended without a cause of the session's own: dropLine() is false then,
    // yet lineGone() must be true.
    m_released = true;
    m_link.release();
    m_framing.release();
    m_gamePackets = {};
}

void ServiceSession::receive(const uint8_t* data, size_t n, uint64_t now_ms) {
    if (n > 0) m_heardMs = now_ms;
    m_link.receive(data, n, now_ms);
    std::vector<uint8_t> payload;
    while (m_link.take(payload)) {
        // The two kinds share the link: a game-data packet never starts with the frame magic.
        if (m_framing.between() && !ServiceFraming::startsFrame(payload.data(), payload.size())) {
            m_gamePackets.add(payload);
            continue;
        }
        if (m_framing.feed(payload.data(), payload.size()) < 0) m_broken = true;
    }
    serve();
}

void ServiceSession::serve() {
    std::vector<uint8_t> bytes;
    // A client past its bound gets no more answers: the line is about to end.
    while (m_hangUp.empty() && m_work < kWorkPerTurn && m_framing.take(bytes)) {
        ++m_work;
        ErrorList errors;
        std::unique_ptr<Message> message = messageFromBytes(bytes, &errors);
        if (!message) continue;
        if (errors.lastResult() != 0) {
            m_received.add("(undecodable)");
            continue;
        }
        const char* name = messageName(message->kind());
        m_received.add(name ? name : "(unknown)");
        handle(*message);
    }
}

void ServiceSession::handle(Message& message) {
    switch (message.kind()) {
    case kind::Clogin_begin:
        // A second log-on on the same line (its first acknowledgement was lost) changes
        // nothing: the numbering has started again already.
        if (m_linkLoggedOn) return;
        if (m_options.refuse_login) {
            // m_linkLoggedOn stays false, so a repeated log-on is refused again rather than
            // ignored.
            send(Plogin_nak(String("refused")));
            return;
        }
        // Handed to the link before the numbering restarts, because the client restarts its own on
        // receiving this answer.
        send(Plogin_ack(0, int32_t(pc_time())));
        m_link.resetNumbering();
        m_linkLoggedOn = true;
        m_helloPending = true;
        if (m_options.hello_at_once) {
            send(Phello(m_options.available, String(m_options.trace_nickname.c_str())));
            m_helloPending = false;
        }
        return;
    case kind::Cdisconnect:
        // Queues the goodbye without calling hangUp(), which would stop further answers.
        send(Pdisconnect(String("Goodbye")));
        return;
    case kind::Chello:
        return;
    default:
        handleOther(message);
        return;
    }
}

void ServiceSession::handleOther(Message&) {}

std::vector<uint8_t> ServiceSession::output(uint64_t now_ms) {
    serve();
    m_workDone += m_work;
    // Reset before beforeOutput(), so work spent there counts against the next turn; workDone()
    // includes it either way.
    m_work = 0;
    beforeOutput(now_ms);
    std::vector<uint8_t> out = m_link.output(now_ms);
    // Without the "at once" option the hello waits until the acknowledgement has arrived.
    if (m_helloPending && m_link.idle()) {
        m_helloPending = false;
        send(Phello(m_options.available, String(m_options.trace_nickname.c_str())));
        // The hello was queued after the first collection, so a second one is needed for it to
        // leave in this turn.
        std::vector<uint8_t> more = m_link.output(now_ms);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}
