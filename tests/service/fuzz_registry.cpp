// Feeds arbitrary bytes to the packet unpacker and to every record unpacker. Whatever is
// accepted must print within bounds and survive a second trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "service/registry.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void packet(const uint8_t* data, size_t size) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    int32_t length = static_cast<int32_t>(size);
    if (length == 0 || reg_unpack(data, &p, length) != length) return;

    char small[256];
    check(reg_dump(&p, small, sizeof small) < 256);
    char text[kRegDumpMax];
    check(size_t(reg_dump(&p, text, sizeof text)) == std::strlen(text));

    // The first trip may mend the input (a last text byte that was not NUL, the pad byte);
    // after that the form must be fixed.
    static uint8_t once[kRegPackedMax], twice[kRegPackedMax];
    int32_t n = reg_pack(&p, once, sizeof once);
    check(n > 0 && n <= length);
    RegPacket q;
    std::memset(&q, 0, sizeof q);
    check(reg_unpack(once, &q, n) == n);
    check(reg_pack(&q, twice, sizeof twice) == n);
    check(std::memcmp(once, twice, size_t(n)) == 0);
}

void record(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const RecordType* type = recordTypeByCode(data[0] % kRecordTypeCount);
    alignas(8) uint8_t rec[kRecordLineMax] = {};
    int32_t used = type->unpack(data + 1, rec, static_cast<int32_t>(size - 1));
    if (used == 0) return;
    check(used <= static_cast<int32_t>(size - 1));
    char text[kRecordTextMax];
    check(type->print(rec, text, sizeof text) <= type->longestText);
    uint8_t once[kRecordLineMax], twice[kRecordLineMax];
    int32_t n = type->pack(rec, once);
    check(n > 0 && n <= type->longest && n <= used);
    alignas(8) uint8_t back[kRecordLineMax] = {};
    check(type->unpack(once, back, n) == n);
    check(type->pack(back, twice) == n && std::memcmp(once, twice, size_t(n)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copy so that the tools see reads past the end of exactly size bytes.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    packet(copy, size);
    record(copy, size);
    std::free(copy);
    return 0;
}
