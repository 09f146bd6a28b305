#include "base/log.h"

#include <cstring>

const char* const nullDevice = "/dev/null";

namespace {
const char* host_name(const char* name) {
    return std::strcmp(name, "nul") == 0 ? nullDevice : name;
}

FILE* open_null_trace() {
    FILE* f = std::fopen(nullDevice, "w");
    return f ? f : stderr;
}
} // namespace

std::ofstream logStream(nullDevice);
FILE* traceFile = open_null_trace();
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
