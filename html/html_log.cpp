/*
 * Formats on the stack, then writes to logStream; std::endl flushes, so a line logged just before
 * exit is kept.
 */
#include "html/html_log.h"

#include "base/log.h"

#include <cstdarg>
#include <cstdio>

void html_log(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logStream << line << std::endl;
}
