// StringBuffer: the browser's growable text, always NUL-terminated. The record and its text
// come from the toolkit allocator, so while a page is built they live in the page's arena and
// go with it; buffers are never released one by one.
#pragma once
#include <cstdint>

struct StringBuffer {
    int32_t capacity; // bytes of text, the NUL included
    int32_t length;   // characters stored
    char* text;

    // Stores the low 8 bits of code. 1, or 0 when the page has outgrown its memory bound (the
    // text is then left as it was). True exhaustion of the process ends the program.
    [[nodiscard]] int append(int32_t code);
};

// A new empty buffer of capacity 16; null only when the page has outgrown its memory bound.
StringBuffer* new_StringBuffer();
