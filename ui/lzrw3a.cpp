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

namespace {

constexpr uint32_t kGroupItems = 16;
// A group at its largest: the control word and 16 copy items in, 16 items of 18 bytes out.
constexpr uint32_t kGroupInput = 2 + 2 * kGroupItems;
constexpr uint32_t kGroupOutput = kGroupItems * kLzrw3aMaxItem;
// A copy goes out in three 8-byte pieces whatever its length, so it may write up to 6 bytes
// past its end; the next items overwrite them.
constexpr uint32_t kPiece = 8;
constexpr uint32_t kPiecesBytes = 3 * kPiece;
constexpr uint32_t kCopySlack = kPiecesBytes - kLzrw3aMaxItem;

// The start string with room for the last piece of a copy from it.
constexpr uint8_t kStartPieces[kPiecesBytes] = {'1', '2', '3', '4', '5', '6', '7', '8',
                                                '9', '0', '1', '2', '3', '4', '5', '6',
                                                '7', '8', 0,   0,   0,   0,   0,   0};

// Decodes the groups of a compressed body. Fast: whole groups that cannot reach the end of
// the input or of the room go without a check per item.
template <bool Fast>
int decode(uint32_t* table, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t room,
           uint32_t* out_len) {
    for (uint32_t s = 0; s < kLzrw3aSlots; ++s) table[s] = kLzrw3aStartRef;
    uint32_t cycle = 0; // one counter for the whole table, so insertion order is shared
    uint32_t lits = 0;  // literals written but not yet inserted (their hash needs 2 more bytes)
    uint32_t i = kLzrw3aFlagBytes, n = 0;
    auto insert = [&](uint32_t base, uint32_t pos) {
        table[base + cycle] = pos;
        cycle = (cycle + 1) & 7;
    };
    auto literal = [&]() {
        dst[n++] = src[i++];
        if (++lits == 3) {
            insert(lzrw3a_hash(dst + n - 3), n - 3);
            lits = 2;
        }
    };
    auto after_copy = [&](uint32_t z, uint32_t index) {
        for (uint32_t r = z - lits; r < z; ++r) insert(lzrw3a_hash(dst + r), r);
        lits = 0;
        insert(index & 0xFF8, z);
    };
    int result = kLzrw3aOk;
    while (i < src_len) {
        uint32_t ctrl;
        if (Fast && src_len - i >= kGroupInput && room - n >= kGroupOutput + kCopySlack) {
            ctrl = uint32_t(src[i]) | uint32_t(src[i + 1]) << 8;
            i += 2;
            if (ctrl == 0) {
                // Sixteen literals (noise): every one but the last two can go in at once,
                // oldest first, after the ones still waiting.
                std::memcpy(dst + n, src + i, kGroupItems);
                i += kGroupItems;
                n += kGroupItems;
                for (uint32_t r = n - kGroupItems - lits; r < n - 2; ++r)
                    insert(lzrw3a_hash(dst + r), r);
                lits = 2;
                continue;
            }
            for (uint32_t k = 0; k < kGroupItems; ++k, ctrl >>= 1) {
                if (!(ctrl & 1)) {
                    literal();
                    continue;
                }
                uint32_t c1 = src[i], c2 = src[i + 1];
                i += 2;
                uint32_t index = ((c1 & 0xF0) << 4) | c2;
                uint32_t ref = table[index];
                uint32_t z = n;
                uint8_t* out = dst + z;
                n = z + (c1 & 0x0F) + 3;
                if (ref == kLzrw3aStartRef || z - ref >= kPiece) {
                    // Each piece reads only bytes written before it: the source is 8 or more
                    // behind.
                    const uint8_t* from = ref == kLzrw3aStartRef ? kStartPieces : dst + ref;
                    std::memcpy(out, from, kPiece);
                    std::memcpy(out + kPiece, from + kPiece, kPiece);
                    std::memcpy(out + 2 * kPiece, from + 2 * kPiece, kPiece);
                } else {
                    for (uint32_t b = z; b < n; ++b) dst[b] = dst[ref++]; // a short run
                }
                after_copy(z, index);
            }
            continue;
        }
        if (src_len - i < 2) break;
        ctrl = uint32_t(src[i]) | uint32_t(src[i + 1]) << 8;
        i += 2;
        // A control word followed by nothing ends the stream.
        for (uint32_t k = 0; k < kGroupItems && i < src_len; ++k, ctrl >>= 1) {
            if (!(ctrl & 1)) {
                if (n >= room) {
                    result = kLzrw3aRoomEnd;
                    break;
                }
                literal();
                continue;
            }
            if (src_len - i < 2) break;
            uint32_t c1 = src[i], c2 = src[i + 1];
            uint32_t length = (c1 & 0x0F) + 3;
            uint32_t index = ((c1 & 0xF0) << 4) | c2;
            if (length > room - n) {
                result = kLzrw3aRoomEnd;
                break;
            }
            i += 2;
            uint32_t z = n;
            uint32_t ref = table[index];
            if (ref == kLzrw3aStartRef) {
                std::memcpy(dst + z, kLzrw3aStartString, length);
            } else if (ref + length <= z) {
                std::memcpy(dst + z, dst + ref, length);
            } else {
                // The source runs into the bytes being written (a run): copy forward, one
                // byte at a time, so each byte read has already been written.
                for (uint32_t b = 0; b < length; ++b) dst[z + b] = dst[ref + b];
            }
            n = z + length;
            after_copy(z, index);
        }
        if (result != kLzrw3aOk) break;
    }
    *out_len = n;
    return result;
}

template <bool Fast>
int decompress(uint32_t* table, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t room,
               uint32_t* out_len) {
    *out_len = 0;
    if (src_len < kLzrw3aFlagBytes) return kLzrw3aOk;
    if (src[0] == kLzrw3aStored) {
        uint32_t body = src_len - kLzrw3aFlagBytes;
        uint32_t take = body < room ? body : room;
        if (take) std::memcpy(dst, src + kLzrw3aFlagBytes, take); // dst may be null for no room
        *out_len = take;
        return body > room ? kLzrw3aRoomEnd : kLzrw3aOk;
    }
    return decode<Fast>(table, src, src_len, dst, room, out_len);
}

} // namespace

int lzrw3a_decompress(uint32_t* table, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                      uint32_t room, uint32_t* out_len) {
    return decompress<true>(table, src, src_len, dst, room, out_len);
}

int lzrw3a_decompress_checked(uint32_t* table, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                              uint32_t room, uint32_t* out_len) {
    return decompress<false>(table, src, src_len, dst, room, out_len);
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
