// Goodput of the whole stack: messages from the client through the link, the paced emulated
// line, the modem and terminal server, to the test service. Time is the test clock's, so the
// figure is what the line would carry, not how fast this machine runs. Reported counters:
// goodput (payload bytes delivered over what the line could carry in that time) and the
// number of payload bytes that arrived out of order or twice (must be 0).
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

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPayload = 480;

// Sums the payloads of A2V messages, checking that they come once each, in order.
class CountingSession : public ServiceSession {
  public:
    using ServiceSession::ServiceSession;
    long bytes = 0;
    int next = 0;
    int misordered = 0;

  protected:
    void handleOther(Message& message) override {
        auto* m = message_cast<A2V>(&message);
        if (!m || m->packet.length() < 4) return;
        const uint8_t* d = m->packet.data();
        int number = (d[0] << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
        if (number != next) ++misordered;
        next = number + 1;
        bytes += m->packet.length();
    }
};

void advance(void*) {
    pc_clock_advance_ms(1);
}
void serve(void* server) {
    (void)static_cast<ServiceServer*>(server)->poll();
}

void run(benchmark::State& state, int32_t speed, long total, double ber) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    traceFile = std::getenv("VK_BENCH_TRACE") ? stderr : quiet;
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
        int count = int(total / kPayload);
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < kPayload; ++j) payload[size_t(j)] = uint8_t(i * 7 + j * 13);
            payload[0] = uint8_t(i >> 24);
            payload[1] = uint8_t(i >> 16);
            payload[2] = uint8_t(i >> 8);
            payload[3] = uint8_t(i);
            link->write(A2V(Block(payload.data(), kPayload), kPayload));
            (void)link->ready();
        }
        while (session->bytes < long(count) * kPayload && link->ready() >= 0) {
            Message* m = link->wait(0);
            delete m;
        }
        double seconds = double(pc_ticks_ms() - start) / 1000.0;
        double capacity = seconds * speed / 10.0;
        state.SetIterationTime(seconds);
        state.counters["goodput"] = double(session->bytes) / capacity;
        state.counters["delivered"] = double(session->bytes);
        state.counters["misordered"] = session->misordered;
        state.counters["line_seconds"] = seconds;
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
