// A service link that only listens: "C" is a framing endpoint whose bytes are decoded back
// into messages here, so a test sees every registry packet the client sent, field by field,
// and plays the service's replies itself by handing V2A messages to the processes.
#pragma once
#include "base/ErrorList.h"
#include "comms/StackStream.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceMessages.h"
#include "service/api.h"
#include "service/api_internal.h"
#include "service/registry.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A sent packet with its data bytes kept beside it.
struct SentPacket {
    RegPacket packet;
    std::vector<uint8_t> data;
    int32_t blockLength = 0; // the A2V's block
    int32_t length = 0;      // the A2V's int32
};

class ListenStream : public ByteStream {
  public:
    explicit ListenStream(ErrorList* errors) : ByteStream(errors) {}
    int read(uint8_t*, int) override { return 0; }
    int write(const uint8_t* buffer, int n) override {
        if (m_framing.feed(buffer, size_t(n)) < 0) return n;
        std::vector<uint8_t> bytes;
        while (m_framing.take(bytes)) {
            ErrorList errors;
            std::unique_ptr<Message> message = messageFromBytes(bytes, &errors);
            if (!message) continue;
            kinds.push_back(messageName(message->kind()));
            if (auto* a2v = message_cast<A2V>(message.get())) {
                SentPacket sent;
                sent.blockLength = a2v->packet.length();
                sent.length = a2v->length;
                sent.data.assign(a2v->packet.data(), a2v->packet.data() + a2v->packet.length());
                std::memset(&sent.packet, 0, sizeof sent.packet);
                (void)reg_unpack(sent.data.data(), &sent.packet, int32_t(sent.data.size()));
                packets.push_back(std::move(sent));
            } else {
                others.emplace_back(message.release());
            }
        }
        return n;
    }
    int available() override { return 0; }
    int fd() override { return -1; }
    int wait(int) override { return 0; }

    std::vector<std::string> kinds;
    std::vector<SentPacket> packets;
    std::vector<std::unique_ptr<Message>> others; // every message but A2V

  private:
    ServiceFraming m_framing;
};

// The API open with a listening "C" in place of a connection.
class ListenLink {
  public:
    ListenLink() {
        vkErrors.clear();
        vkErrorText = nullptr;
        (void)vkOpen();
        stream = std::make_unique<ListenStream>(&m_errors);
        vkC = new FramedBus(stream.get(), "C", &m_errors);
    }
    ~ListenLink() {
        delete vkC;
        vkC = nullptr;
        (void)vkClose();
        vkErrors.clear();
        gameMode = 0;
    }
    // Drops "C", as when the connection has gone.
    void cut() {
        delete vkC;
        vkC = nullptr;
    }
    // Everything on "A" by kind name, read and deleted.
    std::vector<std::string> drainA() {
        std::vector<std::string> out;
        while (vkA && vkA->ready() > 0) {
            std::unique_ptr<Message> m(vkA->read());
            if (!m) break;
            out.push_back(messageName(m->kind()));
            answers.emplace_back(std::move(m));
        }
        return out;
    }
    std::unique_ptr<ListenStream> stream;
    std::vector<std::unique_ptr<Message>> answers; // what drainA read, kept for inspection

  private:
    ErrorList m_errors;
};

// A V2A carrying the packet, as the service would send it.
inline V2A replyOf(const RegPacket& packet) {
    Block block;
    int32_t length = reg_encode(&packet, block);
    return V2A(block, length);
}

inline RegPacket packetOf(uint8_t kind) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}
