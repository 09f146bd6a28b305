// The page memory arena: each page owns a list of blocks from which everything it builds is
// carved, and all of it goes in one step with the page. While a viewer operation runs the
// arena is the toolkit's allocator, so a page's widgets and pictures land in its memory too.
#pragma once
#include "html/page.h"

#include <cstddef>
#include <cstdint>

class Html;
struct PendingChunk;

constexpr int32_t kArenaBlockData = 8192;
constexpr int32_t kArenaLargeRequest = 2048; // larger requests get a block of their own
// Allocations are rounded up to this: the pointer size here, so that every carved object is
// aligned as its fields need.
constexpr int32_t kArenaGranule = 8;
// What one page may take in all: a hostile page is refused at this, long before the process
// runs out.
constexpr int64_t kMaxPageArena = 64ll << 20;

// The viewer and page the arena works for, and the depth of nested viewer operations.
extern Html* current_viewer;
extern Page* current_page;
extern int32_t arena_nesting;

// Installs the hooks at the outermost entry; makes the viewer and its top page current. The
// current page is returned.
Page* arena_enter(Html* viewer);
void arena_leave(Html* viewer);
void* arena_alloc(size_t size);
void arena_free(void* block);

// A zeroed page record with room for its address; null when the heap is exhausted.
Page* page_new(const char* address);
// Frees every block of the page, then the record; focus pointers into it are cleared.
void page_free(Page* page);
// Frees the current viewer's oldest page with its pending requests: 1, or 0 with none.
int drop_oldest_page();

// True while the current page has outgrown its bound: allocations for it come back null and
// its builders give up quietly instead of ending the program.
bool arena_page_refused();
// Refuses the current page (the builders' own bounds use it too), logging why once.
void arena_refuse_page(const char* why);
// True when the pointer lies in one of the page's blocks.
bool arena_owns(const Page* page, const void* pointer);

// Frees one pending request and its copies.
void pending_free(PendingChunk* request);

// Test hook: the next count block allocations fail as if the heap were exhausted.
void arena_fail_next_blocks(int count);
