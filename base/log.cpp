#include "base/log.h"

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

const char* const nullDevice = "/dev/null";

namespace {
const char* host_name(const char* name) {
    return !name || std::strcmp(name, "nul") == 0 ? nullDevice : name;
}

// An output file for writing, truncated: never reached through a symbolic link, never a
// device or pipe, and readable by its owner alone (the log shows the player's traffic).
// The descriptor, or -1.
int open_private(const char* name) {
    if (std::strcmp(name, nullDevice) == 0) return ::open(name, O_WRONLY | O_CLOEXEC);
    // Non-blocking, so that a pipe in the file's place cannot hold the program up.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            std::fprintf(stderr, "%s: a symbolic link, not followed: nothing written to it\n",
                         name);
        return -1;
    }
    PcFileStatus st;
    if (pc_fstat(fd, &st) != 0 || !st.regular) {
        std::fprintf(stderr, "%s: not a regular file: nothing written to it\n", name);
        ::close(fd);
        return -1;
    }
    if (pc_fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

FILE* open_null_trace() {
    FILE* f = std::fopen(nullDevice, "w");
    return f ? f : stderr;
}
} // namespace

// Built ahead of ordinary static objects, so that a constructor elsewhere that logs before
// main still finds the outputs open.
__attribute__((init_priority(200))) std::ofstream logStream(nullDevice);
FILE* traceFile = nullptr;
namespace {
struct TraceFileOpener {
    TraceFileOpener() {
        if (!traceFile) traceFile = open_null_trace();
    }
};
__attribute__((init_priority(200))) TraceFileOpener traceFileOpener;
} // namespace
std::ostream* traceStream = nullptr;

void openLog(const char* name) {
    if (logStream.is_open()) logStream.close();
    logStream.clear();
    int fd = open_private(host_name(name));
    if (fd < 0) return;
    // The stream opens the file just checked through its descriptor, not the name again,
    // which could have been changed in between.
    logStream.open("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
}

void setTraceStream(std::ostream* stream) {
    traceStream = stream;
}

int openTraceFile(const char* name) {
    if (traceFile && traceFile != stderr) std::fclose(traceFile);
    int fd = open_private(host_name(name));
    traceFile = fd < 0 ? nullptr : fdopen(fd, "w");
    if (traceFile) return 0;
    if (fd >= 0) ::close(fd);
    traceFile = stderr;
    return -1;
}
