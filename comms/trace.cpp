/*
 * Formats trace lines and writes them, flushed one at a time, to the trace file, or to stderr
 * while traceFile is null.
 */
#include "comms/trace.h"
#include "base/log.h"

FILE* comms_trace_file() {
    return traceFile ? traceFile : stderr;
}

void comms_vtrace(const char* format, va_list args) {
    FILE* out = comms_trace_file();
    std::vfprintf(out, format, args);
    std::fputc('\n', out);
    std::fflush(out);
}

void comms_trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    comms_vtrace(format, args);
    va_end(args);
}
