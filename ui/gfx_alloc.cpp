#include "ui/gfx_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

GfxAllocHook g_allocate = nullptr;
GfxFreeHook g_release = nullptr;
int g_fail_count = 0;
int g_fail_skip = 0;

// Each block starts with a note of the free routine it must go back to (null: the heap), so
// a page's widget is never handed to the heap, nor a heap object to a page's arena, whatever
// pair is installed when it is released. Sixteen bytes keep the caller's part aligned.
constexpr size_t kHead = 16;
struct Origin {
    GfxFreeHook release; // the hook's free routine; null with from_hook: nothing to release
    bool from_hook;
};
static_assert(sizeof(Origin) <= kHead);

} // namespace

void gfx_set_alloc_hooks(GfxAllocHook allocate, GfxFreeHook release) {
    g_allocate = allocate;
    g_release = release;
}

void gfx_fail_next_allocs(int count, int skip) {
    g_fail_count = count;
    g_fail_skip = skip;
}

void* gfx_alloc(size_t size) {
    if (g_fail_count > 0) {
        if (g_fail_skip > 0) {
            --g_fail_skip;
        } else {
            --g_fail_count;
            return nullptr;
        }
    }
    if (size > SIZE_MAX - kHead) return nullptr;
    uint8_t* block;
    Origin origin{nullptr, false};
    if (g_allocate) {
        block = static_cast<uint8_t*>(g_allocate(size + kHead));
        if (!block) return nullptr;
        std::memset(block, 0, size + kHead);
        origin = {g_release, true};
    } else {
        block = static_cast<uint8_t*>(std::calloc(1, size + kHead));
        if (!block) return nullptr;
    }
    std::memcpy(block, &origin, sizeof origin);
    return block + kHead;
}

void gfx_free(void* p) {
    if (!p) return;
    uint8_t* block = static_cast<uint8_t*>(p) - kHead;
    Origin origin;
    std::memcpy(&origin, block, sizeof origin);
    if (!origin.from_hook)
        std::free(block);
    else if (origin.release)
        origin.release(block);
}
