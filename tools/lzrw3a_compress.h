// The LZRW3-A compressor of the resource builder. The client only decodes; this side makes
// the streams it decodes, byte for byte as the algorithm's reference does.
#pragma once
#include <cstdint>

// Bytes of output room the compressor needs for len input bytes (a stored block at worst).
inline uint32_t lzrw3a_bound(uint32_t len) {
    return len + 4;
}

// Compresses src into dst (at least lzrw3a_bound(len) bytes), flag header included, and
// stores the stream's length in *out_len. When the stream would not be shorter than the
// input it writes a stored block instead. table: kLzrw3aSlots 32-bit entries of work memory.
// Returns 0, or -1 when cap is too small.
[[nodiscard]] int lzrw3a_compress(uint32_t* table, const uint8_t* src, uint32_t len, uint8_t* dst,
                                  uint32_t cap, uint32_t* out_len);
