// The page arena, in three parts: the process-wide state and the viewer brackets; carving
// blocks; pages and the dropping of the oldest.
#include "html/arena.h"
#include "html/draw.h"

#include "html/Html.h"
#include "html/chunks.h"
#include "html/html_log.h"
#include "html/renderer.h"
#include "ui/gfx_alloc.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

Html* current_viewer = nullptr;
Page* current_page = nullptr;
int32_t arena_nesting = 0;

namespace {

// Heap blocks handed out while no page is current: only these may go back to the heap.
std::unordered_set<void*>& heap_blocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}
int g_fail_blocks = 0;

// Ordinary blocks of freed pages wait here for the next page: handing megabytes back to the
// system and faulting them in again costs more than the page's whole layout.
constexpr int kPooledBlocks = 2048;
ArenaBlock* g_pool = nullptr;
int g_pooled = 0;

void* block_memory(size_t bytes) {
    if (g_fail_blocks > 0) {
        --g_fail_blocks;
        return nullptr;
    }
    if (bytes == sizeof(ArenaBlock) + kArenaBlockData && g_pool) {
        ArenaBlock* b = g_pool;
        g_pool = b->next;
        --g_pooled;
        std::memset(b, 0, bytes);
        return b;
    }
    return std::calloc(1, bytes);
}

void release_block(ArenaBlock* b) {
    if (b->limit == kArenaBlockData && b->used <= kArenaBlockData && g_pooled < kPooledBlocks) {
        b->next = g_pool;
        g_pool = b;
        ++g_pooled;
        return;
    }
    std::free(b);
}

// Memory for a block; when the heap is exhausted, older pages go first.
ArenaBlock* take_block(size_t data, const char* exhausted) {
    for (;;) {
        void* memory = block_memory(sizeof(ArenaBlock) + data);
        if (memory) return static_cast<ArenaBlock*>(memory);
        Html* v = current_viewer;
        if (!v || v->top < 0 || v->history[0] == current_page || !drop_oldest_page()) break;
    }
    html_log("%s", exhausted);
    std::exit(1);
}

// A new ordinary block at the head of the current page's list.
ArenaBlock* new_block() {
    ArenaBlock* fresh = take_block(kArenaBlockData, "Out of memory (1)");
    fresh->limit = kArenaBlockData;
    fresh->next = current_page->blocks;
    current_page->blocks = fresh;
    return fresh;
}

uint8_t* data_of(ArenaBlock* block) {
    return reinterpret_cast<uint8_t*>(block + 1);
}

} // namespace

static_assert(sizeof(ArenaBlock) % kArenaGranule == 0, "block data must stay aligned");

Page* arena_enter(Html* viewer) {
    if (arena_nesting == 0) gfx_set_alloc_hooks(arena_alloc, arena_free);
    current_viewer = viewer;
    current_page = viewer && viewer->top >= 0 ? viewer->history[viewer->top] : nullptr;
    ++arena_nesting;
    return current_page;
}

void arena_leave(Html*) {
    if (arena_nesting > 0 && --arena_nesting == 0) gfx_set_alloc_hooks(nullptr, nullptr);
}

bool arena_page_refused() {
    return current_page && current_page->refused;
}

void arena_refuse_page(const char* why) {
    if (!current_page || current_page->refused) return;
    current_page->refused = 1;
    html_log("page refused: %s", why);
}

void* arena_alloc(size_t size) {
    if (!current_page) {
        void* block = std::calloc(1, size ? size : 1);
        if (block) heap_blocks().insert(block);
        return block;
    }
    Page* page = current_page;
    if (page->refused) return nullptr;
    if (size > size_t(kMaxPageArena) || page->taken + int64_t(size) > kMaxPageArena) {
        arena_refuse_page("more memory than a page may take");
        return nullptr;
    }
    int32_t need = int32_t((size + kArenaGranule - 1) & ~size_t(kArenaGranule - 1));
    if (!page->blocks) new_block();
    ArenaBlock* head = current_page->blocks;
    if (head->limit - head->used < need) {
        if (need > kArenaLargeRequest) {
            ArenaBlock* own = take_block(size_t(need), "Out of memory (2)");
            own->used = own->limit = need;
            // Behind the head, which goes on being filled.
            own->next = current_page->blocks->next;
            current_page->blocks->next = own;
            current_page->taken += need;
            return data_of(own);
        }
        head = new_block();
    }
    uint8_t* carved = data_of(head) + head->used;
    head->used += need;
    current_page->taken += need;
    return carved;
}

void arena_free(void* block) {
    if (!block || current_page) return; // the memory goes with its page
    auto& heap = heap_blocks();
    auto found = heap.find(block);
    // Anything else is a page's memory (or was never ours): releasing it would corrupt.
    if (found == heap.end()) {
        html_log("arena_free: block outside the heap");
        return;
    }
    heap.erase(found);
    std::free(block);
}

bool arena_owns(const Page* page, const void* pointer) {
    if (!page || !pointer) return false;
    auto p = reinterpret_cast<uintptr_t>(pointer);
    for (ArenaBlock* b = page->blocks; b; b = b->next) {
        auto start = reinterpret_cast<uintptr_t>(b + 1);
        if (p >= start && p < start + uintptr_t(b->limit)) return true;
    }
    return false;
}

void arena_fail_next_blocks(int count) {
    g_fail_blocks = count;
}

Page* page_new(const char* address) {
    size_t length = std::strlen(address);
    auto* page = static_cast<Page*>(std::calloc(1, sizeof(Page) + length + 1 + 2));
    if (!page) return nullptr;
    page->address = reinterpret_cast<char*>(page + 1);
    std::memcpy(page->address, address, length + 1);
    page->next_stripe = &page->first_stripe;
    return page;
}

void page_free(Page* page) {
    if (!page) return;
    // Nothing may go on pointing into the freed blocks.
    if (arena_owns(page, html_focus_field)) html_focus_field = nullptr;
    if (arena_owns(page, html_focus_textbox)) html_focus_textbox = nullptr;
    ArenaBlock* b = page->blocks;
    while (b) {
        ArenaBlock* next = b->next;
        release_block(b);
        b = next;
    }
    if (current_page == page) current_page = nullptr;
    html_draw_forget(page);
    std::free(page);
}

void pending_free(PendingChunk* request) {
    if (!request) return;
    std::free(request->address);
    std::free(request->anchor);
    std::free(request);
}

int drop_oldest_page() {
    Html* v = current_viewer;
    if (!v || v->top < 0) return 0;
    Page* oldest = v->history[0];
    html_drop_requests(v, oldest);
    page_free(oldest);
    for (int i = 0; i < v->top; ++i) v->history[i] = v->history[i + 1];
    v->history[v->top] = nullptr;
    --v->top;
    return 1;
}
