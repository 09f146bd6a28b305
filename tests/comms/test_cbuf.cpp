/*
 * Drives a byte ring of fixed size through its single-byte and block calls and checks that bytes
 * come out in the order they went in, across the wrap. The cases share no state: those that move
 * bytes allocate a ring of their own with cb_alloc and release it with free. They also check the
 * ring's own fields, count for what is held now and hwm for the most it has held.
 */
#include "comms/cbuf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
// Shrinks the string to what cb_read returned, so asking for 10 bytes of a ring that holds 4 gives
// a string of 4.
std::string read_all(cbuf* ring, int n) {
    std::string out(size_t(n), '\0');
    int got = cb_read(ring, reinterpret_cast<uint8_t*>(out.data()), n);
    out.resize(size_t(got));
    return out;
}
const uint8_t* u(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}
} // namespace

TEST(Cbuf, FullRingRefusesAndWrapsInTwoRuns) {
    cbuf* ring = cb_alloc(4);
    ASSERT_NE(ring, nullptr);
    for (char c : std::string("abcd")) ASSERT_EQ(cb_putc(ring, c), 0);
    EXPECT_EQ(cb_putc(ring, 'x'), -1);
    EXPECT_EQ(ring->hwm, 4);
    EXPECT_EQ(read_all(ring, 3), "abc");
    EXPECT_EQ(cb_write(ring, u("efg"), 3), 3);
    // Seven bytes into four slots leave head at 7 mod 4 = 3, the slot where d still waits. The
    // ring is full again, with count at 4.
    EXPECT_EQ(ring->head, 3) << "the write wrapped";
    EXPECT_EQ(read_all(ring, 10), "defg") << "d from the end of the ring, then the wrapped bytes";
    EXPECT_EQ(ring->count, 0);
    EXPECT_EQ(cb_getc(ring), -1);
    std::free(ring);
}

TEST(Cbuf, WriteCopiesOnlyWhatFits) {
    struct Row {
        int size;
        int prefill;
        int n;
        int copied;
    } rows[] = {
        {4, 0, 10, 4}, {4, 3, 10, 1}, {4, 4, 1, 0}, {7, 2, 5, 5}, {1, 0, 1, 1}, {16, 15, 0, 0},
    };
    for (const Row& row : rows) {
        cbuf* ring = cb_alloc(row.size);
        for (int i = 0; i < row.prefill; ++i) ASSERT_EQ(cb_putc(ring, 'p'), 0);
        std::string data(size_t(row.n), 'w');
        EXPECT_EQ(cb_write(ring, u(data.c_str()), row.n), row.copied)
            << row.size << "/" << row.prefill << "/" << row.n;
        EXPECT_EQ(ring->count, row.prefill + row.copied);
        EXPECT_EQ(ring->hwm, row.prefill + row.copied);
        std::free(ring);
    }
}

TEST(Cbuf, GetcFollowsPutcAcrossManyWraps) {
    cbuf* ring = cb_alloc(5);
    int next_in = 0, next_out = 0;
    for (int round = 0; round < 40; ++round) {
        int burst = round % 6;
        // next_in moves on only for accepted bytes, so a refusal leaves no gap: round 4 leaves
        // four bytes in the ring, round 5 offers five more and one fits.
        for (int i = 0; i < burst; ++i)
            if (cb_putc(ring, next_in & 0xFF) == 0) ++next_in;
        for (int i = 0; i < (round % 4); ++i) {
            int c = cb_getc(ring);
            if (c < 0) break;
            EXPECT_EQ(c, next_out++ & 0xFF);
        }
        EXPECT_EQ(ring->count, next_in - next_out);
        EXPECT_LE(ring->count, 5);
    }
    std::free(ring);
}

TEST(Cbuf, AllocRefusesSizesTheHeaderCannotHold) {
    EXPECT_EQ(cb_alloc(0), nullptr);
    EXPECT_EQ(cb_alloc(-1), nullptr);
    EXPECT_EQ(cb_alloc(40000), nullptr) << "size is a signed 16-bit field";
}

TEST(Cbuf, OperationsLieInOneStretch) {
    auto inside = [](const void* fn) {
        auto* p = static_cast<const char*>(fn);
        auto* start = static_cast<const char*>(cb_code_start());
        return p >= start && p < start + cb_code_length();
    };
    EXPECT_GT(cb_code_length(), 0u);
    EXPECT_TRUE(inside(reinterpret_cast<const void*>(&cb_putc)));
    EXPECT_TRUE(inside(reinterpret_cast<const void*>(&cb_read)));
    EXPECT_FALSE(inside(reinterpret_cast<const void*>(&cb_alloc)))
        << "not called at interrupt time";
}
