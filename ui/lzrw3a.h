// LZRW3-A: the byte-aligned LZ77 coder in which every picture of the resource file is stored.
// A copy item names a slot of a 4096-entry table of earlier positions instead of an offset;
// both sides rebuild the table in step, so the order of insertions is part of the format.
//
// This file holds what the client needs: the bounded decoder, the published entry point
// (identity and decompression) and the pieces the compressor in tools/ shares with it.
#pragma once
#include <cstdint>

constexpr int kLzrw3aActionIdentity = 0;
constexpr int kLzrw3aActionCompress = 1;
constexpr int kLzrw3aActionDecompress = 2;

constexpr uint32_t kLzrw3aId = 0x01B90B91;
constexpr uint32_t kLzrw3aAdvertisedMemory = 16400; // 4096 four-byte pointers + 16
constexpr uint32_t kLzrw3aSlots = 4096;             // 512 partitions of 8 slots
constexpr uint32_t kLzrw3aDepth = 8;
constexpr uint32_t kLzrw3aFlagBytes = 4;
constexpr uint32_t kLzrw3aMaxItem = 18;  // longest copy; also the bytes a search needs left
constexpr uint8_t kLzrw3aCompressed = 0; // byte 0 of the flag header
constexpr uint8_t kLzrw3aStored = 1;
// A table entry that refers to the start string rather than to a position in the data.
constexpr uint32_t kLzrw3aStartRef = 0xFFFFFFFF;
// The table needs 4096 32-bit offsets: 16 KiB, inside the client's 20480-byte work memory.
constexpr uint32_t kLzrw3aTableBytes = kLzrw3aSlots * sizeof(uint32_t);

extern const uint8_t kLzrw3aStartString[kLzrw3aMaxItem]; // "123456789012345678"

// Partition base (slot 0 of the partition) for the three bytes at p.
inline uint32_t lzrw3a_hash(const uint8_t* p) {
    uint32_t key = (uint32_t(p[0]) << 8) ^ (uint32_t(p[1]) << 4) ^ p[2];
    return (((key * 40543u) >> 4) & 511u) << 3;
}

struct Lzrw3aIdentity {
    uint32_t id;
    uint32_t memory;
    const char* name;
    const char* version;
    const char* date;
    const char* copyright;
    const char* author;
    const char* affiliation;
    const char* vendor;
};
const Lzrw3aIdentity& lzrw3a_identity();

// Results of decoding.
constexpr int kLzrw3aOk = 0;
constexpr int kLzrw3aRoomEnd = 1;    // stopped at the room's end: the stream wanted more output
constexpr int kLzrw3aBadAction = -1; // an action this build does not offer

// Decodes src (flag header included) into dst, writing at most room bytes and reading nothing
// past src + src_len; *out_len receives the bytes written. A stream that runs out of input
// mid-item simply stops (the caller's length check rejects it). table: kLzrw3aSlots entries.
// Whole groups that cannot reach either end are decoded without a check per item.
[[nodiscard]] int lzrw3a_decompress(uint32_t* table, const uint8_t* src, uint32_t src_len,
                                    uint8_t* dst, uint32_t room, uint32_t* out_len);
// The same, checking every item: the measure the fast path is held to, result for result.
[[nodiscard]] int lzrw3a_decompress_checked(uint32_t* table, const uint8_t* src, uint32_t src_len,
                                            uint8_t* dst, uint32_t room, uint32_t* out_len);

// The published entry point. Action 0 puts the address of the identity record in *dst_len;
// action 2 decodes, taking the room from *dst_len and leaving the length there. The client
// has no compressor: action 1 answers kLzrw3aBadAction. work: at least kLzrw3aTableBytes,
// aligned for 32-bit words.
[[nodiscard]] int lzrw3a_compress_entry(int action, void* work, const uint8_t* src,
                                        uint32_t src_len, uint8_t* dst, uintptr_t* dst_len);
