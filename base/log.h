// The three diagnostic outputs every layer writes to. They exist once for the whole run and
// start on the null device, so nothing reaches a file until a traced log-on switches them.
//   logStream   the program's log
//   traceFile   the low communication layers' trace lines
//   traceStream the message trace; null means no message trace at all
#pragma once
#include <cstdio>
#include <fstream>
#include <ostream>

extern std::ofstream logStream;
extern FILE* traceFile;
extern std::ostream* traceStream;

// The host's null device; the name "nul" given to the functions below means it.
extern const char* const nullDevice;

// Closes logStream if open and opens it for output (truncating) on name.
void openLog(const char* name);
void setTraceStream(std::ostream* stream);
// Closes traceFile unless it is the standard error stream and reopens it on name with mode
// "w"; when that fails traceFile becomes the standard error stream and the result is -1.
[[nodiscard]] int openTraceFile(const char* name);
