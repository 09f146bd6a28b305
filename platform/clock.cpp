#include "platform/clock.h"
#include "platform/poll.h"

#include <chrono>

namespace {
bool g_manual = false;
uint64_t g_manual_ms = 0; // milliseconds since the epoch while manual
bool g_ms_read = false;
} // namespace

std::time_t pc_time() {
    pc_poll();
    if (g_manual) return std::time_t(g_manual_ms / 1000u);
    return std::time(nullptr);
}

uint64_t pc_ticks_ms() {
    pc_poll();
    g_ms_read = true;
    if (g_manual) return g_manual_ms;
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t pc_ticks_ns() {
    pc_poll();
    if (g_manual) return g_manual_ms * 1'000'000u;
    using namespace std::chrono;
    return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

bool pc_clock_read_ms() {
    const bool read = g_ms_read;
    g_ms_read = false;
    return read;
}

// A test clock that is set or moved is news to the program: its timers may be due.
void pc_clock_manual(std::time_t now) {
    g_manual = true;
    g_manual_ms = uint64_t(now) * 1000u;
    pc_poll_busy();
}

void pc_clock_advance_ms(uint64_t ms) {
    if (!g_manual || ms == 0) return;
    g_manual_ms += ms;
    pc_poll_busy();
}

void pc_clock_system() {
    g_manual = false;
}
bool pc_clock_is_manual() {
    return g_manual;
}
