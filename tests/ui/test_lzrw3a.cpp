#include "tests/ui/vectors.h"
#include "tools/lzrw3a_compress.h"
#include "ui/lzrw3a.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct Decoded {
    int result;
    std::vector<uint8_t> bytes;
};

using Decoder = int (*)(uint32_t*, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*);

// Decodes from an exact-size heap copy of the stream into an exact-size room, so the
// sanitizers see any read or write past either end.
Decoded decode(const std::vector<uint8_t>& stream, uint32_t room,
               Decoder decoder = lzrw3a_decompress) {
    std::unique_ptr<uint8_t[]> src(new uint8_t[stream.size()]);
    if (!stream.empty()) std::memcpy(src.get(), stream.data(), stream.size());
    std::unique_ptr<uint8_t[]> dst(new uint8_t[room]);
    static uint32_t table[kLzrw3aSlots];
    uint32_t n = 12345;
    int result = decoder(table, src.get(), uint32_t(stream.size()), dst.get(), room, &n);
    EXPECT_LE(n, room);
    return {result, std::vector<uint8_t>(dst.get(), dst.get() + n)};
}

std::vector<uint8_t> packed_of(const std::vector<uint8_t>& raw) {
    static uint32_t table[kLzrw3aSlots];
    std::vector<uint8_t> packed(lzrw3a_bound(uint32_t(raw.size())));
    uint32_t n = 0;
    EXPECT_EQ(lzrw3a_compress(table, raw.data(), uint32_t(raw.size()), packed.data(),
                              uint32_t(packed.size()), &n),
              0);
    packed.resize(n);
    return packed;
}

std::vector<uint8_t> bytes_of(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

TEST(Lzrw3aDecode, EveryVectorDecodesToItsInput) {
    for (const auto& v : lzrw3a_vectors()) {
        SCOPED_TRACE(v.name);
        bool ok_raw = false, ok_packed = false;
        auto raw = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".raw", &ok_raw);
        auto packed = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".lzrw3a", &ok_packed);
        ASSERT_TRUE(ok_raw && ok_packed);
        ASSERT_GE(packed.size(), 4u);
        EXPECT_EQ(packed[0], v.flag);
        Decoded d = decode(packed, uint32_t(raw.size()));
        EXPECT_EQ(d.result, kLzrw3aOk);
        EXPECT_EQ(d.bytes, raw);
        // A generous room changes nothing for a valid stream.
        Decoded roomy = decode(packed, uint32_t(raw.size()) + 100);
        EXPECT_EQ(roomy.result, kLzrw3aOk);
        EXPECT_EQ(roomy.bytes, raw);
    }
}

TEST(Lzrw3aDecode, RoomOneShortStopsAtTheRoomsEnd) {
    for (const auto& v : lzrw3a_vectors()) {
        auto raw = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".raw");
        if (raw.empty()) continue;
        SCOPED_TRACE(v.name);
        auto packed = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".lzrw3a");
        Decoded d = decode(packed, uint32_t(raw.size()) - 1);
        EXPECT_EQ(d.result, kLzrw3aRoomEnd);
        // What was written before stopping is a prefix of the real output.
        ASSERT_LE(d.bytes.size(), raw.size());
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), raw.begin()));
    }
}

TEST(Lzrw3aDecode, TruncatedStreamsStopInsideTheirInput) {
    for (const auto& v : lzrw3a_vectors()) {
        if (v.flag != 0) continue;
        SCOPED_TRACE(v.name);
        auto raw = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".raw");
        auto packed = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".lzrw3a");
        // Every cut of the small streams, a handful of the big ones.
        std::vector<size_t> cuts;
        if (packed.size() < 700) {
            for (size_t c = 0; c < packed.size(); ++c) cuts.push_back(c);
        } else {
            cuts = {0, 3, 4, 5, 6, 7, packed.size() / 2, packed.size() - 2, packed.size() - 1};
        }
        for (size_t cut : cuts) {
            std::vector<uint8_t> part(packed.begin(), packed.begin() + long(cut));
            Decoded d = decode(part, uint32_t(raw.size()));
            EXPECT_EQ(d.result, kLzrw3aOk) << "cut " << cut;
            EXPECT_LT(d.bytes.size(), raw.size()) << "cut " << cut;
            EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), raw.begin())) << "cut " << cut;
        }
    }
}

