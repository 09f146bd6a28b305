// The toolkit allocator: every toolkit object and image block comes from gfx_alloc and goes
// back through gfx_free. Normally that is the zero-filled heap; while the page viewer works on
// a page it installs a hook pair that carves everything from the page's arena.
#pragma once
#include <cstddef>

using GfxAllocHook = void* (*)(size_t size);
using GfxFreeHook = void (*)(void* block);

// Installs the pair; two nulls remove it.
void gfx_set_alloc_hooks(GfxAllocHook allocate, GfxFreeHook release);
// A zero-filled block of size bytes, from the allocate hook when one is installed, else the
// heap; null when the memory is exhausted.
void* gfx_alloc(size_t size);
// Releases a block through whatever it came from: the hook installed when it was allocated
// (even if that pair has been removed since) or the heap. Null is ignored.
void gfx_free(void* block);

// Test hook: after skip allocations succeed, the next count fail as if memory were exhausted.
void gfx_fail_next_allocs(int count, int skip = 0);

// Class-level allocation through the toolkit allocator. A failed allocation makes the new
// expression yield null without running the constructor.
#define VK_GFX_ALLOCATED                                                                           \
    static void* operator new(size_t size) noexcept {                                              \
        return gfx_alloc(size);                                                                    \
    }                                                                                              \
    static void operator delete(void* block) noexcept {                                            \
        gfx_free(block);                                                                           \
    }
