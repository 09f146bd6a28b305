// Any bytes as a stream: the bounded decoder stays inside its input and its room, and its fast
// path agrees with the checked decoder. Any bytes as data: the compressor's stream decodes
// back to them exactly.
#include "tools/lzrw3a_compress.h"
#include "ui/lzrw3a.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t table[kLzrw3aSlots];
    if (size > (1u << 20)) return 0;
    const uint32_t n = uint32_t(size);

    // The first two bytes choose the room, so short rooms get exercised too.
    uint32_t room = size >= 2 ? (uint32_t(data[0]) << 8 | data[1]) * 4 : 0;
    std::vector<uint8_t> out(room);
    uint32_t got = 0;
    int result = lzrw3a_decompress(table, data, n, out.data(), room, &got);
    if (got > room || (result != kLzrw3aOk && result != kLzrw3aRoomEnd)) std::abort();
    // The fast path gives what checking every item gives.
    std::vector<uint8_t> checked(room);
    uint32_t checked_got = 0;
    if (lzrw3a_decompress_checked(table, data, n, checked.data(), room, &checked_got) != result ||
        checked_got != got || (got && std::memcmp(checked.data(), out.data(), got) != 0))
        std::abort();

    std::vector<uint8_t> packed(lzrw3a_bound(n));
    uint32_t packed_len = 0;
    if (lzrw3a_compress(table, data, n, packed.data(), uint32_t(packed.size()), &packed_len) != 0)
        std::abort();
    if (packed_len > n + 4 || (packed[0] == kLzrw3aCompressed && packed_len > n)) std::abort();
    std::vector<uint8_t> back(n);
    if (lzrw3a_decompress(table, packed.data(), packed_len, back.data(), n, &got) != kLzrw3aOk ||
        got != n || (n && std::memcmp(back.data(), data, n) != 0))
        std::abort();
    return 0;
}