// Whole groups far from both ends skip the checks per item. Streams long enough for that, cut,
// spoilt and given rooms around where the checked decoding takes over, decode to exactly what
// the checked decoder gives: result, length and bytes.
TEST(Lzrw3aDecode, FastPathGivesTheCheckedResults) {
    struct Source {
        std::string name;
        std::vector<uint8_t> raw, packed;
    };
    std::vector<Source> sources;
    for (const char* name : {"text20k", "img64x48", "run5000", "img640x480"}) {
        bool rawRead = false, packedRead = false;
        auto raw = read_whole_file(lzrw3a_vector_dir() + "/" + name + ".raw", &rawRead);
        auto packed = read_whole_file(lzrw3a_vector_dir() + "/" + name + ".lzrw3a", &packedRead);
        // Without the vectors beside the checkout, fail here rather than read past nothing.
        ASSERT_TRUE(rawRead && packedRead && !packed.empty())
            << name << " in " << lzrw3a_vector_dir();
        sources.push_back({name, raw, packed});
    }
    // Runs of every short period, so copies come from 1 to 10 bytes back, on both sides of
    // the 8 bytes below which a copy goes byte by byte; noise between them.
    std::vector<uint8_t> periods;
    uint32_t x = 0x2468ACE1;
    for (int period = 1; period <= 10; ++period) {
        for (int k = 0; k < 200; ++k) periods.push_back(uint8_t('a' + k % period));
        for (int k = 0; k < 40; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            periods.push_back(uint8_t(x >> 24));
        }
    }
    sources.push_back({"periods", periods, packed_of(periods)});

    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        ASSERT_EQ(src.packed[0], kLzrw3aCompressed);
        const uint32_t size = uint32_t(src.raw.size());
        const size_t len = src.packed.size();
        struct Variant {
            std::string what;
            std::vector<uint8_t> stream;
            uint32_t room;
        };
        std::vector<Variant> variants;
        // Rooms where the last groups are decoded checked: a group's worst case and its
        // copies' slack is 294 bytes.
        for (uint32_t shortBy : {0u, 1u, 17u, 18u, 293u, 294u, 295u, size / 2})
            variants.push_back({"room short by " + std::to_string(shortBy), src.packed,
                                size > shortBy ? size - shortBy : 0});
        // Inputs that end near a whole group's worst case of 34 bytes.
        for (size_t cutBy : {1u, 33u, 34u, 35u, 36u})
            variants.push_back(
                {"cut by " + std::to_string(cutBy),
                 std::vector<uint8_t>(src.packed.begin(), src.packed.end() - long(cutBy)), size});
        // Spoilt control words and items: copies from other slots, lengths, literals for copies.
        for (size_t at : {size_t(4), size_t(5), size_t(6), len / 3, len / 2, len - 40})
            for (uint8_t flip : {uint8_t(0x01), uint8_t(0x0F), uint8_t(0xF0), uint8_t(0xFF)}) {
                std::vector<uint8_t> spoilt = src.packed;
                spoilt[at] ^= flip;
                variants.push_back(
                    {"byte " + std::to_string(at) + " ^ " + std::to_string(flip), spoilt, size});
            }
        for (const Variant& v : variants) {
            Decoded fast = decode(v.stream, v.room);
            Decoded checked = decode(v.stream, v.room, lzrw3a_decompress_checked);
            EXPECT_EQ(fast.result, checked.result) << v.what;
            EXPECT_EQ(fast.bytes, checked.bytes) << v.what;
        }
        Decoded whole = decode(src.packed, size);
        EXPECT_EQ(whole.result, kLzrw3aOk);
        EXPECT_EQ(whole.bytes, src.raw);
    }
}

