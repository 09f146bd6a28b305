/*
 * Builds the record types' tables and functions by including record.def repeatedly, each time with
 * other meanings for its macros. Early passes make a field table and a layout per type, the next
 * ones add up line and printed sizes and check them at compile time, and the last emit typed
 * functions, untyped forwarders and the lookup table. The typed functions add their layout and
 * sizes and call three shared routines, which leave the field work to the layout walker. A pass
 * must undefine its macros before the next redefines them.
 */
#include "service/record.h"

#include <cstring>

namespace {

// ---- field tables ------------------------------------------------------------------------

#define I32(n) FieldLayout{#n, FieldType::Int32, 0, offsetof(Rec, n), 0, false, nullptr},
#define I16(n) FieldLayout{#n, FieldType::Int16, 0, offsetof(Rec, n), 0, false, nullptr},
#define CHAR(n) FieldLayout{#n, FieldType::Char, 0, offsetof(Rec, n), 0, false, nullptr},
#define TEXT(n, w) FieldLayout{#n, FieldType::Text, w, offsetof(Rec, n), 0, false, nullptr},
#define SECRET(n, w) FieldLayout{#n, FieldType::Text, w, offsetof(Rec, n), 0, true, nullptr},
// A namespace per type lets the name fields_ repeat, and Rec there is the struct whose offsets the
// field rows take. The rows bring their own commas.
#define RECORD(code, name, longest, fields)                                                        \
    namespace name##_table {                                                                       \
        using Rec = ::name;                                                                        \
        const FieldLayout fields_[] = {fields};                                                    \
    }
#define RECORD_PACKED RECORD
#include "service/record.def"
#include "service/record_undef.h"

} // namespace

// Outside the unnamed namespace because record.h declares these layouts extern. The count follows
// from the table's size.
#define RECORD(code, name, longest, fields)                                                        \
    const RecordLayout name##_layout{name##_table::fields_,                                        \
                                     sizeof name##_table::fields_ / sizeof(FieldLayout)};
#define RECORD_PACKED RECORD
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED

