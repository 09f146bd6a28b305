#include "platform/spawn.h"

#include "platform/poll.h"
#include "platform/serial.h"
#include "platform/window.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Waits for the program's end while the window stays the program's: it blocks on the child's
// end and the window's events together. 0 with its status, or -1 (also when the display went
// away first: the program is ending, and does not wait for the game).
int wait_servicing_window(pid_t pid, int* status) {
    const int child = int(::syscall(SYS_pidfd_open, pid, 0));
    int result = 0;
    for (;;) {
        PcWaitSet set;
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
