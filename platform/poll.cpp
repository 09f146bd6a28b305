#include "platform/poll.h"
#include "platform/clock.h"

#include <poll.h>
#include <time.h>

// The poll, divided as: the pollers; the waiters and the wait.

namespace {
template <typename Fn> struct Slot {
    Fn fn;
    void* context;
};
template <typename Fn> struct Table {
    static constexpr int kMax = 16;
    Slot<Fn> slots[kMax];
    int count = 0;
    int add(Fn fn, void* context) {
        for (int i = 0; i < count; ++i)
            if (slots[i].fn == fn && slots[i].context == context) return 0;
        if (count == kMax) return -1;
        slots[count++] = {fn, context};
        return 0;
    }
    void remove(Fn fn, void* context) {
        for (int i = 0; i < count; ++i) {
            if (slots[i].fn == fn && slots[i].context == context) {
                for (int j = i + 1; j < count; ++j) slots[j - 1] = slots[j];
                --count;
                return;
            }
        }
    }
};
Table<PcPoller> g_pollers;
Table<PcWaiter> g_waiters;
bool g_inside = false; // a poller that reads the clock must not recurse
long g_wakes = 0;
long g_activity = 0;
long g_program_works = 0;
uint64_t g_test_limit_ns = 0;

uint64_t earliest(uint64_t a, uint64_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    return a < b ? a : b;
}
} // namespace

void pc_poll() {
    if (g_inside) return;
    g_inside = true;
    for (int i = 0; i < g_pollers.count; ++i) g_pollers.slots[i].fn(g_pollers.slots[i].context);
    g_inside = false;
}

int pc_add_poller(PcPoller poller, void* context) {
    return g_pollers.add(poller, context);
}
void pc_remove_poller(PcPoller poller, void* context) {
    g_pollers.remove(poller, context);
}

void pc_poll_busy() {
    ++g_activity;
}
long pc_activity() {
    return g_activity;
}
void pc_program_work() {
    ++g_program_works;
}
long pc_program_works() {
    return g_program_works;
}

// ---- the wait ----------------------------------------------------------------------------------

void pc_wait_fd(PcWaitSet& set, int fd, short events) {
    if (fd < 0) return;
    for (int i = 0; i < set.fd_count; ++i)
        if (set.fds[i].fd == fd) {
            set.fds[i].events = short(set.fds[i].events | events);
            return;
        }
    // More descriptors than the table holds: nothing is left unwatched, the wait just ends.
    if (set.fd_count == kPcWaitFds) {
        set.now = true;
        return;
    }
    set.fds[set.fd_count++] = {fd, events};
}
void pc_wait_due(PcWaitSet& set, uint64_t pc_ns) {
    set.due_ns = earliest(set.due_ns, pc_ns ? pc_ns : 1);
}
void pc_wait_real(PcWaitSet& set, uint64_t steady_ns) {
    set.real_due_ns = earliest(set.real_due_ns, steady_ns ? steady_ns : 1);
}
void pc_wait_now(PcWaitSet& set) {
    set.now = true;
}

uint64_t pc_real_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1'000'000'000u + uint64_t(t.tv_nsec);
}

int pc_add_waiter(PcWaiter waiter, void* context) {
    return g_waiters.add(waiter, context);
}
void pc_remove_waiter(PcWaiter waiter, void* context) {
    g_waiters.remove(waiter, context);
}

void pc_wait_set_limit(uint64_t limit_ns) {
    g_test_limit_ns = limit_ns;
}

long pc_wakes() {
    return g_wakes;
}

void pc_block(const PcWaitSet& set, uint64_t wake_ns) {
    timespec limit{};
    if (wake_ns) {
        const uint64_t now = pc_real_ns();
        const uint64_t left = wake_ns > now ? wake_ns - now : 0;
        limit.tv_sec = time_t(left / 1'000'000'000u);
        limit.tv_nsec = long(left % 1'000'000'000u);
    }
    pollfd fds[kPcWaitFds];
    for (int i = 0; i < set.fd_count; ++i) fds[i] = {set.fds[i].fd, set.fds[i].events, 0};
    // Woken by a descriptor, the time or a signal (Ctrl-C): the caller looks again either way.
    (void)::ppoll(fds, nfds_t(set.fd_count), wake_ns ? &limit : nullptr, nullptr);
}

int pc_wait() {
    PcWaitSet set;
    for (int i = 0; i < g_waiters.count; ++i)
        g_waiters.slots[i].fn(g_waiters.slots[i].context, set);
    if (set.now) return 0;
    const uint64_t real_now = pc_real_ns();
    uint64_t wake = set.real_due_ns; // real monotonic time
    if (set.due_ns) {
        const uint64_t pc_now = pc_ticks_ns();
        if (set.due_ns <= pc_now) return 0;
        // On the test clock a time to come is reached only when a test moves the clock.
        if (!pc_clock_is_manual()) wake = earliest(wake, real_now + (set.due_ns - pc_now));
    }
    if (g_test_limit_ns) {
        wake = earliest(wake, real_now + g_test_limit_ns);
    } else if (!pc_clock_is_manual()) {
        // The program's own timers count whole seconds of the clock (alarms, the clocks the
        // screens show, the stack's time-outs): the next second may bring one due.
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const uint64_t to_second = 1'000'000'000u - uint64_t(wall.tv_nsec);
        wake = earliest(wake, real_now + to_second);
        if (pc_clock_read_ms()) wake = earliest(wake, real_now + kPcTickWaitNs);
    } else {
        // The test clock moves when a test moves it, which nothing here sees: the wait ends
        // soon whatever comes, and without a descriptor or a real time it does not begin.
        if (set.fd_count == 0 && wake == 0) return 0;
        wake = earliest(wake, real_now + kPcTickWaitNs);
    }
    if (wake == 0 && set.fd_count == 0) return 0; // nothing could ever end it
    if (wake && wake <= real_now) return 0;
    pc_block(set, wake);
    ++g_wakes;
    ++g_activity;
    return 1;
}
