/*
 * Backs conventional memory with one anonymous mapping and hands out DOS blocks from a fixed arena
 * within its address range. The allocator works on segment numbers alone: its table lies outside
 * the emulated memory, sorted by address, and allocating or freeing leaves the bytes of a block
 * untouched.
 */
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace {
uint8_t* g_memory = nullptr;

// DOS arena: paragraphs 0x1000..0x9FFF are free for allocation; below lies the emulated
// system area (vectors, BIOS data, the real-mode handler's rings).
constexpr uint16_t kArenaFirst = 0x1000;
constexpr uint16_t kArenaEnd = 0xA000;
struct DosBlock {
    uint16_t segment;
    uint16_t paragraphs;
};
constexpr int kMaxBlocks = 64;
DosBlock g_blocks[kMaxBlocks];
int g_block_count = 0;
int g_fail_allocs = 0;
} // namespace

uint8_t* pc_memory() {
    if (!g_memory) {
        void* p = mmap(nullptr, kConventionalSize + kConventionalSlack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::fputs("platform: cannot map conventional memory\n", stderr);
            std::abort();
        }
        g_memory = static_cast<uint8_t*>(p);
    }
    return g_memory;
}

uint8_t* pc_linear_ptr(uint32_t linear, uint32_t len) {
    if (linear > kConventionalSize + kConventionalSlack) return nullptr;
    // Comparing with the room left avoids a sum that could wrap. At linear 0x10FFFF one byte is
    // left, so a len of 2 gives null.
    if (len > kConventionalSize + kConventionalSlack - linear) return nullptr;
    return pc_memory() + linear;
}

uint16_t pc_dos_alloc(uint16_t paragraphs) {
    if (g_fail_allocs > 0) {
        --g_fail_allocs;
        return 0;
    }
    if (paragraphs == 0 || g_block_count == kMaxBlocks) return 0;
    // First fit over the blocks kept in address order.
    uint32_t candidate = kArenaFirst;
    int insert_at = 0;
    for (; insert_at < g_block_count; ++insert_at) {
        const DosBlock& b = g_blocks[insert_at];
        // With blocks at 0x1000 and 0x1020, each 0x10 long, a request for 0x10 moves the candidate
        // to 0x1010 and fits exactly before the second block.
        if (candidate + paragraphs <= b.segment) break;
        candidate = uint32_t(b.segment) + b.paragraphs;
    }
    if (candidate + paragraphs > kArenaEnd) return 0;
    // Entries move up from the top down, so none is overwritten before it is copied.
    for (int j = g_block_count; j > insert_at; --j) g_blocks[j] = g_blocks[j - 1];
    g_blocks[insert_at] = {uint16_t(candidate), paragraphs};
    ++g_block_count;
    return uint16_t(candidate);
}

int pc_dos_free(uint16_t segment) {
    for (int i = 0; i < g_block_count; ++i) {
        if (g_blocks[i].segment == segment) {
            // Closing the gap keeps the address order that the first-fit search relies on.
            for (int j = i + 1; j < g_block_count; ++j) g_blocks[j - 1] = g_blocks[j];
            --g_block_count;
            return 0;
        }
    }
    return -1;
}

void pc_dos_fail_next_alloc(int count) {
    g_fail_allocs = count;
}