TEST(Lzrw3aDecode, HandMadeStreams) {
    struct Case {
        const char* why;
        std::vector<uint8_t> stream;
        uint32_t room;
        int result;
        std::vector<uint8_t> out;
    };
    const std::vector<Case> cases = {
        {"shorter than the flag header", {0, 0, 0}, 10, kLzrw3aOk, {}},
        {"empty compressed body", {0, 0, 0, 0}, 10, kLzrw3aOk, {}},
        {"stored block", {1, 9, 9, 9, 'h', 'i'}, 10, kLzrw3aOk, bytes_of("hi")},
        {"stored block wider than the room",
         {1, 0, 0, 0, 'a', 'b', 'c'},
         2,
         kLzrw3aRoomEnd,
         bytes_of("ab")},
        {"literals only", {0, 0, 0, 0, 0x00, 0x00, 'A', 'B', 'C'}, 3, kLzrw3aOk, bytes_of("ABC")},
        {"unused control bits are never read",
         {0, 0, 0, 0, 0x00, 0xFF, 'x'},
         5,
         kLzrw3aOk,
         bytes_of("x")},
        {"copy of 5 from the starting table",
         {0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00},
         5,
         kLzrw3aOk,
         bytes_of("12345")},
        {"copy of 18 from the highest slot",
         {0, 0, 0, 0, 0x01, 0x00, 0xFF, 0xFF},
         18,
         kLzrw3aOk,
         bytes_of("123456789012345678")},
        {"copy then literal",
         {0, 0, 0, 0, 0x01, 0x00, 0x50, 0x07, 'z'},
         4,
         kLzrw3aOk,
         bytes_of("123z")},
        {"any flag but 1 reads as compressed",
         {7, 0, 0, 0, 0x00, 0x00, 'q'},
         1,
         kLzrw3aOk,
         bytes_of("q")},
        {"copy wider than the room", {0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00}, 4, kLzrw3aRoomEnd, {}},
        {"literal beyond the room",
         {0, 0, 0, 0, 0x00, 0x00, 'a', 'b'},
         1,
         kLzrw3aRoomEnd,
         bytes_of("a")},
        {"zero room", {0, 0, 0, 0, 0x00, 0x00, 'a'}, 0, kLzrw3aRoomEnd, {}},
        {"half a control word", {0, 0, 0, 0, 0x01}, 10, kLzrw3aOk, {}},
        {"control word and nothing", {0, 0, 0, 0, 0x01, 0x00}, 10, kLzrw3aOk, {}},
        {"copy item cut after its first byte",
         {0, 0, 0, 0, 0x02, 0x00, 'a', 0x0F},
         10,
         kLzrw3aOk,
         bytes_of("a")},
        // 16 literals fill a group; then a copy from the start string and one of position 0,
        // which the third literal put at the partition of "abc".
        {"second group",
         {0,   0,   0,   0,   0,   0,   'a', 'b', 'c',  'd',  'e',  'f',  'g',  'h',
          'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 0x03, 0x00, 0x00, 0x00, 0x50, 0xE8},
         22,
         kLzrw3aOk,
         bytes_of("abcdefghijklmnop123abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Decoded d = decode(c.stream, c.room);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.bytes, c.out);
    }
}

TEST(Lzrw3aDecode, TableFollowsTheInsertionOrder) {
    // The third literal puts position 0 at 0x070 (the partition of "aaa", cycle 0); the copy
    // of it then inserts the pending positions 1 and 2 at 0x071 and 0x072 and its own, 3,
    // under its slot's partition at 0x073. Slot 0x074 is still the start string; slot 0x072
    // is position 2.
    const std::vector<uint8_t> stream = {0,   0,    0,    0,    0x38, 0x00, 'a', 'a',
                                         'a', 0x00, 0x70, 0x00, 0x74, 0x00, 0x72};
    Decoded d = decode(stream, 12);
    EXPECT_EQ(d.result, kLzrw3aOk);
    EXPECT_EQ(d.bytes, bytes_of("aaaaaa123aaa"));
}

TEST(Lzrw3aEntry, IdentityAndActions) {
    alignas(4) static uint8_t work[20480];
    uintptr_t out = 0;
    ASSERT_EQ(lzrw3a_compress_entry(kLzrw3aActionIdentity, work, nullptr, 0, nullptr, &out), 0);
    const auto* id = reinterpret_cast<const Lzrw3aIdentity*>(out);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->id, 0x01B90B91u);
    EXPECT_EQ(id->memory, 16400u);
    EXPECT_STREQ(id->name, "LZRW3-A");
    EXPECT_STREQ(id->version, "1.0");
    EXPECT_LE(kLzrw3aTableBytes, sizeof work);

    const uint8_t stream[] = {0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00};
    uint8_t dst[8] = {};
    out = sizeof dst;
    EXPECT_EQ(
        lzrw3a_compress_entry(kLzrw3aActionDecompress, work, stream, sizeof stream, dst, &out),
        kLzrw3aOk);
    EXPECT_EQ(out, 5u);
    EXPECT_EQ(std::memcmp(dst, "12345", 5), 0);

    out = sizeof dst;
    EXPECT_EQ(lzrw3a_compress_entry(kLzrw3aActionCompress, work, stream, sizeof stream, dst, &out),
              kLzrw3aBadAction);
    EXPECT_EQ(lzrw3a_compress_entry(9, work, stream, sizeof stream, dst, &out), kLzrw3aBadAction);
}

TEST(Lzrw3aHash, WorkedValues) {
    struct Row {
        const char* three;
        uint32_t base;
    };
    const Row rows[] = {
        {"aaa", 0x070}, {"123", 0x780}, {"901", 0xB10}, {"012", 0xAC8}, {"abc", 0x5E8}};
    for (const auto& r : rows)
        EXPECT_EQ(lzrw3a_hash(reinterpret_cast<const uint8_t*>(r.three)), r.base) << r.three;
}

} // namespace
