#include "platform/poll.h"

namespace {
struct PollerSlot {
    PcPoller poller;
    void* context;
};
constexpr int kMaxPollers = 16;
PollerSlot g_pollers[kMaxPollers];
int g_count = 0;
bool g_inside = false; // a poller that reads the clock must not recurse
bool g_busy = false;
bool g_last_idle = false;
} // namespace

void pc_poll() {
    if (g_inside) return;
    g_inside = true;
    g_busy = false;
    for (int i = 0; i < g_count; ++i) g_pollers[i].poller(g_pollers[i].context);
    g_last_idle = !g_busy;
    g_inside = false;
}

int pc_add_poller(PcPoller poller, void* context) {
    for (int i = 0; i < g_count; ++i)
        if (g_pollers[i].poller == poller && g_pollers[i].context == context) return 0;
    if (g_count == kMaxPollers) return -1;
    g_pollers[g_count++] = {poller, context};
    return 0;
}

void pc_remove_poller(PcPoller poller, void* context) {
    for (int i = 0; i < g_count; ++i) {
        if (g_pollers[i].poller == poller && g_pollers[i].context == context) {
            for (int j = i + 1; j < g_count; ++j) g_pollers[j - 1] = g_pollers[j];
            --g_count;
            return;
        }
    }
}

void pc_poll_busy() {
    g_busy = true;
}
bool pc_idle_pass() {
    return g_last_idle;
}
