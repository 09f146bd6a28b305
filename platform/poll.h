// The layer's poll: every port access and clock read of the main flow calls pc_poll(), which
// lets the emulated devices move time along (deliver interrupts, pass bytes over the line,
// pump window events). Devices register a poller; the poll never re-enters itself.
//
// The layer's wait: when the program has nothing to do, pc_wait() blocks until something can
// have work for it. Each device that can wake the program registers a waiter, which says what
// it waits on (a host descriptor, a time its own timers fall due) or that it has work now; the
// wait is one poll(2) over all of them. Devices that do not say are not waited for.
#pragma once
#include <cstdint>

using PcPoller = void (*)(void* context);

void pc_poll();
int pc_add_poller(PcPoller poller, void* context); // 0, or -1 when the table is full
void pc_remove_poller(PcPoller poller, void* context);

// Idle accounting: a poller that found work (bytes moved, an event came) calls pc_poll_busy().
void pc_poll_busy();
// Polls that found work and wakes from the wait, since start: when this has not moved, the
// program has had nothing new from below to work on.
long pc_activity();
// The program's own work, which nothing below sees: its message pump calls pc_program_work()
// for each message a process served (a mouse move that the driver reported is not work of its
// own), so that an ask does not wait while the program still hands messages on.
void pc_program_work();
long pc_program_works(); // since start

// ---- the wait ----------------------------------------------------------------------------------
constexpr int kPcWaitFds = 16;
struct PcWaitSet {
    struct Fd {
        int fd;
        short events; // POLLIN, POLLOUT as poll(2) takes them
    };
    Fd fds[kPcWaitFds];
    int fd_count = 0;
    bool now = false;         // something is due already: do not block
    uint64_t due_ns = 0;      // the earliest time given, on the layer's clock (0: none)
    uint64_t real_due_ns = 0; // the earliest real time given, monotonic (0: none)
};
void pc_wait_fd(PcWaitSet& set, int fd, short events);
void pc_wait_due(PcWaitSet& set, uint64_t pc_ns);      // on pc_ticks_ns's clock (test clock too)
void pc_wait_real(PcWaitSet& set, uint64_t steady_ns); // real time whatever the clock says
void pc_wait_now(PcWaitSet& set);
uint64_t pc_real_ns(); // monotonic nanoseconds of the host, never the test clock

using PcWaiter = void (*)(void* context, PcWaitSet& set);
int pc_add_waiter(PcWaiter waiter, void* context); // 0, or -1 when the table is full
void pc_remove_waiter(PcWaiter waiter, void* context);

// One poll(2) on the set's descriptors: returns once one is ready, a signal came, or the
// monotonic real time wake_ns (0: none) has come. Its own times are left to the caller.
void pc_block(const PcWaitSet& set, uint64_t wake_ns);

// Blocks until a waiter's descriptor is ready or its time is due, or the clock's next second
// (which the program's own timers count in) comes. Returns 1 when it blocked and woke, 0 when
// it did not block: something was due already, or nothing at all could end the wait.
int pc_wait();
// For tests: the clock's own steps (its next second, the short step of a millisecond reader,
// the test clock's) give way to one limit, so that a wait lasts until a device ends it or the
// limit passes. 0 restores them.
void pc_wait_set_limit(uint64_t limit_ns);
// Wakes so far: devices that throttle their own work (the window's events) catch up after one.
long pc_wakes();
// The longest a wait may last: the time of a step the program's own timers take. A millisecond
// reader (a dial's deadline) is within this of its deadline; a seconds reader is exact.
constexpr uint64_t kPcTickWaitNs = 20'000'000;
