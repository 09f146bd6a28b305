#include "html/StringBuffer.h"

#include "html/arena.h"
#include "ui/gfx_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int32_t kFirstCapacity = 16;

[[noreturn]] void buffer_out_of_memory(const char* line) {
    std::fputs(line, stderr);
    std::exit(1);
}
} // namespace

StringBuffer* new_StringBuffer() {
    auto* buffer = static_cast<StringBuffer*>(gfx_alloc(sizeof(StringBuffer)));
    char* text = buffer ? static_cast<char*>(gfx_alloc(kFirstCapacity)) : nullptr;
    if (!text) {
        if (arena_page_refused()) return nullptr;
        buffer_out_of_memory("Unable to allocate string buffer\n");
    }
    buffer->capacity = kFirstCapacity;
    buffer->length = 0;
    buffer->text = text;
    return buffer;
}

int StringBuffer::append(int32_t code) {
    if (length >= capacity - 1) {
        // Doubling, not a fixed step: in an arena every old text stays taken, so a fixed step
        // makes a long run cost the square of its length in memory and in copying.
        if (capacity > INT32_MAX / 2) return 0;
        int32_t grown = capacity * 2;
        char* bigger = static_cast<char*>(gfx_alloc(size_t(grown)));
        if (!bigger) {
            if (arena_page_refused()) return 0;
            buffer_out_of_memory("Failed to extend string buffer\n");
        }
        std::memcpy(bigger, text, size_t(length) + 1);
        gfx_free(text);
        text = bigger;
        capacity = grown;
    }
    text[length++] = char(code & 0xFF);
    text[length] = '\0';
    return 1;
}
