/*
 * Checks the LZRW3-A compressor against stored vectors and against the decoder. The helpers
 * compress() and decompress() size the output, check the return code and cut the result to the
 * length reported. The vector test wants the exact bytes of the expected stream, so a compressor
 * that packs differently fails even if its output still decodes. The round-trip test takes edge
 * lengths and patterns through both helpers, and the last test gives the compressor too little
 * room.
 */
#include "tests/ui/vectors.h"
#include "tools/lzrw3a_compress.h"
#include "ui/lzrw3a.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t g_table[kLzrw3aSlots];

std::vector<uint8_t> compress(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(lzrw3a_bound(uint32_t(in.size())));
    uint32_t n = 0;
    EXPECT_EQ(lzrw3a_compress(g_table, in.data(), uint32_t(in.size()), out.data(),
                              uint32_t(out.size()), &n),
              0);
    out.resize(n);
    return out;
}

std::vector<uint8_t> decompress(const std::vector<uint8_t>& stream, uint32_t room) {
    std::vector<uint8_t> out(room);
    uint32_t n = 0;
    EXPECT_EQ(
        lzrw3a_decompress(g_table, stream.data(), uint32_t(stream.size()), out.data(), room, &n),
        kLzrw3aOk);
    out.resize(n);
    return out;
}

TEST(Lzrw3aCompress, EveryVectorByteForByte) {
    for (const auto& v : lzrw3a_vectors()) {
        SCOPED_TRACE(v.name);
        bool ok = false;
        auto raw = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".raw", &ok);
        ASSERT_TRUE(ok);
        auto expected = read_whole_file(lzrw3a_vector_dir() + "/" + v.name + ".lzrw3a");
        EXPECT_EQ(compress(raw), expected);
    }
}

// The seed must not be 0, since shifts and XORs of zero stay zero. Seed 1 becomes 0x42021 after
// one round, whose top byte gives 0 as the first output.
std::vector<uint8_t> xorshift_bytes(uint32_t seed, size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return out;
}

TEST(Lzrw3aCompress, RoundTripsAndNeverGrowsPastAStoredBlock) {
    struct Case {
        const char* why;
        std::vector<uint8_t> input;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"17 bytes: no search", std::vector<uint8_t>(17, 'x')},
        {"18 bytes: first search", std::vector<uint8_t>(18, 'x')},
        {"exactly 288: the unchecked stretch", std::vector<uint8_t>(288, 0)},
        {"start string inside the data", {}},
        {"random", xorshift_bytes(0x1234, 4000)},
        {"random with long repeats", {}},
        {"two-byte period", {}},
        {"group ends on the last item", {}},
    };
    // The empty inputs above are filled in by index, so a case inserted before them shifts 4, 6, 7
    // and 8.
    for (int i = 0; i < 300; ++i) cases[4].input.push_back(uint8_t("x123456789012345678"[i % 19]));
    auto noise = xorshift_bytes(99, 700);
    for (int r = 0; r < 5; ++r)
        cases[6].input.insert(cases[6].input.end(), noise.begin(), noise.end());
    for (int i = 0; i < 1001; ++i) cases[7].input.push_back(i & 1 ? 0xAA : 0x55);
    cases[8].input = std::vector<uint8_t>(18 * 16, 'q'); // 16 copies: a group ends exactly
    for (int len = 0; len < 80; ++len) {
        auto mixed = xorshift_bytes(uint32_t(len) + 7, size_t(len));
        for (int k = 0; k < len; k += 3) mixed[size_t(k)] = 'm';
        cases.push_back({"short mixed", mixed});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto packed = compress(c.input);
        ASSERT_GE(packed.size(), 4u);
        // For the empty input the two limits leave exactly 4 bytes, the room a stored block adds
        // to its data.
        EXPECT_LE(packed.size(), c.input.size() + 4);
        if (packed[0] == kLzrw3aCompressed) {
            EXPECT_LE(packed.size(), c.input.size());
        }
        EXPECT_EQ(decompress(packed, uint32_t(c.input.size())), c.input);
    }
}

// 100 bytes may need 104, so 103 is one short, however well this input would pack. n starts at 99
// so that the 0 shows the call wrote it.
TEST(Lzrw3aCompress, OutputRoomTooSmall) {
    std::vector<uint8_t> in(100, 'a');
    std::vector<uint8_t> out(103);
    uint32_t n = 99;
    EXPECT_EQ(lzrw3a_compress(g_table, in.data(), 100, out.data(), 103, &n), -1);
    EXPECT_EQ(n, 0u);
}

} // namespace
