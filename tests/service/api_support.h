// An in-memory service for the client API's tests: the service link "C" is a framing endpoint
// over a byte pipe whose far end is the test service's framing and registry, answering at once
// in the caller's flow. No data link, modem or socket: those have their own tests, and the
// whole road runs through them in the end-to-end tests.
#pragma once
#include "base/ErrorList.h"
#include "base/log.h"
#include "comms/StackStream.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceMessages.h"
#include "peers/ServiceRegistry.h"
#include "platform/clock.h"
#include "service/Root.h"
#include "service/api.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct FakeOptions {
    bool refuse = false;   // Plogin_nak
    int16_t available = 1; // Phello's number
    std::string traceNick; // Phello's name
    int silentAfter = -1;  // answer nothing once this many messages came on this line (-1 never)
    bool hello = true;     // send Phello after the acknowledgement
    bool ack = true;       // acknowledge the link's log-on (false: no Plogin_ack)
    std::string disconnectWith;       // a Pdisconnect with this reason follows the log-on's answer
    bool closeAfterLogOn = false;     // the service closes the line behind its log-on's answer
    std::string findAnswersAs;        // a Pfind is answered with this player's record instead
    bool unknownKindAfterAck = false; // a message kind the client does not know, after Phello
    std::string refuseFindWith;       // a Pfind is refused with this reason
    std::string refuseArriveWith;     // a Parrive is refused with this reason
    // What goes out in place of the spoilAt-th message the service sends on a line (counted
    // from 1; None: nothing), after which it sends nothing more; with closeWithSpoil it then
    // closes the line.
    enum class Spoil { None, UnknownKind, BadChecksum, Echo };
    Spoil spoil = Spoil::None;
    int spoilAt = 0;
    bool closeWithSpoil = false;
};

class FakeService {
  public:
    FakeOptions options;
    ServiceRegistry registry;
    RegistryVisit visit;
    std::vector<std::string> received; // message kinds, in order
    std::vector<std::string> requests; // registry packets, in order
    int linesDropped = 0;

    // Bytes the client wrote; the answers are queued for the client at once.
    void fromClient(const uint8_t* data, size_t n) {
        m_lastWrite.assign(data, data + n);
        if (m_framing.feed(data, n) < 0) return;
        std::vector<uint8_t> bytes;
        while (m_framing.take(bytes)) {
            ErrorList errors;
            std::unique_ptr<Message> message = messageFromBytes(bytes, &errors);
            if (!message) continue;
            received.push_back(messageName(message->kind()));
            ++m_onLine;
            if (options.silentAfter >= 0 && m_onLine > options.silentAfter) continue;
            handle(*message);
        }
    }
    void send(const Message& message) {
        if (m_spoiled) return;
        std::vector<uint8_t> frame = m_framing.frame(messageBytes(message));
        if (++m_sent == options.spoilAt) {
            spoilInstead(frame);
            return;
        }
        toClient.insert(toClient.end(), frame.begin(), frame.end());
    }
    void newLine() {
        closed = false;
        m_spoiled = false;
        m_sent = 0;
        m_onLine = 0;
        m_framing = ServiceFraming();
        toClient.clear();
    }

    // Messages sent on this line so far.
    int sent() const { return m_sent; }

    std::deque<uint8_t> toClient;
    bool closed = false; // the service closed its end: the line ends once toClient is read