namespace {

// ---- sizes, checked against the rows' own longest column ----------------------------------

#define I32(n) +4
#define I16(n) +2
#define CHAR(n) +1
#define TEXT(n, w) +(2 + (w))
#define SECRET(n, w) +(2 + (w))
// The leading 0 starts the sum: an int32 and a text of width 21 become 0 +4 +(2 + (21)), or 27,
// which must equal the row's longest.
#define RECORD(code, name, longest, fields)                                                        \
    static_assert((0 fields) == (longest), #name ": longest line form disagrees with fields");
#define RECORD_PACKED RECORD
#include "service/record.def"
#include "service/record_undef.h"

// Longest printed form: " name=" is sizeof(#name) + 1 (sizeof counts the literal's NUL), then
// the longest value: an int32 in 11 characters, an int16 in 6, a letter in quotes, a full text
// in quotes, a secret as two quotes.
#define I32(n) +(sizeof(#n) + 1 + 11)
#define I16(n) +(sizeof(#n) + 1 + 6)
#define CHAR(n) +(sizeof(#n) + 1 + 3)
// A text nick of width 21 counts 5 + 1 for the name part, 2 quotes and 20 characters, 28 in all.
#define TEXT(n, w) +(sizeof(#n) + 1 + 2 + (w)-1)
#define SECRET(n, w) +(sizeof(#n) + 1 + 2)
#define RECORD(code, name, longest, fields) constexpr size_t name##_text = 0 fields;
#define RECORD_PACKED RECORD
#include "service/record.def"
#include "service/record_undef.h"

// record_unpack copies sizeof(name) bytes into a scratch array of kRecordLineMax, so the memory
// size is bounded too. The text bound is strict to leave room for the NUL.
#define RECORD(code, name, longest, fields)                                                        \
    static_assert(longest <= kRecordLineMax && sizeof(name) <= kRecordLineMax &&                   \
                  name##_text < kRecordTextMax);
#define RECORD_PACKED RECORD
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED

// ---- the operations, shared by every type -------------------------------------------------

int32_t record_pack(const RecordLayout& layout, uint16_t longest, const void* record,
                    uint8_t* out) {
    // Texts are bounded by their arrays, so the longest form always fits.
    return layout_pack(layout, record, out, longest);
}

int32_t record_unpack(const RecordLayout& layout, size_t size, const uint8_t* in, void* record,
                      int32_t length) {
    // A negative length must stop here: the cast to size_t below would make it huge.
    if (in == nullptr || length <= 0) return 0;
    // Fill a scratch copy so that a refused record leaves the caller's one as it was.
    alignas(8) uint8_t scratch[kRecordLineMax];
    // Starting from the caller's bytes preserves what the walker does not write, such as the
    // array's tail behind a shorter new text.
    std::memcpy(scratch, record, size);
    int32_t used = layout_unpack(layout, in, static_cast<size_t>(length), scratch);
    if (used <= 0) return 0;
    std::memcpy(record, scratch, size);
    return used;
}

// Returns the characters kept after any cut; with size 0 it writes nothing and returns 0.
int32_t record_print(const RecordLayout& layout, const void* record, char* text, size_t size) {
    TextOut out(text, size);
    layout_print(layout, record, CharStyle::Letter, out);
    return static_cast<int32_t>(out.length);
}

} // namespace

// Packing gets longest as its output size, not the real size of out, so the caller must provide
// that much room.
#define RECORD(code, name, longest, fields)                                                        \
    int32_t name##_pack(const name* record, uint8_t* out) {                                        \
        return record_pack(name##_layout, longest, record, out);                                   \
    }                                                                                              \
    int32_t name##_unpack(const uint8_t* in, name* record, int32_t length) {                       \
        return record_unpack(name##_layout, sizeof(name), in, record, length);                     \
    }                                                                                              \
    int32_t name##_print(const name* record, char* text, size_t size) {                            \
        return record_print(name##_layout, record, text, size);                                    \
    }
#define RECORD_PACKED RECORD
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED

namespace {

// A function may not be called through a pointer of another type, so these forwarders match the
// table's void pointer signatures and convert the argument.
#define RECORD(code, name, longest, fields)                                                        \
    int32_t name##_pack_any(const void* r, uint8_t* out) {                                         \
        return name##_pack(static_cast<const name*>(r), out);                                      \
    }                                                                                              \
    int32_t name##_unpack_any(const uint8_t* in, void* r, int32_t length) {                        \
        return name##_unpack(in, static_cast<name*>(r), length);                                   \
    }                                                                                              \
    int32_t name##_print_any(const void* r, char* text, size_t size) {                             \
        return name##_print(static_cast<const name*>(r), text, size);                              \
    }
#define RECORD_PACKED RECORD
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED

} // namespace

// kRecordTypeCount must match the rows of record.def: more rows do not compile, and fewer would
// leave zeroed entries whose null name recordTypeByName would pass to strcmp.
const RecordType recordTypes[kRecordTypeCount] = {
#define RECORD(code, name, longest, fields)                                                        \
    {code,                                                                                         \
     #name,                                                                                        \
     longest,                                                                                      \
     static_cast<uint16_t>(name##_text),                                                           \
     sizeof(name),                                                                                 \
     &name##_layout,                                                                               \
     name##_pack_any,                                                                              \
     name##_unpack_any,                                                                            \
     name##_print_any},
#define RECORD_PACKED RECORD
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED
};

const RecordType* recordTypeByCode(int32_t code) {
    // Higher bits are dropped: 0x141 finds the same row as 0x41, and -1 looks for 0xff.
    uint8_t low = static_cast<uint8_t>(code & 0xff);
    for (const RecordType& t : recordTypes)
        if (t.code == low) return &t;
    return nullptr;
}

const RecordType* recordTypeByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (const RecordType& t : recordTypes)
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}
