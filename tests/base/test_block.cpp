/*
 * Checks that Block owns a counted run of bytes through construction, resizing, copying, moving
 * and set, and that a refused or failed operation leaves it usable. The two helpers turn a block
 * into a string, one from its bytes and one from what the stream operator writes, so that the
 * tests can compare values. Storage failures are armed through mem_fail_next, whose setting
 * outlives a single call, so the test that uses it holds a MemFailureReset.
 */
#include "base/Block.h"
#include "base/mem.h"
#include "tests/base/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

namespace {
// Goes by length() and not by a terminator, so zero bytes count. An empty block passes null with a
// count of 0, which gives an empty string.
std::string bytes(const Block& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), std::size_t(b.length()));
}

std::string printed(const Block& b) {
    std::ostringstream out;
    out << b;
    return out.str();
}
} // namespace

TEST(Block, EmptyBlockHasNullDataAndPrintsItsSize) {
    Block b;
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.length(), 0);
    EXPECT_EQ(printed(b), "<block size=0>");
    Block three("abc", 3);
    EXPECT_EQ(printed(three), "<block size=3>") << "the bytes are never printed";
}

TEST(Block, ResizeKeepsTheLeadingBytes) {
    Block b("abc", 3);
    ASSERT_EQ(b.resize(5), 1);
    EXPECT_EQ(b.length(), 5);
    EXPECT_EQ(std::memcmp(b.data(), "abc", 3), 0);
    ASSERT_EQ(b.resize(2), 1);
    EXPECT_EQ(bytes(b), "ab");
    ASSERT_EQ(b.resize(0), 1);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.length(), 0);
    // The block is back to null data here, so this checks growing from nothing after a shrink to
    // zero. What the four new bytes hold is not checked.
    ASSERT_EQ(b.resize(4), 1);
    EXPECT_EQ(b.length(), 4);
    EXPECT_NE(b.data(), nullptr);
}

TEST(Block, ZeroBytesAreData) {
    const char raw[] = {'a', 0, 0, 'b'};
    Block b(raw, 4);
    EXPECT_EQ(b.length(), 4);
    EXPECT_EQ(bytes(b), std::string(raw, 4));
}

TEST(Block, CopiesNeverShareTheirBytes) {
    Block source("hello", 5);
    Block copy(source);
    ASSERT_NE(copy.data(), source.data());
    copy.data()[0] = 'J';
    EXPECT_EQ(bytes(source), "hello");
    EXPECT_EQ(bytes(copy), "Jello");

    // Assignment copies too: a shallow one would free the same bytes twice.
    Block assigned("xy", 2);
    assigned = source;
    ASSERT_NE(assigned.data(), source.data());
    assigned.data()[4] = '!';
    EXPECT_EQ(bytes(source), "hello");
    EXPECT_EQ(bytes(assigned), "hell!");
    Block& alias = assigned; // self-assignment
    // Source and target are one object: an assignment that released its bytes before copying them
    // would lose them here.
    assigned = alias;
    EXPECT_EQ(bytes(assigned), "hell!");
    assigned = Block();
    EXPECT_EQ(assigned.data(), nullptr);
    EXPECT_EQ(Block(Block()).length(), 0);

    Block moved(std::move(copy));
    EXPECT_EQ(bytes(moved), "Jello");
    // The moved-from block is read on purpose: a move must leave it empty, with null data, and not
    // merely valid.
    EXPECT_EQ(copy.length(), 0);
    EXPECT_EQ(copy.data(), nullptr);
}

TEST(Block, NegativeSizesAreRefused) {
    Block b("abcd", 4);
    EXPECT_EQ(b.resize(-1), 0);
    EXPECT_EQ(bytes(b), "abcd") << "a refused resize changes nothing";
    b.set("zz", -2);
    EXPECT_EQ(bytes(b), "abcd");
    Block c("abcd", -4);
    EXPECT_EQ(c.length(), 0);
    EXPECT_EQ(c.data(), nullptr);
}

TEST(Block, Set) {
    struct Row {
        const char* start;
        int32_t start_length;
        const char* data;
        int32_t n;
        const char* expected;
        const char* why;
    } rows[] = {
        {"abc", 3, "wxyz", 4, "wxyz", "grows"},
        {"abcdef", 6, "q", 1, "q", "shrinks"},
        {"abc", 3, "zzz", 0, "", "n = 0 empties"},
        {"abc", 3, nullptr, 2, "abc", "no data to copy: unchanged"},
        {"", 0, "new", 3, "new", "from empty"},
    };
    for (const Row& r : rows) {
        Block b(r.start, r.start_length);
        b.set(r.data, r.n);
        EXPECT_EQ(bytes(b), r.expected) << r.why;
        // Null data and zero length must go together in both directions, so a caller can test
        // either one.
        EXPECT_EQ(b.data() == nullptr, b.length() == 0) << r.why;
    }
    Block self("0123456789", 10);
    // The source lies inside the storage being replaced, so set may not release or overwrite it
    // before the copy is done. Three bytes from offset 4 of "0123456789" are "456".
    self.set(self.data() + 4, 3); // from its own bytes
    EXPECT_EQ(bytes(self), "456");
    self.set(self.data(), self.length());
    EXPECT_EQ(bytes(self), "456");
}

TEST(Block, FailedStorageLeavesTheBlockAsItWas) {
    MemFailureReset reset;
    Block b("abc", 3);
    // Each arming covers just the next allocation, so it is repeated before every operation that
    // needs storage.
    mem_fail_next(1);
    EXPECT_EQ(b.resize(100), 0);
    EXPECT_EQ(bytes(b), "abc");
    mem_fail_next(1);
    b.set("longer text", 11);
    EXPECT_EQ(bytes(b), "abc");
    mem_fail_next(1);
    Block copy(b);
    EXPECT_EQ(copy.length(), 0) << "a copy without storage stays empty";
    EXPECT_EQ(copy.data(), nullptr);
    Block target("keep", 4);
    mem_fail_next(1);
    target = b;
    // The old bytes survive, so assignment may not give up its storage until the new storage is
    // there.
    EXPECT_EQ(bytes(target), "keep");
}
