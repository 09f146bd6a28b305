// Speed of the serial path: the driver and the emulated UART over a line that turns every
// byte straight round, unpaced (what the emulation costs a byte) and paced at 28,800 bit/s
// on the real clock (the pacing must come within 2% of 2,880 bytes a second).
#include "comms/pserial.h"
#include "platform/clock.h"
#include "platform/rmserial.h"
#include "platform/serial.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {
class TurnRound : public LineSide {
  public:
    bool send(uint8_t byte) override {
        m_bytes.push_back(byte);
        return true;
    }
    bool recv(uint8_t* byte) override {
        if (m_bytes.empty()) return false;
        *byte = m_bytes.front();
        m_bytes.pop_front();
        return true;
    }
    void set_control(bool, bool) override {}
    uint8_t status() override { return kLineCts | kLineDsr | kLineDcd; }

  private:
    std::deque<uint8_t> m_bytes;
};

struct Port {
    TurnRound line;
    cblock_pool* pool = cblock_pool_create();
    CLIST* q = qcreate(pool);
    explicit Port(bool paced, long speed) {
        pc_serial_reset();
        pc_serial_set_paced(paced);
        pc_com_attach(0, &line);
        ser_setpmint(kRmSerialDefaultVector);
        (void)ser_config(0, 0, 0, 0);
        ok = ser_init(0, nullptr, nullptr, speed, 10) == 0;
    }
    ~Port() {
        (void)ser_stop(0);
        pc_com_attach(0, nullptr);
        pc_serial_set_paced(false);
        qflush(q);
        qdestroy(q);
        cblock_pool_destroy(pool);
    }
    // Sends data and takes it back; returns the bytes that came back.
    size_t exchange(const std::string& data) {
        size_t sent = 0, back = 0;
        uint8_t buf[512];
        while (back < data.size()) {
            int room = ser_txroom(0);
            if (room > 0 && sent < data.size()) {
                size_t n = std::min<size_t>(size_t(room), data.size() - sent);
                int w = ser_write(0, reinterpret_cast<const uint8_t*>(data.data() + sent), int(n));
                if (w > 0) sent += size_t(w);
            }
            if (ser_drain(0, q) < 0) break;
            int got;
            while ((got = qread(q, buf, sizeof buf)) > 0) back += size_t(got);
        }
        return back;
    }
    bool ok = false;
};

void BM_UnpacedThroughTheDriver(benchmark::State& state) {
    pc_clock_system();
    Port port(false, 115200);
    if (!port.ok) {
        state.SkipWithError("port did not open");
        return;
    }
    std::string data(size_t(state.range(0)), '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31);
    for (auto _ : state) benchmark::DoNotOptimize(port.exchange(data));
    // Each byte goes out through the chip and comes back in through it.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnpacedThroughTheDriver)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void BM_PacedAt28800(benchmark::State& state) {
    pc_clock_system();
    const double want = 2880.0; // bytes a second at 28,800 bit/s, ten bits a byte
    for (auto _ : state) {
        Port port(true, 28800);
        if (!port.ok) {
            state.SkipWithError("port did not open");
            return;
        }
        std::string data(size_t(state.range(0)), 'p');
        auto t0 = std::chrono::steady_clock::now();
        size_t back = port.exchange(data);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double rate = double(back) / seconds;
        state.counters["bytes_per_second"] = rate;
        state.counters["off_by_percent"] = 100.0 * (rate - want) / want;
        if (std::fabs(rate - want) > 0.02 * want) {
            std::fprintf(stderr, "paced at %.1f bytes a second\n", rate);
            state.SkipWithError("pacing more than 2% off");
        }
    }
}
BENCHMARK(BM_PacedAt28800)->Arg(8640)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
