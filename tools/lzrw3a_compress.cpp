#include "tools/lzrw3a_compress.h"

#include "ui/lzrw3a.h"

#include <cstring>

namespace {

struct Table {
    uint32_t* slots;
    uint32_t cycle = 0;
    void insert(uint32_t base, uint32_t pos) {
        slots[base + cycle] = pos;
        cycle = (cycle + 1) & 7;
    }
};

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

int lzrw3a_compress(uint32_t* slots, const uint8_t* src, uint32_t len, uint8_t* dst, uint32_t cap,
                    uint32_t* out_len) {
    *out_len = 0;
    if (cap < lzrw3a_bound(len)) return -1;

    std::memset(dst, 0, kLzrw3aFlagBytes);
    uint32_t cpos = kLzrw3aFlagBytes; // reserved control word of the current group
    uint32_t olen = cpos + 2;
    uint32_t ctrl = 0, items = 0;

    Table table{slots};
    for (uint32_t s = 0; s < kLzrw3aSlots; ++s) slots[s] = kLzrw3aStartRef;
    // Partition bases of the one or two literals just before pos that are not yet inserted:
    // their positions go in once the next item is known.
    uint32_t pending[2];
    uint32_t npending = 0;

    bool stored = false;
    uint32_t pos = 0;
    for (;;) {
        // The reserved, still empty control word counts: a stream that only fits without it
        // is not kept.
        if (olen > len) {
            stored = true;
            break;
        }
        if (pos == len) break;
        uint32_t bit = 0;
        if (len - pos < kLzrw3aMaxItem) {
            // Too close to the end for a search; the table no longer matters.
            dst[olen++] = src[pos++];
        } else {
            const uint8_t* here = src + pos;
            uint32_t base = lzrw3a_hash(here);
            uint32_t best = 0, best_slot = 0;
            for (uint32_t s = 0; s < kLzrw3aDepth; ++s) {
                uint32_t ref = slots[base + s];
                const uint8_t* from = ref == kLzrw3aStartRef ? kLzrw3aStartString : src + ref;
                // A slot that differs at offset best cannot be strictly longer.
                if (best > 0 && (best == kLzrw3aMaxItem || from[best] != here[best])) continue;
                uint32_t n = 0;
                while (n < kLzrw3aMaxItem && from[n] == here[n]) ++n;
                if (n > best) {
                    best = n;
                    best_slot = s;
                }
            }
            if (best < 3) {
                dst[olen++] = *here;
                if (npending == 2) {
                    table.insert(pending[0], pos - 2);
                    pending[0] = pending[1];
                    npending = 1;
                }
                pending[npending++] = base;
                pos += 1;
            } else {
                uint32_t index = base + best_slot;
                dst[olen++] = uint8_t(((index >> 4) & 0xF0) | (best - 3));
                dst[olen++] = uint8_t(index & 0xFF);
                bit = 1;
                for (uint32_t k = 0; k < npending; ++k)
                    table.insert(pending[k], pos - npending + k);
                npending = 0;
                table.insert(base, pos);
                pos += best;
            }
        }
        ctrl |= bit << items;
        if (++items == 16) {
            put16(dst + cpos, ctrl);
            cpos = olen;
            olen += 2;
            ctrl = 0;
            items = 0;
        }
    }

    if (stored) {
        dst[0] = kLzrw3aStored;
        std::memset(dst + 1, 0, kLzrw3aFlagBytes - 1);
        if (len) std::memcpy(dst + kLzrw3aFlagBytes, src, len);
        *out_len = len + kLzrw3aFlagBytes;
        return 0;
    }
    if (items == 0) {
        olen -= 2; // the last reserved control word got no items
    } else {
        ctrl |= 0xFFFFu << items; // unused bits are written as 1
        put16(dst + cpos, ctrl & 0xFFFF);
    }
    *out_len = olen;
    return 0;
}
