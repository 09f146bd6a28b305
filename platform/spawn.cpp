#include "platform/spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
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
        return PC_SPAWN_NOT_FOUND;
    case E2BIG:
        return PC_SPAWN_TOO_BIG;
    case ENOMEM:
        return PC_SPAWN_NO_MEMORY;
    case EINVAL:
    case ENOEXEC:
    case EACCES:
        return PC_SPAWN_INVALID;
    default:
        return PC_SPAWN_OTHER;
    }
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
    *reason = PC_SPAWN_RAN;
    if (!args || !args[0] || !args[0][0]) {
        *reason = PC_SPAWN_INVALID;
        return -1;
    }
    // A name without a directory is the game's own program, never one found on the path.
    std::string program = hostPath(args[0]);
    if (program[0] != '/') program = "./" + program;
    std::vector<char*> argv;
    for (const char* const* a = args; *a; ++a) argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        *reason = reasonOf(error);
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *reason = PC_SPAWN_OTHER;
            return -1;
        }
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
