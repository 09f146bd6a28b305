#include "platform/spawn.h"

#include "platform/poll.h"
#include "platform/serial.h"
#include "platform/window.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
int g_drive = 3;

std::string hostPath(const char* path) {
    std::string p = path ? path : "";
    if (p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        p.erase(0, 2);
    }
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    return p;
}

PcSpawnReason reasonOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kSpawnNotFound;
    case E2BIG:
        return kSpawnTooBig;
    case ENOMEM:
        return kSpawnNoMemory;
    case EINVAL:
    case ENOEXEC:
    case EACCES:
        return kSpawnInvalid;
    default:
        return kSpawnOther;
    }
}

// Where the kernel has no descriptor for a child's end, it is looked for this often.
constexpr uint64_t kNoPidfdLookNs = 10'000'000;

// What a stop signal leaves for the wait: whether a program is being run, the last stop signal
// and how many have come (kept: one that came while the program was starting is passed on once
// it has a process), and a pipe whose byte wakes the wait for the program's end. The wait alone
// passes them on, so that the program gets each stop once.
std::atomic<bool> g_running{false};
std::atomic<int> g_stop{0};
std::atomic<unsigned> g_stops{0};
int g_stop_wake[2] = {-1, -1}; // made at the first run, kept for the program's life

// The pipe the stop's byte wakes the wait on; -1 when none can be made (a stop is then passed on
// when the wait next wakes, as the signal's handling on the waiting thread wakes it).
int stop_wake_fd() {
    if (g_stop_wake[0] < 0 && ::pipe2(g_stop_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_stop_wake[0] = g_stop_wake[1] = -1;
    }
    return g_stop_wake[0];
}

void drain_stop_wake() {
    char bytes[64];
    while (g_stop_wake[0] >= 0 && ::read(g_stop_wake[0], bytes, sizeof bytes) > 0) {
    }
}

// Waits for the program's end while the window stays the program's: it blocks on the child's
// end, the window's events and a stop signal together. A stop is passed on to the program,
// which is killed when it has not ended kStopGraceSeconds later. 0 with its status, or -1
// (also when the display went away first: the program is ending, and does not wait for the
// game).
int wait_servicing_window(pid_t pid, int* status) {
    const int child = int(::syscall(SYS_pidfd_open, pid, 0));
    const int stop_wake = stop_wake_fd();
    unsigned passed = 0;     // stops passed on
    uint64_t kill_at_ns = 0; // when a program that has not ended after the first is killed
    bool killed = false;
    int result = 0;
    for (;;) {
        PcWaitSet set;
        drain_stop_wake();
        if (const unsigned stops = g_stops.load(); stops != passed) {
            (void)::kill(pid, g_stop.load());
            if (passed == 0)
                kill_at_ns = pc_real_ns() + uint64_t(kStopGraceSeconds) * 1'000'000'000u;
            passed = stops;
        }
        if (passed != 0 && !killed && pc_real_ns() >= kill_at_ns) {
            std::fprintf(stderr,
                         "platform: the game has not ended %d seconds after the stop; "
                         "killing it\n",
                         kStopGraceSeconds);
            std::fflush(stderr);
            (void)::kill(pid, SIGKILL);
            killed = true;
        }
        pc_window_game_turn(set);
        const pid_t got = waitpid(pid, status, WNOHANG);
        if (got == pid) break;
        if ((got < 0 && errno != EINTR) || pc_window_lost()) {
            result = -1;
            break;
        }
        if (set.now) continue;
        if (child >= 0)
            pc_wait_fd(set, child, POLLIN);
        else
            pc_wait_real(set, pc_real_ns() + kNoPidfdLookNs);
        if (stop_wake >= 0) pc_wait_fd(set, stop_wake, POLLIN);
        if (passed != 0 && !killed) pc_wait_real(set, kill_at_ns);
        pc_block(set, set.real_due_ns);
    }
    if (child >= 0) ::close(child);
    return result;
}
} // namespace

int pc_getdrive() {
    return g_drive;
}

int pc_setdrive(int drive) {
    if (drive < 1 || drive > 26) return -1;
    g_drive = drive;
    return 0;
}

char* pc_getcwd_alloc() {
    return getcwd(nullptr, 0);
}

int pc_chdir(const char* path) {
    std::string p = hostPath(path);
    if (p.empty()) return -1;
    return chdir(p.c_str()) == 0 ? 0 : -1;
}

int pc_spawn_wait(const char* const* args, PcSpawnReason* reason) {
    PcSpawnReason scratch;
    if (!reason) reason = &scratch;
    *reason = kSpawnRan;
    if (!args || !args[0] || !args[0][0]) {
        *reason = kSpawnInvalid;
        return -1;
    }
    // A name without a directory is the game's own program, never one found on the path.
    std::string program = hostPath(args[0]);
    if (program[0] != '/') program = "./" + program;
    std::vector<char*> argv;
    for (const char* const* a = args; *a; ++a) argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);
    // A call the client's driver has let go is the program's: on descriptor 3, named by
    // VK_PC_LINE, as a game on the PC would open the port and find the call up.
    std::vector<std::string> own_env;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VK_PC_LINE=", 11) != 0) env.push_back(*e);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int com = 0;
    int line_fd = pc_com_lent_line(&com);
    if (line_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, line_fd, kLentLineFd);
        own_env.push_back("VK_PC_LINE=COM" + std::to_string(com + 1));
        env.push_back(own_env.back().data());
    }
    env.push_back(nullptr);
    // The screen as the client left it is shown before the program starts.
    pc_window_game_begin();
    (void)stop_wake_fd(); // made before a stop can come for this program
    g_running.store(true);
    pid_t pid = 0;
    // Without its display the client is ending: it starts no game it would not wait for.
    int error = pc_window_lost() ? -1
                                 : posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                               argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error == 0 && wait_servicing_window(pid, &status) != 0) {
        error = -1;
        // A game left running keeps the call: the client writes nothing more into it.
        if (line_fd >= 0) pc_com_let_go(com);
    }
    g_running.store(false);
    pc_window_game_end();
    if (error != 0) {
        if (pc_window_lost())
            *reason = kSpawnDisplayLost;
        else
            *reason = error < 0 ? kSpawnOther : reasonOf(error);
        return -1;
    }
    if (WIFEXITED(status)) {
        // The launcher's own code for an exec that failed after the fork.
        if (WEXITSTATUS(status) == 127 && access(program.c_str(), X_OK) != 0) {
            *reason = reasonOf(errno);
            return -1;
        }
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

int pc_spawn_pass_stop(int signal) {
    g_stop.store(signal);
    g_stops.fetch_add(1);
    if (!g_running.load()) return 0;
    if (g_stop_wake[1] >= 0) {
        const char byte = 1;
        (void)!::write(g_stop_wake[1], &byte, 1);
    }
    return 1;
}
