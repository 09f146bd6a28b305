#include "service/registry.h"

#include "base/Block.h"

#include <cstring>
#include <utility>

namespace {

// A text's line limit is the size of its array: anything longer would overrun it.
template <size_t Memory, size_t Line> constexpr uint16_t text_width() {
    static_assert(Memory == Line, "a text's limit differs from its array");
    return Line;
}

#define I32(path)                                                                                  \
    FieldLayout{#path, FieldType::Int32, 0, offsetof(RegPacket, path), 0, false, nullptr},
#define BYTE(path)                                                                                 \
    FieldLayout{#path, FieldType::Char, 0, offsetof(RegPacket, path), 0, false, nullptr},
#define TEXT(path, n)                                                                              \
    FieldLayout{#path,                                                                             \
                FieldType::Text,                                                                   \
                text_width<sizeof(std::declval<RegPacket&>().path), n>(),                          \
                offsetof(RegPacket, path),                                                         \
                0,                                                                                 \
                false,                                                                             \
                nullptr},
#define DATA(count, data)                                                                          \
    FieldLayout{#count, FieldType::Data, 0, offsetof(RegPacket, count), offsetof(RegPacket, data), \
                false,  nullptr},
#define PLAYER                                                                                     \
    FieldLayout{"u.player", FieldType::Record, 0, offsetof(RegPacket, u.player), 0,                \
                false,      &player_layout},
// The closing row only gives field-less kinds a non-empty array; it is not counted.
#define KIND(code, name, fields)                                                                   \
    const FieldLayout name##_fields[] = {fields FieldLayout{}};                                    \
    const RecordLayout name##_layout{name##_fields, sizeof name##_fields / sizeof(FieldLayout) - 1};
#include "service/registry.def"
#undef KIND
#undef I32
#undef BYTE
#undef TEXT
#undef DATA
#undef PLAYER

struct KindRow {
    const char* name;
    const RecordLayout* layout;
};

const KindRow kinds[kRegKindCount] = {
#define KIND(code, name, fields) {#name, &name##_layout},
#include "service/registry.def"
#undef KIND
};

// The rows must sit at their own codes for kinds[] to be indexed by kind.
#define KIND(code, name, fields) static_assert(name == code);
#include "service/registry.def"
#undef KIND
static_assert(Rretraction == kRegKindCount - 1);

} // namespace

const char* reg_kind_name(int kind) {
    return kind >= 0 && kind < kRegKindCount ? kinds[kind].name : nullptr;
}

const RecordLayout* reg_kind_layout(int kind) {
    return kind >= 0 && kind < kRegKindCount ? kinds[kind].layout : nullptr;
}

int32_t reg_pack(const RegPacket* packet, uint8_t* out, size_t size) {
    if (packet == nullptr || out == nullptr || size < 1) return 0;
    out[0] = packet->kind;
    const RecordLayout* layout = reg_kind_layout(packet->kind);
    if (layout == nullptr) return 1; // unknown kinds travel as their bare kind byte
    int32_t n = layout_pack(*layout, packet, out + 1, size - 1);
    return n < 0 ? 0 : n + 1;
}

int32_t reg_unpack(const uint8_t* in, RegPacket* packet, int32_t length) {
    if (in == nullptr || packet == nullptr || length < 1) return 0;
    // Work on a copy: a packet refused halfway must not reach the caller half written, and an
    // accepted one keeps whatever the rest of the union held.
    RegPacket scratch;
    std::memcpy(&scratch, packet, sizeof scratch);
    scratch.kind = in[0];
    const RecordLayout* layout = reg_kind_layout(in[0]);
    int32_t used = 0;
    if (layout != nullptr) {
        used = layout_unpack(*layout, in + 1, static_cast<size_t>(length) - 1, &scratch);
        if (used < 0) return 0;
    }
    if (used + 1 != length) return 0; // bytes left over
    std::memcpy(packet, &scratch, sizeof scratch);
    return length;
}

int32_t reg_dump(const RegPacket* packet, char* text, size_t size) {
    TextOut out(text, size);
    if (packet == nullptr) return 0;
    const char* name = reg_kind_name(packet->kind);
    if (name == nullptr) {
        out.put("unknown(%d)", static_cast<int>(packet->kind));
        return static_cast<int32_t>(out.length);
    }
    out.put("%s", name);
    layout_print(*kinds[packet->kind].layout, packet, CharStyle::Number, out);
    return static_cast<int32_t>(out.length);
}

int32_t reg_encode(const RegPacket* packet, Block& block) {
    uint8_t area[kRegPackedMax];
    int32_t n = reg_pack(packet, area, sizeof area);
    if (n == 0) return 0;
    if (!block.resize(n)) return 0; // unchanged: a failed resize leaves the old bytes
    std::memcpy(block.data(), area, static_cast<size_t>(n));
    return n;
}

RegPacket* reg_decode(const Block& block, int32_t length) {
    static RegPacket decoded;
    if (length <= 0 || length > block.length()) return nullptr; // a packet is never empty
    return reg_unpack(block.data(), &decoded, length) == length ? &decoded : nullptr;
}
