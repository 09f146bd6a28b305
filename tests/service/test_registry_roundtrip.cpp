// Round trips of every packet kind and record type, built from the layout tables: whatever a
// layout says a kind carries must come back from the line as it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "service/registry.h"

namespace {

// Fills the fields of a layout with values drawn from rng: texts of any length up to their
// width (never NUL inside), ints over their whole range, data runs of random length.
void fill(const RecordLayout& layout, uint8_t* base, std::mt19937& rng, int mode,
          std::vector<uint8_t>& pool) {
    // Mode 0 draws random values, mode 1 drives ints, texts and data runs to an extreme, and mode
    // 2 gives zeros and empties. A Char has no extreme of its own, so it stays random in mode 1.
    for (uint16_t i = 0; i < layout.count; ++i) {
        const FieldLayout& f = layout.fields[i];
        uint8_t* p = base + f.offset;
        switch (f.type) {
        case FieldType::Int32: {
            // The lowest int is written as a subtraction because 2147483648 does not fit an int,
            // so its negation would not be an int constant.
            int32_t v = mode == 0 ? int32_t(rng()) : (mode == 1 ? -2147483647 - 1 : 0);
            std::memcpy(p, &v, 4);
            break;
        }
        case FieldType::Int16: {
            int16_t v = mode == 0 ? int16_t(rng()) : (mode == 1 ? -32768 : 0);
            std::memcpy(p, &v, 2);
            break;
        }
        case FieldType::Char:
            *p = mode == 2 ? 0 : uint8_t(rng());
            break;
        case FieldType::Text: {
            // The remainder lies between 0 and width - 1, which leaves room for the NUL: a width
            // of 16 gives at most 15 characters, with the NUL at p[15].
            size_t n = mode == 0 ? rng() % f.width : (mode == 1 ? f.width - 1u : 0u);
            for (size_t k = 0; k < n; ++k) p[k] = uint8_t(1 + rng() % 255);
            p[n] = 0;
            break;
        }
        case FieldType::Data: {
            int32_t n = mode == 0 ? int32_t(rng() % 300) : (mode == 1 ? kRegDataMax : 0);
            // The run's start is kept as an index, since push_back may move the pool's storage;
            // the address is taken only once the run is complete.
            size_t at = pool.size();
            for (int32_t k = 0; k < n; ++k) pool.push_back(uint8_t(rng()));
            std::memcpy(p, &n, 4);
            const uint8_t* data = n ? pool.data() + at : nullptr;
            // What goes into the record is the pointer itself, so the pool must outlive the record
            // and must not move while the record is in use.
            std::memcpy(base + f.dataOffset, &data, sizeof data);
            break;
        }
        case FieldType::Record:
            // The nested record's own start becomes the base, because its layout counts offsets,
            // dataOffset included, from there.
            fill(*f.nested, p, rng, mode, pool);
            break;
        }
    }
}

// Compares the fields of a layout, the way a reader of the record would see them.
void expectSame(const RecordLayout& layout, const uint8_t* a, const uint8_t* b,
                const std::string& where) {
    for (uint16_t i = 0; i < layout.count; ++i) {
        const FieldLayout& f = layout.fields[i];
        SCOPED_TRACE(where + "." + f.name);
        const uint8_t* pa = a + f.offset;
        const uint8_t* pb = b + f.offset;
        switch (f.type) {
        case FieldType::Int32:
            EXPECT_EQ(std::memcmp(pa, pb, 4), 0);
            break;
        case FieldType::Int16:
            EXPECT_EQ(std::memcmp(pa, pb, 2), 0);
            break;
        case FieldType::Char:
            EXPECT_EQ(*pa, *pb);
            break;
        case FieldType::Text:
            // Texts count only up to their NUL; whatever lies behind it in the field may differ
            // between the two records.
            EXPECT_STREQ(reinterpret_cast<const char*>(pa), reinterpret_cast<const char*>(pb));
            break;
        case FieldType::Data: {
            int32_t na, nb;
            std::memcpy(&na, pa, 4);
            std::memcpy(&nb, pb, 4);
            // The lengths must agree before the bytes are compared, because memcmp reads na bytes
            // from both sides.
            ASSERT_EQ(na, nb);
            const uint8_t *da, *db;
            std::memcpy(&da, a + f.dataOffset, sizeof da);
            std::memcpy(&db, b + f.dataOffset, sizeof db);
            // An empty run has a null pointer on the filled side, so neither pointer is looked at
            // when the length is 0.
            if (na > 0) {
                EXPECT_EQ(std::memcmp(da, db, size_t(na)), 0);
            }
            break;
        }
        case FieldType::Record:
            expectSame(*f.nested, pa, pb, where);
            break;
        }
    }
}

TEST(RegRoundTrip, EveryKindComesBackAsItWent) {
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int kind = 0; kind < kRegKindCount; ++kind) {
        const RecordLayout& layout = *reg_kind_layout(kind);
        for (int mode = 0; mode < 3; ++mode) {
            // Only mode 0 varies in lengths and int values, so it gets 20 rounds; the two fixed
            // modes get one each.
            for (int round = 0; round < (mode == 0 ? 20 : 1); ++round) {
                SCOPED_TRACE(std::string(reg_kind_name(kind)) + " mode " + std::to_string(mode));
                std::vector<uint8_t> pool;
                // Reserving up front keeps the pool in place while fill stores pointers into it,
                // as long as one packet's runs total no more than twice kRegDataMax.
                pool.reserve(2 * kRegDataMax);
                RegPacket p;
                std::memset(&p, 0, sizeof p);
                p.kind = uint8_t(kind);
                fill(layout, reinterpret_cast<uint8_t*>(&p), rng, mode, pool);

                std::vector<uint8_t> out(kRegPackedMax);
                int32_t n = reg_pack(&p, out.data(), out.size());
                // This must hold before the resize: a negative result cast to size_t would ask for
                // an enormous vector.
                ASSERT_GT(n, 0);
                out.resize(size_t(n));

                RegPacket back;
                // The filler makes a field that the unpacker leaves unwritten differ from the
                // source; over zeroed memory, mode 2 would match by accident.
                std::memset(&back, 0x5A, sizeof back);
                ASSERT_EQ(reg_unpack(out.data(), &back, n), n);
                EXPECT_EQ(back.kind, kind);
                expectSame(layout, reinterpret_cast<const uint8_t*>(&p),
                           reinterpret_cast<const uint8_t*>(&back), reg_kind_name(kind));

                std::vector<uint8_t> again(kRegPackedMax);
                // Packing the unpacked packet again must give identical bytes, which checks the
                // whole encoding and not just the fields as expectSame reads them.
                ASSERT_EQ(reg_pack(&back, again.data(), again.size()), n);
                again.resize(size_t(n));
                EXPECT_EQ(again, out);
            }
        }
    }
}

