// Speed of the screen and of idling: a full-screen image through the banked driver and the
// emulated adapter, in frames a second, for each kind of card; and the processor time an idle
// client's main loop takes over 10 seconds, as a share of one core.
#include "platform/clock.h"
#include "platform/video.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/vesa.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <vector>

namespace {

const int32_t kWanted[] = {0x101, 0x103, -1};

void FullScreenPut(benchmark::State& state, const char* profile) {
    if (pc_video_install(*pc_video_profile(profile)) != 0) {
        state.SkipWithError("no card");
        return;
    }
    vesaState = VesaState{};
    if (fb_init(kWanted) != 0x101) {
        state.SkipWithError("no mode");
        return;
    }
    std::vector<uint8_t> block(6 + 640 * 480);
    Image* image = reinterpret_cast<Image*>(block.data());
    image->width = 640;
    image->height = 480;
    image->bits_per_pixel = 8;
    for (int i = 0; i < 640 * 480; ++i) image->pixels()[i] = uint8_t(i * 31);
    for (auto _ : state) {
        fb_putimage(0, 0, image, kRopCopy);
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The client's main loop with nothing to do: poll the layer (the API's poll reads the clock),
// update the mouse, and read the keyboard and the mouse endpoints' sources in turn.
void IdleMainLoop(benchmark::State& state) {
    pc_clock_system();
    if (mouse_init(Size(640, 480)) == 0) {
        state.SkipWithError("no mouse");
        return;
    }
    long turns = 0;
    double cpu_share = 0;
    for (auto _ : state) {
        double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double end = wall0 + double(state.range(0));
        bool keyboard = true;
        while (seconds(CLOCK_MONOTONIC) < end) {
            benchmark::DoNotOptimize(pc_time());
            mouse_poll();
            if (keyboard)
                benchmark::DoNotOptimize(get_key());
            else {
                mouse_poll();
                MouseEvent e;
                while (mouse_pending()) benchmark::DoNotOptimize(mouse_pop(&e));
            }
            keyboard = !keyboard;
            ++turns;
        }
        double wall = seconds(CLOCK_MONOTONIC) - wall0;
        double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        cpu_share = cpu / wall;
    }
    state.counters["cpu_percent_of_one_core"] = cpu_share * 100.0;
    state.counters["turns_per_second"] = double(turns) / double(state.range(0));
}

} // namespace

BENCHMARK_CAPTURE(FullScreenPut, standard, "standard");
BENCHMARK_CAPTURE(FullScreenPut, gran4k, "gran4k");
BENCHMARK_CAPTURE(FullScreenPut, gran1k, "gran1k");
BENCHMARK_CAPTURE(FullScreenPut, split, "split");
BENCHMARK_CAPTURE(FullScreenPut, wide, "wide");
BENCHMARK(IdleMainLoop)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
