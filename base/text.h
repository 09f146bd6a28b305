// Fixed text fields: the records and packets on the line hold their texts in char arrays of a
// set width, and every part that fills one does it through here.
#pragma once
#include "base/String.h"

#include <cstddef>
#include <string>

// Copies text into a field of width bytes: at most width - 1 characters, the rest of the field
// zeroed, so the field always ends in a NUL and nothing stale follows it onto the line. Null
// text copies as "".
void copyText(char* out, size_t width, const char* text);
inline void copyText(char* out, size_t width, const String& text) {
    copyText(out, width, text.c_str());
}
inline void copyText(char* out, size_t width, const std::string& text) {
    copyText(out, width, text.c_str());
}
// The same into a field whose width is its array's size.
template <size_t N, class T> void copyText(char (&out)[N], const T& text) {
    copyText(out, N, text);
}
