// The other player of an end-to-end run against the test service program: a TCP connection
// of the client's own data link and message framing, speaking registry packets himself, so
// that the service meets him as it meets any client. He runs on the real clock, the same as
// the service and the client program across the line from him, and every wait of his is a
// wait on his socket with its own time limit.
#pragma once
#include "base/ErrorList.h"
#include "base/text.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "service/record.h"
#include "service/registry.h"
#include "tests/comms/link_wire.h"
#include "tests/support/reg_packets.h"
#include "tests/support/socket_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

using regtest::packet;
using regtest::show;

class SecondConnection : public SocketLinkEnd {
  public:
    // stop: asked while waiting; a text when waiting is pointless (the client program ended).
    using Stop = std::function<std::string()>;

    explicit SecondConnection(uint16_t port) : SocketLinkEnd(port) {}

    void setStop(Stop stop) { m_stop = std::move(stop); }

    // The next message's text (registry packets by show()), waiting at most the seconds; on
    // failure the text says what was awaited and why the wait ended.
    std::string next(const std::string& awaited, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            pump();
            if (!inbox.empty()) break;
            if (m_stop) {
                std::string why = m_stop();
                if (!why.empty()) return "(" + why + " while waiting for " + awaited + ")";
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return "(waited " + std::to_string(seconds) + " s for " + awaited + ")";
            // The link's own timers want a turn now and then even when nothing comes.
            pollfd in{fd, POLLIN, 0};
            (void)::poll(&in, 1, int(std::min<long>(left.count(), 100)));
        }
        return take();
    }
    // Reads on until a message whose text begins with the awaited one; each message passed
    // over is kept in skipped. The text of the last message read.
    std::string until(const std::string& awaited, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                deadline - std::chrono::steady_clock::now());
            std::string got = next(awaited, int(std::max<long>(left.count(), 1)));
            if (got.rfind(awaited, 0) == 0 || got.rfind("(", 0) == 0) return got;
            skipped.push_back(got);
        }
    }

    // Connects and signs on as the client API does: the log-in, the player's record, arrive.
    // Empty, or what went wrong.
    std::string logOn(const char* nickname, int seconds) {
        write(Clogin_begin(String(""), String(""), String("7"), String("")));
        if (std::string got = next("Plogin_ack", seconds); got != "Plogin_ack") return got;
        if (link.renumber() != 0) return "renumbering failed";
        if (std::string got = next("Phello", seconds); got != "Phello") return got;
        player key{};
        copyText(key.nickname, sizeof key.nickname, nickname);
        if (std::string got = create(Pfind, "player", key, player_pack, seconds); got != "Rfind")
            return got;
        RegPacket arrive = packet(Parrive);
        if (player_unpack(last.u.obj.data, &arrive.u.player, last.u.obj.size) <= 0)
            return "bad player record";
        send(arrive);
        if (std::string got = next("Rarrived", seconds); got != "Rarrived") return got;
        return "";
    }

    // A registry request carrying one record (create, find, update): the answer's text; the
    // answer itself stays in last.
    template <class T, class Pack>
    std::string create(uint8_t kind, const char* type, const T& record, Pack pack, int seconds) {
        m_record.assign(kRecordLineMax, 0);
        RegPacket p = packet(kind);
        copyText(p.u.obj.object, sizeof p.u.obj.object, type);
        p.u.obj.size = pack(&record, m_record.data());
        p.u.obj.data = m_record.data();
        send(p);
        return next(std::string(reg_kind_name(kind)) + " answer", seconds);
    }

    // A table read whole through a browser of the service, as the client's browsers read it:
    // open, reads from offset 0 in whole records of the stride until one brings nothing,
    // close. Empty, or what went wrong; the records in out.
    template <class T, class Unpack>
    std::string browse(const char* path, const char* filter, int32_t stride, Unpack unpack,
                       std::vector<T>& out, int seconds) {
        constexpr int32_t fid = 3;
        RegPacket open = packet(Popen);
        open.u.open.fid = fid;
        copyText(open.u.open.name, sizeof open.u.open.name, path);
        copyText(open.u.open.filter, sizeof open.u.open.filter, filter);
        send(open);
        if (std::string got = next("Ropen", seconds); got != "Ropen") return got;
        for (int32_t offset = 0;;) {
            RegPacket read = packet(Pread);
            read.u.io.fid = fid;
            read.u.io.offset = offset;
            read.u.io.count = 4096;
            send(read);
            if (std::string got = next("Rread", seconds); got != "Rread") return got;
            const int32_t count = last.u.io.count;
            const uint8_t* data = last.u.io.data;
            if (count <= 0) break;
            for (int32_t used = 0; used < count; offset += stride) {
                T record{};
                const int32_t n = unpack(data + used, &record, count - used);
                if (n <= 0) return "a record that does not unpack";
                out.push_back(record);
                used += n;
            }
        }
        RegPacket close = packet(Pclose);
        close.u.fid = fid;
        send(close);
        return next("Rclose", seconds) == "Rclose" ? "" : "no Rclose";
    }

    std::vector<std::string> skipped;

  private:
    std::vector<uint8_t> m_record;
    Stop m_stop;
};

} // namespace e2e
