// Conventional memory: the PC's first megabyte, addressed as segment:offset or by its linear
// address (segment * 16 + offset), as the extender maps it one to one. It is one page-aligned
// mapping so that a device can map its own memory over a window of it (the video adapter puts
// its current bank at 0xA0000).
#pragma once
#include <cstdint>

constexpr uint32_t kConventionalSize = 0x100000;
constexpr uint32_t kConventionalSlack = 0x10000; // segment FFFF:FFFF reaches 64 KiB past 1 MiB

uint8_t* pc_memory(); // base of the array; allocated on first use, never freed
inline constexpr uint32_t pc_linear(uint16_t segment, uint16_t offset) {
    return (uint32_t(segment) << 4) + offset;
}
inline uint8_t* pc_real_ptr(uint16_t segment, uint16_t offset) {
    return pc_memory() + pc_linear(segment, offset);
}
// A pointer to len bytes at a linear address, or null when the range leaves conventional memory.
uint8_t* pc_linear_ptr(uint32_t linear, uint32_t len);

// DOS memory blocks (what DPMI 0100h hands out): paragraphs from the free area below 0xA0000.
// Returns the segment, or 0 when no block of that size is free.
uint16_t pc_dos_alloc(uint16_t paragraphs);
int pc_dos_free(uint16_t segment);      // 0, or -1 for a segment that is not an allocated block
void pc_dos_fail_next_alloc(int count); // test hook: the next count allocations fail
