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
#include "base/ErrorList.h"
#include "base/log.h"
#include "comms/CommStack.h"
#include "comms/pserial.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"
#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/rmserial.h"
#include "platform/serial.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPayload = 480;
constexpr int kPollsPerMs = 10;
constexpr uint64_t kGiveUpMs = 3'600'000; // of line time: the link is stuck

// Message i carries its number in the first four bytes and a pattern made from it after.
void fill(std::vector<uint8_t>& payload, int i) {
    for (size_t j = 0; j < payload.size(); ++j) payload[j] = uint8_t(i * 7 + int(j) * 13);
    payload[0] = uint8_t(i >> 24);
    payload[1] = uint8_t(i >> 16);
    payload[2] = uint8_t(i >> 8);
    payload[3] = uint8_t(i);
}

// Checks that the A2V messages come exactly once each, in order, and intact.
class CountingSession : public ServiceSession {
  public:
    using ServiceSession::ServiceSession;
    long bytes = 0; // payload bytes of the messages taken in order
    int next = 0;   // number of the message expected next
    int duplicated = 0;
    int out_of_order = 0;
    int corrupted = 0;

  protected:
    void handleOther(Message& message) override {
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
void advance(void*) {
    static int polls = 0;
    if (++polls < g_polls_per_ms) return;
    polls = 0;
    pc_clock_advance_ms(1);
}
void serve(void* server) {
    (void)static_cast<ServiceServer*>(server)->poll();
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
        ServiceServer server;
        CountingSession* session = nullptr;
        server.setFactory([&] {
            auto s = std::make_unique<CountingSession>(options);
            session = s.get();
            return s;
        });
        if (server.listen(0) != 0) {
            state.SkipWithError("no port");
            return;
        }
        pc_add_poller(advance, nullptr);
        pc_add_poller(serve, &server);
        std::vector<char*> argv{const_cast<char*>("client"), const_cast<char*>("-cvec"),
                                const_cast<char*>("96")};
        DialParams params{3, argv.data(), 0, 0, 0, speed, 10, "atz", "atdt", "1"};
        (void)build_comm_stack(&params);
        auto* desc = static_cast<DialupStackDesc*>(comm_stack_desc);
        desc->command = String(("tcp localhost " + std::to_string(server.port())).c_str());
        ErrorList errors;
        FramedBus* link = comm_stack.start(&errors);
        if (!link) {
            state.SkipWithError(comm_stack.errorText() ? comm_stack.errorText() : "no connection");
            return;
        }
        link->write(Clogin_begin(String(""), String(""), String("7"), String("")));
        for (int got = 0; got < 2;) {
            Message* m = link->wait(0);
            if (m) {
                if (m->kind() == Plogin_ack::Kind) (void)comm_stack.resetLink();
                ++got;
                delete m;
            }
        }
        uint64_t start = pc_ticks_ms();
        std::vector<uint8_t> payload(kPayload);
        int count = int((total + kPayload - 1) / kPayload);
        bool failed = false;
        for (int i = 0; i < count && !failed; ++i) {
            fill(payload, i);
            link->write(A2V(Block(payload.data(), kPayload), kPayload));
            failed = link->ready() < 0;
        }
        while (!failed && session->next < count && pc_ticks_ms() - start < kGiveUpMs) {
            failed = link->ready() < 0;
            delete link->wait(0);
        }
        double seconds = double(pc_ticks_ms() - start) / 1000.0;
        double line_bps = speed / 10.0;
        const LinkCounters& c = session->link().counters();
        state.SetIterationTime(seconds);
        state.counters["goodput"] = double(session->bytes) / (seconds * line_bps);
        state.counters["payload_Bps"] = double(session->bytes) / seconds;
        state.counters["line_Bps"] = line_bps;
        state.counters["messages"] = session->next;
        state.counters["missing"] = count - session->next;
        state.counters["duplicated"] = session->duplicated;
        state.counters["out_of_order"] = session->out_of_order;
        state.counters["corrupted"] = session->corrupted;
        state.counters["bad_frames"] = c.bad_crc;
        state.counters["enq_timeouts"] = c.enqs_in;
        state.counters["repeated_frames"] = c.duplicates + c.ahead;
        if (failed || session->next != count || session->duplicated || session->out_of_order ||
            session->corrupted)
            state.SkipWithError(failed ? "the link failed" : "delivery check failed");
        comm_stack.stop();
        pc_remove_poller(serve, &server);
        pc_remove_poller(advance, nullptr);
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
