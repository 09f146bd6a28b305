#include "base/log.h"

#include <cstring>

const char* const nullDevice = "/dev/null";

namespace {
const char* host_name(const char* name) {
    return !name || std::strcmp(name, "nul") == 0 ? nullDevice : name;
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
    logStream.open(host_name(name));
}

void setTraceStream(std::ostream* stream) {
    traceStream = stream;
}

int openTraceFile(const char* name) {
    if (traceFile && traceFile != stderr) std::fclose(traceFile);
    traceFile = std::fopen(host_name(name), "w");
    if (traceFile) return 0;
    traceFile = stderr;
    return -1;
}
