// The decoder built again at a given optimisation level, inside a namespace of its own, so one
// run of the benchmark measures it at both levels. Each level's file includes the decoder's
// source in its namespace and is compiled with its own flag.
#pragma once
#include <cstdint>

using Lzrw3aDecode = int (*)(uint32_t* table, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                             uint32_t room, uint32_t* out_len);

struct Lzrw3aLevel {
    const char* name;
    Lzrw3aDecode fast;    // the decoder with its fast path
    Lzrw3aDecode checked; // every item checked
};

Lzrw3aLevel lzrw3a_level_o2();
Lzrw3aLevel lzrw3a_level_o3();