  private:
    void handle(Message& message) {
        switch (message.kind()) {
        case kind::Clogin_begin:
            // What it sends is still read before the end of the line it closes behind.
            closed = options.closeAfterLogOn;
            if (options.refuse) {
                send(Plogin_nak(String("refused")));
                return;
            }
            if (options.ack) send(Plogin_ack(0, 777));
            if (options.ack && options.hello)
                send(Phello(options.available, String(options.traceNick.c_str())));
            if (!options.disconnectWith.empty())
                send(Pdisconnect(String(options.disconnectWith.c_str())));
            if (options.unknownKindAfterAck) {
                Message odd(9999);
                send(odd);
            }
            return;
        case kind::CrequestChunk: {
            // A page of two chunks and its end.
            const int32_t number = static_cast<CrequestChunk&>(message).number;
            send(PloadChunk(number, Block("<p>a", 4), 4));
            send(PloadChunk(number, Block("b</p>", 5), 5));
            send(PloadChunk(number, Block(), 0));
            return;
        }
        case kind::A2V: {
            auto& request = static_cast<A2V&>(message);
            std::vector<uint8_t> bytes(request.packet.data(),
                                       request.packet.data() + request.packet.length());
            RegPacket packet;
            const bool unpacked = reg_unpack(bytes.data(), &packet, int32_t(bytes.size())) > 0;
            const std::string& refusal = !unpacked                ? std::string()
                                         : packet.kind == Pfind   ? options.refuseFindWith
                                         : packet.kind == Parrive ? options.refuseArriveWith
                                                                  : std::string();
            if (!refusal.empty()) {
                requests.push_back(packet.kind == Pfind ? "Pfind" : "Parrive");
                RegPacket reply{};
                reply.kind = Rerror;
                reply.u.error.cmd = packet.kind;
                std::snprintf(reply.u.error.reason, sizeof reply.u.error.reason, "%s",
                              refusal.c_str());
                Block block;
                int32_t length = reg_encode(&reply, block);
                send(V2A(block, length));
                return;
            }
            if (!options.findAnswersAs.empty() &&
                reg_unpack(bytes.data(), &packet, int32_t(bytes.size())) > 0 &&
                packet.kind == Pfind) {
                requests.push_back("Pfind");
                const player* other = registry.find(options.findAnswersAs);
                uint8_t line[kRecordLineMax];
                int32_t n = player_pack(other, line);
                RegPacket reply{};
                reply.kind = Rfind;
                std::strcpy(reply.u.obj.object, "player");
                reply.u.obj.size = n;
                reply.u.obj.data = line;
                Block block;
                int32_t length = reg_encode(&reply, block);
                send(V2A(block, length));
                return;
            }
            for (const auto& reply : RegistrySession::answer(registry, visit, bytes.data(),
                                                             request.length, &requests)) {
                send(V2A(Block(reply.data(), int32_t(reply.size())), int32_t(reply.size())));
            }
            return;
        }
        default:
            return;
        }
    }
    void spoilInstead(std::vector<uint8_t>& frame) {
        using Spoil = FakeOptions::Spoil;
        m_spoiled = true;
        closed = options.closeWithSpoil;
        if (options.spoil == Spoil::None) {
            return;
        } else if (options.spoil == Spoil::UnknownKind) {
            // A well-framed message of a kind the catalogue does not hold, in its place.
            frame = m_framing.frame(messageBytes(Message(9999)));
        } else if (options.spoil == Spoil::BadChecksum) {
            frame.back() ^= 0x01;
        } else {
            // The modem back in command mode: the client's own last bytes come back.
            frame = m_lastWrite;
        }
        toClient.insert(toClient.end(), frame.begin(), frame.end());
    }
    ServiceFraming m_framing;
    int m_onLine = 0; // messages received on this line
    int m_sent = 0;   // messages sent on this line
    bool m_spoiled = false;
    std::vector<uint8_t> m_lastWrite;
};

// The client's end of the pipe.
class PipeStream : public ByteStream {
  public:
    PipeStream(FakeService& service, ErrorList* errors) : ByteStream(errors), m_service(service) {}
    int read(uint8_t* buffer, int n) override {
        if (m_dropped || ended()) {
            m_flags |= 1;
            return 0;
        }
        int got = 0;
        while (got < n && !m_service.toClient.empty()) {
            buffer[got++] = m_service.toClient.front();
            m_service.toClient.pop_front();
        }
        return got;
    }
    int write(const uint8_t* buffer, int n) override {
        if (m_dropped) return -1;
        m_service.fromClient(buffer, size_t(n));
        return n;
    }
    int available() override {
        if (m_dropped || ended()) {
            m_flags |= 1;
            return -1;
        }
        return int(m_service.toClient.size());
    }
    int fd() override { return -1; }
    // Nothing arrives by itself here: a wait that finds nothing lets a second of the test
    // clock pass, so time limits are reached without real waiting.
    int wait(int) override {
        if (m_dropped || ended()) return 1;
        if (!m_service.toClient.empty()) return 1;
        if (cancel && cancel()) return -1;
        pc_clock_advance(1);
        return 0;
    }
    // The line goes. As the real stream, this one marks its end only when it is next read.
    void drop() { m_dropped = true; }
    bool (*cancel)() = nullptr;

  private:
    // Closed by the service, and all it sent before that is read.
    bool ended() const { return m_service.closed && m_service.toClient.empty(); }
    FakeService& m_service;
    bool m_dropped = false;
};

// The stack Root starts in these tests.
struct FakeStack {
    static FakeService* service;
    static PipeStream* stream;
    static FramedBus* link;
    static int starts;
    static int stops;
    static const char* failWith; // a start fails with this text when set

    static FramedBus* start(ErrorList* errors) {
        ++starts;
        if (failWith) {
            vkErrorText = failWith;
            return nullptr;
        }
        service->newLine();
        stream = new PipeStream(*service, errors);
        link = new FramedBus(stream, "C", errors);
        return link;
    }
    static void stop() {
        if (!link) return;
        ++stops;
        delete link;
        delete stream;
        link = nullptr;
        stream = nullptr;
    }
    static int32_t reset() { return 0; }
    static void install(FakeService* s) {
        service = s;
        starts = stops = 0;
        failWith = nullptr;
        rootStack.start = start;
        rootStack.stop = stop;
        rootStack.resetLink = reset;
    }
};
inline FakeService* FakeStack::service = nullptr;
inline PipeStream* FakeStack::stream = nullptr;
inline FramedBus* FakeStack::link = nullptr;
inline int FakeStack::starts = 0;
inline int FakeStack::stops = 0;
inline const char* FakeStack::failWith = nullptr;
