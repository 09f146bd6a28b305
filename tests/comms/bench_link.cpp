// Goodput of the whole stack: messages from the client through the link, the paced emulated
// line, the modem and terminal server, to the test service. Time is the test clock's, so the
// figure is what the line would carry, not how fast this machine runs. The clock moves one
// millisecond every kPollsPerMs polls of the layer (VK_BENCH_POLLS_PER_MS overrides it). The
// layer polls on every port access and every clock reading, which take microseconds on the PC;
// a millisecond for each would make the program look a thousand times slower than the line
// and starve it of bytes. Ten a millisecond is still slow for the PC.
//
// Counters: goodput (payload bytes delivered over what the line could carry in that time),
// payload_Bps and line_Bps (bytes a second), and the delivery checks, which must all be 0:
// missing, duplicated, out_of_order and corrupted messages. A failed check or a dead link
// ends the run with an error. VK_BENCH_SEED changes the bit errors' seed (11). What the service's
// end of the link saw: bad_frames (refused for their check), repeated_frames (good frames it
// already had or that came ahead of a gap, sent again by a go-back) and enq_timeouts (the client's
// probes). VK_BENCH_TRACE=1 sends the stack's trace to stderr.
//
// Before it measures, the client logs on the link and signs a player on, as the real client does:
// the service closes a line that has not signed a player on within its deadline, and a slow noisy
// run takes longer than that. The clock starts once the player is on.
#include "base/ErrorList.h"
#include "base/log.h"
#include "base/text.h"
#include "comms/CommStack.h"
#include "comms/pserial.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"
#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/rmserial.h"
#include "platform/serial.h"
#include "service/registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPayload = 480;
constexpr int kPollsPerMs = 10;
constexpr uint64_t kGiveUpMs = 3'600'000; // of line time: the link is stuck
constexpr char kNickname[] = "BENCH";
constexpr char kPassword[] = "BENCH";

// Message i carries its number in the first four bytes and a pattern made from it after.
void fill(std::vector<uint8_t>& payload, int i) {
    for (size_t j = 0; j < payload.size(); ++j) payload[j] = uint8_t(i * 7 + int(j) * 13);
    payload[0] = uint8_t(i >> 24);
    payload[1] = uint8_t(i >> 16);
    payload[2] = uint8_t(i >> 8);
    payload[3] = uint8_t(i);
}

// Once the player is signed on, checks that the A2V messages come exactly once each, in order,
// and intact; the registry answers those before.
class CountingSession : public RegistrySession {
  public:
    using RegistrySession::RegistrySession;
    long bytes = 0; // payload bytes of the messages taken in order
    int next = 0;   // number of the message expected next
    int duplicated = 0;
    int out_of_order = 0;
    int corrupted = 0;

