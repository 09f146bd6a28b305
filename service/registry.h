// Registry packets: the requests the client sends to the service's registry and the replies
// and notices it gets back, in memory (RegPacket) and on the line (a kind byte, then the
// kind's fields, big-endian, texts with a 16-bit length). The kinds are the rows of
// registry.def.
//
// reg_pack, reg_unpack and reg_dump keep no state and take every buffer from their caller, so
// both ends of the line can use them; reg_encode and reg_decode are the client's wrappers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "service/record.h"

class Block;

enum RegKind : uint8_t {
#define KIND(code, name, fields) name = code,
#include "service/registry.def"
#undef KIND
};

constexpr int kRegKindCount = 55;
// The longest packet: a database packet carrying 4096 bytes of record data.
constexpr int32_t kRegPackedMax = 4145;
// Enough for the text of any packet, NUL included (a full sign-on packet is the longest).
constexpr size_t kRegDumpMax = 669;

#pragma pack(push, 1)
// One packet in memory: the kind and, in the union, the fields of that kind. No padding, so
// its size is fixed whatever the compiler; its fields may be unaligned, so read and write
// them by value and never bind a pointer or reference to one. The data pointers point outside the
// packet: at the sender's bytes, or after unpacking into the received bytes (valid while those
// live).
struct RegPacket {
    uint8_t kind;
    union {
        ::player player; // sign-on
        struct {
            char object[41]; // the record type's name
            int32_t size;    // bytes of packed record, 0..4096
            const uint8_t* data;
        } obj;
        struct {
            int32_t fid;
            int32_t seq;
            int32_t size;
            char name[128];
            char filter[128];
        } open;
        struct {
            int32_t fid;
            int32_t count;
            int32_t offset;
            const uint8_t* data;
        } io;
        int32_t fid;
        int32_t id;
        struct {
            int32_t pid;
            char nick[21];
            char reason[128];
        } choice;
        struct {
            char nick[21];
            char text[128];
        } msg;
        struct {
            int32_t pid;
            char name[16];
            char value[16];
        } param;
        struct {
            int32_t offer;
            int32_t matchid;
            char reason[128];
        } match;
        struct {
            int32_t id;
            char nick[21];
            char reason[128];
        } leave;
        struct {
            int32_t id;
            int32_t status;
            char nick[21];
        } arrive;
        struct {
            uint8_t cmd;
            char reason[128];
        } error;
    } u;
};
#pragma pack(pop)
static_assert(sizeof(RegPacket) == 494, "the packet's in-memory size is fixed");

// The name of a kind ("Popen"), or null for a kind outside the table.
const char* reg_kind_name(int kind);
// The fields a kind carries on the line, or null for a kind outside the table.
const RecordLayout* reg_kind_layout(int kind);

// Writes the line form of packet into out (size bytes; kRegPackedMax always suffice).
// Returns its length, or 0 when refused: a data count above 4096, missing data bytes, or an
// output too small. A kind outside the table is the one kind byte.
[[nodiscard]] int32_t reg_pack(const RegPacket* packet, uint8_t* out, size_t size);

// Reads one packet of exactly length bytes into packet. Returns length, or 0 when refused: a
// text length of 0 or over its limit, a data count above 4096, too few bytes, or bytes left
// over. A refused packet leaves *packet as it was; an accepted one changes only the kind and
// the kind's fields.
[[nodiscard]] int32_t reg_unpack(const uint8_t* in, RegPacket* packet, int32_t length);

// Writes the packet's text form ("Ropen u.open.fid=2 ...") into text, cut to fit size (NUL
// included), and returns the number of characters written. Passwords show no value.
int32_t reg_dump(const RegPacket* packet, char* text, size_t size);

// The client's wrappers.

// Packs packet and sets block to exactly the packed bytes. Returns the length, or 0 (block
// left as it was) when the packet is refused or the block cannot grow.
[[nodiscard]] int32_t reg_encode(const RegPacket* packet, Block& block);

// Unpacks the first length bytes of block into the one decode packet and returns it, or null
// when they are refused or length exceeds the block. The packet stays valid until the next
// reg_decode (a refused one leaves it as it was); its data pointers point into block.
[[nodiscard]] RegPacket* reg_decode(const Block& block, int32_t length);