TEST(RecordRoundTrip, EveryTypeComesBackAsItWent) {
    std::mt19937 rng(99);
    for (const RecordType& type : recordTypes) {
        for (int mode = 0; mode < 3; ++mode) {
            for (int round = 0; round < (mode == 0 ? 20 : 1); ++round) {
                SCOPED_TRACE(std::string(type.name) + " mode " + std::to_string(mode));
                std::vector<uint8_t> pool;
                // The raw bytes stand in for a record struct, so they are aligned for its widest
                // members, such as data pointers.
                alignas(8) uint8_t rec[kRecordLineMax] = {};
                fill(*type.layout, rec, rng, mode, pool);

                // Followed by foreign bytes: the unpacker takes only its own.
                uint8_t out[kRecordLineMax + 4];
                // This pack is given no buffer size, so out has to be large enough for any record
                // type beforehand.
                int32_t n = type.pack(rec, out);
                ASSERT_GT(n, 0);
                ASSERT_LE(n, type.longest);
                // With every text and data run at full length, the record must reach longest
                // exactly, so the table's figure is a tight bound and not merely a sufficient one.
                if (mode == 1) {
                    EXPECT_EQ(n, type.longest);
                }
                std::memset(out + n, 0xEE, 4);

                alignas(8) uint8_t back[kRecordLineMax];
                std::memset(back, 0x5A, sizeof back);
                // The unpacker is offered n + 4 bytes and must report n, the count it used.
                ASSERT_EQ(type.unpack(out, back, n + 4), n);
                expectSame(*type.layout, rec, back, type.name);

                uint8_t again[kRecordLineMax];
                ASSERT_EQ(type.pack(back, again), n);
                EXPECT_EQ(std::memcmp(again, out, size_t(n)), 0);
            }
        }
    }
}

