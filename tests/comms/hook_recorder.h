// Replaces the low layers' fatal-error hook with one that records the message and returns,
// so a test can see what would have ended the program.
#pragma once
#include "comms/clist.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string>& recorded_errors() {
    static std::vector<std::string> errors;
    return errors;
}

inline void record_error(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    recorded_errors().push_back(text);
}

struct HookRecorder {
    HookRecorder() {
        recorded_errors().clear();
        clist_set_error_hook(record_error);
    }
    ~HookRecorder() { clist_hooks_default(); }
    const std::vector<std::string>& errors() const { return recorded_errors(); }
};
