// The registry's 22 record types: their in-memory forms, their packers, unpackers and
// printers, and the table that maps type codes to names. Everything is built from the rows of
// record.def.
//
// Each type T has:
//   int32_t T_pack(const T* record, uint8_t* out)
//       writes the line form into out, which must hold the type's longest line form
//       (RecordType::longest); returns the length, never 0.
//   int32_t T_unpack(const uint8_t* in, T* record, int32_t length)
//       reads one record from the first length bytes; returns the bytes consumed (bytes after
//       the record are the caller's business) or 0 when refused, and then record is untouched.
//   int32_t T_print(const T* record, char* text, size_t size)
//       writes " name=value" for every field, cut to fit size (NUL included); passwords are
//       printed without their value. Returns the number of characters written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "service/record_layout.h"

#define I32(n) int32_t n;
#define I16(n) int16_t n;
#define CHAR(n) char n;
#define TEXT(n, w) char n[w];
#define SECRET(n, w) char n[w];
#define RECORD(code, name, longest, fields)                                                        \
    struct name {                                                                                  \
        fields                                                                                     \
    };
// No padding: the sign-on packet holds this record inline at a fixed size.
#define RECORD_PACKED(code, name, longest, fields)                                                 \
    struct __attribute__((packed)) name {                                                          \
        fields                                                                                     \
    };
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED

enum RecordCode : uint8_t {
#define RECORD(code, name, longest, fields) RECORD_##name = code,
#define RECORD_PACKED RECORD
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED
};

#define RECORD(code, name, longest, fields)                                                        \
    [[nodiscard]] int32_t name##_pack(const name* record, uint8_t* out);                           \
    [[nodiscard]] int32_t name##_unpack(const uint8_t* in, name* record, int32_t length);          \
    int32_t name##_print(const name* record, char* text, size_t size);                             \
    extern const RecordLayout name##_layout;
#define RECORD_PACKED RECORD
#include "service/record.def"
#include "service/record_undef.h"

struct RecordType {
    uint8_t code;
    const char* name;     // the type's name on the line (a database packet's object)
    uint16_t longest;     // line form with every text at full width
    uint16_t longestText; // printed form with every field at its longest, NUL not counted
    uint16_t size;        // bytes of the record in memory
    const RecordLayout* layout;
    // The type's own operations, taking the record untyped.
    int32_t (*pack)(const void* record, uint8_t* out);
    int32_t (*unpack)(const uint8_t* in, void* record, int32_t length);
    int32_t (*print)(const void* record, char* text, size_t size);
};

constexpr int kRecordTypeCount = 22;
// Enough for the line form of any record type (the player record's).
constexpr int32_t kRecordLineMax = 515;
// Enough for the printed form of any record type, NUL included.
constexpr size_t kRecordTextMax = 1024;

extern const RecordType recordTypes[kRecordTypeCount];

// The row whose code is the low byte of code, or null.
const RecordType* recordTypeByCode(int32_t code);
// The first row whose name is exactly name (case matters), or null.
const RecordType* recordTypeByName(const char* name);
