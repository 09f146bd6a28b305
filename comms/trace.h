// The low layers' trace output. Every line of the queues, the driver and the modules goes
// through here to the program's trace file.
#pragma once
#include <cstdarg>
#include <cstdio>

// Writes one formatted trace line (the newline is added here) and flushes it.
void comms_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void comms_vtrace(const char* format, va_list args);
// The file the lines go to: traceFile.
FILE* comms_trace_file();
