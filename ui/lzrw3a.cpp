#include "ui/lzrw3a.h"

#include <cstring>

const uint8_t kLzrw3aStartString[kLzrw3aMaxItem] = {'1', '2', '3', '4', '5', '6', '7', '8', '9',
                                                    '0', '1', '2', '3', '4', '5', '6', '7', '8'};

const Lzrw3aIdentity& lzrw3a_identity() {
    static const Lzrw3aIdentity identity = {kLzrw3aId,
                                            kLzrw3aAdvertisedMemory,
                                            "LZRW3-A",
                                            "1.0",
                                            "15-Jul-1990",
                                            "Public Domain",
                                            "",
                                            "",
                                            ""};
    return identity;
}

int lzrw3a_decompress(uint32_t* table, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                      uint32_t room, uint32_t* out_len) {
    *out_len = 0;
    if (src_len < kLzrw3aFlagBytes) return kLzrw3aOk;
    if (src[0] == kLzrw3aStored) {
        uint32_t body = src_len - kLzrw3aFlagBytes;
        uint32_t take = body < room ? body : room;
        if (take) std::memcpy(dst, src + kLzrw3aFlagBytes, take); // dst may be null for no room
        *out_len = take;
        return body > room ? kLzrw3aRoomEnd : kLzrw3aOk;
    }

    for (uint32_t s = 0; s < kLzrw3aSlots; ++s) table[s] = kLzrw3aStartRef;
    uint32_t cycle = 0; // one counter for the whole table, so insertion order is shared
    uint32_t lits = 0;  // literals written but not yet inserted (their hash needs 2 more bytes)
    uint32_t i = kLzrw3aFlagBytes, n = 0;
    uint32_t ctrl = 0, bits = 0;
    int result = kLzrw3aOk;

    while (i < src_len) {
        if (bits == 0) {
            if (src_len - i < 2) break;
            ctrl = uint32_t(src[i]) | uint32_t(src[i + 1]) << 8;
            i += 2;
            bits = 16;
            continue; // a control word followed by nothing ends the stream
        }
        uint32_t bit = ctrl & 1;
        ctrl >>= 1;
        --bits;
        if (bit) {
            if (src_len - i < 2) break;
            uint32_t c1 = src[i], c2 = src[i + 1];
            i += 2;
            uint32_t length = (c1 & 0x0F) + 3;
            uint32_t index = ((c1 & 0xF0) << 4) | c2;
            if (length > room - n) {
                result = kLzrw3aRoomEnd;
                break;
            }
            uint32_t z = n;
            uint32_t ref = table[index];
            if (ref == kLzrw3aStartRef) {
                std::memcpy(dst + z, kLzrw3aStartString, length);
            } else if (ref + length <= z) {
                std::memcpy(dst + z, dst + ref, length);
            } else {
                // The source runs into the bytes being written (a run): copy forward, one
                // byte at a time, so each byte read has already been written.
                for (uint32_t k = 0; k < length; ++k) dst[z + k] = dst[ref + k];
            }
            n += length;
            for (uint32_t r = z - lits; r < z; ++r) {
                table[lzrw3a_hash(dst + r) + cycle] = r;
                cycle = (cycle + 1) & 7;
            }
            lits = 0;
            table[(index & 0xFF8) + cycle] = z;
            cycle = (cycle + 1) & 7;
        } else {
            if (n >= room) {
                result = kLzrw3aRoomEnd;
                break;
            }
            dst[n++] = src[i++];
            if (++lits == 3) {
                uint32_t r = n - 3;
                table[lzrw3a_hash(dst + r) + cycle] = r;
                cycle = (cycle + 1) & 7;
                lits = 2;
            }
        }
    }
    *out_len = n;
    return result;
}

int lzrw3a_compress_entry(int action, void* work, const uint8_t* src, uint32_t src_len,
                          uint8_t* dst, uintptr_t* dst_len) {
    switch (action) {
    case kLzrw3aActionIdentity:
        *dst_len = reinterpret_cast<uintptr_t>(&lzrw3a_identity());
        return kLzrw3aOk;
    case kLzrw3aActionDecompress: {
        uint32_t room = *dst_len > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(*dst_len);
        uint32_t length = 0;
        int result =
            lzrw3a_decompress(static_cast<uint32_t*>(work), src, src_len, dst, room, &length);
        *dst_len = length;
        return result;
    }
    default:
        return kLzrw3aBadAction;
    }
}
