// Field layouts of the registry's line form, and the one walker that packs, unpacks and prints
// any record or packet from its layout. Records and packets are described as tables
// (record.def, registry.def); nothing here knows a single type by name.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Largest data run a packet may carry (record data of a database packet, bytes of a read).
constexpr int32_t kRegDataMax = 4096;

enum class FieldType : uint8_t {
    Int32,  // 4 bytes, big-endian
    Int16,  // 2 bytes, big-endian
    Char,   // 1 byte, unchanged
    Text,   // 16-bit length L (characters + 1), then L bytes ending in NUL; 1 <= L <= width
    Data,   // int32 count 0..kRegDataMax, one pad byte, then count bytes held outside
    Record, // another layout embedded at the offset
};

struct RecordLayout;

struct FieldLayout {
    const char* name; // as printed
    FieldType type;
    uint16_t width;             // Text: array size in memory, NUL included (the line limit)
    uint16_t offset;            // where the field lies in its record or packet
    uint16_t dataOffset;        // Data: where the pointer to the bytes lies (count at offset)
    bool secret;                // Text: printed without its value
    const RecordLayout* nested; // Record: the embedded fields
};

struct RecordLayout {
    const FieldLayout* fields;
    uint16_t count;
};

// How a char field prints: records show the letter, packets show the byte's value.
enum class CharStyle : uint8_t { Letter, Number };

// Bounded text output: every put is cut at the buffer's end, which always holds a NUL.
struct TextOut {
    char* text;
    size_t size;
    size_t length = 0;

    TextOut(char* buffer, size_t bytes);
    void put(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Writes the line form of the fields at base into out (at most size bytes). Returns the
// number of bytes written, or -1 when a data count is out of range, a data pointer is missing
// or the output is too small.
[[nodiscard]] int32_t layout_pack(const RecordLayout& layout, const void* base, uint8_t* out,
                                  size_t size);

// Reads the fields from the first length bytes of in into base. Returns the number of bytes
// consumed, or -1 when a text length is 0 or over its width, a data count is out of range or
// the fields run past length. Data pointers are set into in itself. On refusal base may hold
// some of the new fields: callers unpack into a scratch copy.
[[nodiscard]] int32_t layout_unpack(const RecordLayout& layout, const uint8_t* in, size_t length,
                                    void* base);

// Appends " name=value" for every field (data bytes never, secrets without their value).
void layout_print(const RecordLayout& layout, const void* base, CharStyle style, TextOut& out);