  protected:
    void handleOther(Message& message) override {
        if (!loggedIn()) {
            RegistrySession::handleOther(message);
            return;
        }
        auto* m = message_cast<A2V>(&message);
        if (!m) return;
        const uint8_t* d = m->packet.data();
        if (m->packet.length() != kPayload) {
            ++corrupted;
            return;
        }
        int number = (d[0] << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
        std::vector<uint8_t> expected(kPayload);
        fill(expected, number);
        if (!std::equal(expected.begin(), expected.end(), d)) {
            ++corrupted;
            return;
        }
        if (number < next) {
            ++duplicated;
            return;
        }
        if (number > next) {
            ++out_of_order;
            return;
        }
        ++next;
        bytes += kPayload;
    }
};

int g_polls_per_ms = kPollsPerMs;
// The count is the run's own: one kept across runs would shift where in the exchange each
// millisecond falls, and so where the bit errors land, by whichever runs came before.
void advance(void* counter) {
    int& polls = *static_cast<int*>(counter);
    if (++polls < g_polls_per_ms) return;
    polls = 0;
    pc_clock_advance_ms(1);
}
void serve(void* server) {
    (void)static_cast<ServiceServer*>(server)->poll();
}

// The link's log-on and the player's sign-on; null once the player is on, else why not.
const char* logOn(FramedBus* link, int32_t player) {
    const uint64_t start = pc_ticks_ms();
    link->write(Clogin_begin(String(""), String(""), String("7"), String("")));
    bool hello = false;
    bool arrived = false;
    while (!hello || !arrived) {
        if (link->ready() < 0) return "the link failed while logging on";
        if (pc_ticks_ms() - start > kGiveUpMs) return "no log-on";
        std::unique_ptr<Message> m(link->wait(0));
        if (!m) continue;
        if (m->kind() == Plogin_ack::Kind) {
            (void)comm_stack.resetLink();
            RegPacket arrive;
            std::memset(&arrive, 0, sizeof arrive);
            arrive.kind = Parrive;
            arrive.u.player.id = player;
            copyText(arrive.u.player.nickname, kNickname);
            copyText(arrive.u.player.password, kPassword);
            Block block;
            const int32_t length = reg_encode(&arrive, block);
            link->write(A2V(block, length));
        } else if (m->kind() == Phello::Kind) {
            hello = true;
        } else if (auto* v2a = message_cast<V2A>(m.get())) {
            const RegPacket* reply = reg_decode(v2a->packet, v2a->length);
            if (reply && reply->kind == Rerror) return "the sign-on was refused";
            arrived = arrived || (reply && reply->kind == Rarrived);
        }
    }
    return nullptr;
}

// Sends total bytes of messages and waits until the service has them all, on the line's time.
void measure(benchmark::State& state, FramedBus* link, const CountingSession& session,
             int32_t speed, long total) {
    uint64_t start = pc_ticks_ms();
    std::vector<uint8_t> payload(kPayload);
    int count = int((total + kPayload - 1) / kPayload);
    bool failed = false;
    for (int i = 0; i < count && !failed; ++i) {
        fill(payload, i);
        link->write(A2V(Block(payload.data(), kPayload), kPayload));
        failed = link->ready() < 0;
    }
    while (!failed && session.next < count && pc_ticks_ms() - start < kGiveUpMs) {
        failed = link->ready() < 0;
        delete link->wait(0);
    }
    double seconds = double(pc_ticks_ms() - start) / 1000.0;
    double line_bps = speed / 10.0;
    const LinkCounters& c = session.link().counters();
    state.SetIterationTime(seconds);
    state.counters["goodput"] = double(session.bytes) / (seconds * line_bps);
    state.counters["payload_Bps"] = double(session.bytes) / seconds;
    state.counters["line_Bps"] = line_bps;
    state.counters["messages"] = session.next;
    state.counters["missing"] = count - session.next;
    state.counters["duplicated"] = session.duplicated;
    state.counters["out_of_order"] = session.out_of_order;
    state.counters["corrupted"] = session.corrupted;
    state.counters["bad_frames"] = c.bad_crc;
    state.counters["enq_timeouts"] = c.enqs_in;
    state.counters["repeated_frames"] = c.duplicates + c.ahead;
    if (failed || session.next != count || session.duplicated || session.out_of_order ||
        session.corrupted)
        state.SkipWithError(failed ? "the link failed" : "delivery check failed");
}

void run(benchmark::State& state, int32_t speed, long total, double ber) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    traceFile = std::getenv("VK_BENCH_TRACE") ? stderr : quiet;
    if (const char* n = std::getenv("VK_BENCH_POLLS_PER_MS"))
        g_polls_per_ms = std::max(1, std::atoi(n));
    for (auto _ : state) {
        pc_clock_manual(1'900'000'000);
        pc_serial_reset();
        pc_serial_set_paced(std::getenv("VK_BENCH_UNPACED") == nullptr);
        pc_enable_interrupts();
        rmserial_install(96);
        SessionOptions options;
        options.hello_at_once = true;
        options.faults.bit_error_rate = ber;
        options.faults.seed = 11;
        if (const char* seed = std::getenv("VK_BENCH_SEED"))
            options.faults.seed = uint32_t(std::atol(seed));
        ServiceRegistry registry;
        const int32_t player = registry.addPlayer(kNickname, kPassword);
        ServiceServer server;
        CountingSession* session = nullptr;
        server.setFactory([&] {
            auto s = std::make_unique<CountingSession>(registry, options);
            session = s.get();
            return s;
        });
        if (server.listen(0) != 0) {
            state.SkipWithError("no port");
            return;
        }
        int polls = 0;
        pc_add_poller(advance, &polls);
        pc_add_poller(serve, &server);
        std::vector<char*> argv{const_cast<char*>("client"), const_cast<char*>("-cvec"),
                                const_cast<char*>("96")};
        DialParams params{3, argv.data(), 0, 0, 0, speed, 10, "atz", "atdt", "1"};
        (void)build_comm_stack(&params);
        auto* desc = static_cast<DialupStackDesc*>(comm_stack_desc);
        desc->command = String(("tcp localhost " + std::to_string(server.port())).c_str());
        ErrorList errors;
        FramedBus* link = comm_stack.start(&errors);
        const char* why = link                     ? logOn(link, player)
                          : comm_stack.errorText() ? comm_stack.errorText()
                                                   : "no connection";
        if (why)
            state.SkipWithError(why);
        else
            measure(state, link, *session, speed, total);
        comm_stack.stop();
        pc_remove_poller(serve, &server);
        pc_remove_poller(advance, &polls);
        pc_serial_set_paced(false);
        pc_clock_system();
    }
}

void BM_Clean28800(benchmark::State& s) {
    run(s, 28800, 32 * 1024, 0);
}
void BM_Clean115200(benchmark::State& s) {
    run(s, 115200, 256 * 1024, 0);
}
void BM_Noisy28800(benchmark::State& s) {
    run(s, 28800, 32 * 1024, 1e-4);
}
void BM_Noisy115200(benchmark::State& s) {
    run(s, 115200, 256 * 1024, 1e-4);
}
BENCHMARK(BM_Clean28800)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clean115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noisy28800)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noisy115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
