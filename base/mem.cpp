/*
 * Runs malloc and realloc through one retry loop: a failed attempt calls the installed handler
 * with the size, and a nonzero answer tries again. The test counters are consulted before each
 * attempt, so a simulated failure takes the same path as a real one.
 */
#include "base/mem.h"

#include <cstdlib>
#include <cstring>

namespace {
OutOfMemoryHandler g_handler = nullptr;
int g_failures = 0;
int g_skip = 0;

// Skips are used up before failures, and retries count as attempts: after mem_fail_next(2, 1) the
// first attempt goes through and the next two fail.
bool injected_failure() {
    if (g_failures == 0) return false;
    if (g_skip > 0) {
        --g_skip;
        return false;
    }
    --g_failures;
    return true;
}

template <typename Attempt> void* allocate(std::size_t size, Attempt attempt) {
    for (;;) {
        void* p = injected_failure() ? nullptr : attempt();
        if (p) return p;
        if (!g_handler || !g_handler(size)) return nullptr;
    }
}
} // namespace

OutOfMemoryHandler mem_set_handler(OutOfMemoryHandler handler) {
    OutOfMemoryHandler old = g_handler;
    g_handler = handler;
    return old;
}

OutOfMemoryHandler mem_handler() {
    return g_handler;
}

void* mem_alloc(std::size_t size) {
    if (size == 0) size = 1;
    return allocate(size, [size] { return std::malloc(size); });
}

void* mem_realloc(void* p, std::size_t size) {
    // realloc to size 0 may free p and return null, and a retry would then use the freed block.
    if (size == 0) size = 1;
    // On failure realloc leaves p alone, so the caller still owns it.
    return allocate(size, [p, size] { return std::realloc(p, size); });
}

void mem_free(void* p) {
    std::free(p);
}

char* mem_strdup(const char* text) {
    std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(mem_alloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void mem_fail_next(int count, int skip) {
    g_failures = count > 0 ? count : 0;
    g_skip = skip > 0 ? skip : 0;
}