// Each text of each kind at exactly its limit is taken, one over is refused, and one whose
// last byte is not a NUL is taken one character shorter.
TEST(RegRoundTrip, EveryTextLimitHolds) {
    auto texts = [](const RecordLayout& layout, uint16_t base, auto&& each) -> void {
        // A lambda cannot call itself by name, so walk receives itself as self. The offsets add up
        // on the way down: a text at 4 inside a record at 8 is reported at 12.
        auto walk = [&](auto&& self, const RecordLayout& l, uint16_t at) -> void {
            for (uint16_t i = 0; i < l.count; ++i) {
                const FieldLayout& f = l.fields[i];
                if (f.type == FieldType::Text) each(f, uint16_t(at + f.offset));
                if (f.type == FieldType::Record) self(self, *f.nested, uint16_t(at + f.offset));
            }
        };
        walk(walk, layout, base);
    };
    for (int kind = 0; kind < kRegKindCount; ++kind) {
        texts(*reg_kind_layout(kind), 0, [&](const FieldLayout& f, uint16_t offset) {
            SCOPED_TRACE(std::string(reg_kind_name(kind)) + " " + f.name);
            RegPacket p;
            std::memset(&p, 0, sizeof p);
            p.kind = uint8_t(kind);
            uint8_t* field = reinterpret_cast<uint8_t*>(&p) + offset;
            // Only this text is filled; the rest of the packet stays zero, so a full run of '~' in
            // the output can belong only to this field.
            std::memset(field, '~', f.width - 1u);
            std::vector<uint8_t> out(kRegPackedMax);
            int32_t n = reg_pack(&p, out.data(), out.size());
            out.resize(size_t(n));
            // Find the field: its length, then width - 1 '~' and the NUL.
            std::vector<uint8_t> needle{uint8_t(f.width >> 8), uint8_t(f.width)};
            needle.insert(needle.end(), f.width - 1u, '~');
            needle.push_back(0);
            auto it = std::search(out.begin(), out.end(), needle.begin(), needle.end());
            // A failure here leaves only this callback, and the remaining texts are still tried.
            ASSERT_NE(it, out.end());
            size_t at = size_t(it - out.begin());

            RegPacket back;
            EXPECT_EQ(reg_unpack(out.data(), &back, n), n);

            std::vector<uint8_t> over = out;
            // The length is two bytes, high byte first, and both are rewritten because adding one
            // can carry: 255 is 0, 255 and 256 is 1, 0.
            over[at] = uint8_t((f.width + 1) >> 8), over[at + 1] = uint8_t(f.width + 1);
            // The extra character makes the text really as long as its new length says, so the
            // refusal comes from the limit and not from missing bytes.
            over.insert(over.begin() + long(at) + 2, '~');
            EXPECT_EQ(reg_unpack(over.data(), &back, int32_t(over.size())), 0);

            std::vector<uint8_t> noNul = out;
            // The text starts after its two length bytes, so for a width of 16 its last byte, the
            // NUL, is at + 17.
            noNul[at + 2 + f.width - 1] = '!';
            std::memset(&back, 0, sizeof back);
            ASSERT_EQ(reg_unpack(noNul.data(), &back, n), n);
            const char* got = reinterpret_cast<const char*>(&back) + offset;
            // The '!' gives way to a terminating NUL, so only the width - 1 '~' characters remain.
            EXPECT_EQ(std::strlen(got), f.width - 1u);
        });
    }
}

} // namespace
