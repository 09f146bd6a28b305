/*
 * Checks byte queues built from chained 32-byte blocks, and lists of frames filled from those
 * queues, against the pools they draw on. Several cases fill a queue, drain or move it, and
 * compare the pool's free count with its full size, so a lost block shows up. A recorder replaces
 * the fatal-error hook during each fixture case, so damage is reported without ending the program.
 * Queues and lists are destroyed before the pool they came from.
 */
#include "comms/clist.h"
#include "hook_recorder.h"

#include "base/log.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {
// The destructor body runs before the members are destroyed, so the pool goes while the recorder
// is still installed. A test destroys its own queues first, while their pool still exists.
struct Pool : ::testing::Test {
    cblock_pool* pool = cblock_pool_create();
    HookRecorder hooks;
    ~Pool() override { cblock_pool_destroy(pool); }
    std::vector<uint8_t> bytes(int n, int seed = 0) {
        std::vector<uint8_t> v(static_cast<size_t>(n));
        // The step of 7 is odd, so the pattern runs through all 256 values before it repeats.
        // Bytes that slip by a whole block no longer match: byte 32 is 224 above byte 0.
        for (int i = 0; i < n; ++i) v[size_t(i)] = uint8_t(i * 7 + seed);
        return v;
    }
};
} // namespace

TEST_F(Pool, PutcGrowsByBlocksAndGetcGivesThemBack) {
    CLIST* q = qcreate(pool);
    for (int i = 0; i < 33; ++i) ASSERT_EQ(qputc(q, i), 0);
    EXPECT_EQ(q->count, 33);
    EXPECT_EQ(cblock_pool_free_count(pool), kPoolBlocks - 2) << "33 bytes take two blocks";
    for (int i = 0; i < 33; ++i) EXPECT_EQ(qgetc(q), i);
    EXPECT_EQ(qgetc(q), -1);
    EXPECT_EQ(cblock_pool_free_count(pool), kPoolBlocks);
    EXPECT_EQ(q->first, nullptr);
    EXPECT_EQ(q->last, nullptr);
    EXPECT_TRUE(hooks.errors().empty());
    qdestroy(q);
}

TEST_F(Pool, WriteStopsWhenThePoolRunsDry) {
    struct Row {
        int n;
        int accepted;
        const char* why;
    } rows[] = {
        {0, 0, "nothing to write leaves no empty block behind"},
        {31, 31, "fits in one block"},
        {32, 32, "exactly one block"},
        {5120, 5120, "the whole pool"},
        {6000, 5120, "more than the pool: the count of what fitted"},
    };
    for (const Row& row : rows) {
        CLIST* q = qcreate(pool);
        auto data = bytes(row.n);
        EXPECT_EQ(qwrite(q, data.data(), row.n), row.accepted) << row.why;
        EXPECT_EQ(q->count, row.accepted) << row.why;
        EXPECT_EQ(qcheck(q, "test"), row.accepted);
        // One byte larger than the data, so the read asks for more than is queued, even in the
        // zero row, and must stop at what is there.
        std::vector<uint8_t> out(size_t(row.n) + 1);
        EXPECT_EQ(qread(q, out.data(), int(out.size())), row.accepted) << row.why;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + row.accepted, data.begin())) << row.why;
        EXPECT_EQ(cblock_pool_free_count(pool), kPoolBlocks) << row.why;
        qdestroy(q);
    }
    EXPECT_TRUE(hooks.errors().empty());
}

TEST_F(Pool, PutcFailsOnADryPoolAndRoomSaysSoBeforehand) {
    CLIST* q = qcreate(pool);
    auto data = bytes(5110);
    // 5,110 bytes fill 159 blocks and 22 bytes of the 160th. No block is free after that, so the
    // room of 10 is the unused tail of the last one.
    ASSERT_EQ(qwrite(q, data.data(), 5110), 5110);
    EXPECT_EQ(qroom(q), 10);
    EXPECT_TRUE(qfits(q, 10));
    EXPECT_FALSE(qfits(q, 11));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(qputc(q, 'x'), 0);
    EXPECT_EQ(qputc(q, 'y'), -1);
    EXPECT_EQ(q->count, 5120);
    qflush(q);
    EXPECT_EQ(q->count, 0);
    EXPECT_EQ(cblock_pool_free_count(pool), kPoolBlocks) << "a flush splices every block back";
    qdestroy(q);
}

TEST_F(Pool, ReadAcrossBlocksKeepsOrder) {
    CLIST* q = qcreate(pool);
    auto data = bytes(100, 3);
    ASSERT_EQ(qwrite(q, data.data(), 100), 100);
    std::vector<uint8_t> out;
    // The reads end at 1, 32, 34 and 74: the second stops exactly at a block's edge and the fourth
    // crosses the one at 64. The last wants 50 bytes and finds 26.
    for (int chunk : {1, 31, 2, 40, 50}) {
        uint8_t buf[64];
        int got = qread(q, buf, chunk);
        out.insert(out.end(), buf, buf + got);
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(q->count, 0);
    qdestroy(q);
}

TEST_F(Pool, MoveOnOnePoolSplicesAndAcrossPoolsCopies) {
    CLIST* to = qcreate(pool);
    CLIST* from = qcreate(pool);
    auto a = bytes(40, 1), b = bytes(50, 2);
    ASSERT_EQ(qwrite(from, b.data(), 50), 50);
    cblock* first = from->first;
    ASSERT_EQ(qmove(to, from), 0);
    EXPECT_EQ(to->first, first) << "an empty destination adopts the chain itself";
    EXPECT_EQ(from->count, 0);
    EXPECT_EQ(from->first, nullptr);
    ASSERT_EQ(qwrite(from, a.data(), 40), 40);
    ASSERT_EQ(qmove(to, from), 0);
    EXPECT_EQ(to->count, 90);
    EXPECT_EQ(qcheck(to, "test"), 90);
    EXPECT_EQ(qmove(to, from), 0) << "an empty source is a no-op";

    cblock_pool* other = cblock_pool_create();
    CLIST* far = qcreate(other);
    ASSERT_EQ(qmove(far, to), 0);
    EXPECT_EQ(far->count, 90);
    EXPECT_EQ(cblock_pool_free_count(pool), kPoolBlocks) << "source blocks went home";
    std::vector<uint8_t> out(90);
    ASSERT_EQ(qread(far, out.data(), 90), 90);
    std::vector<uint8_t> want(b);
    want.insert(want.end(), a.begin(), a.end());
    EXPECT_EQ(out, want);
    qdestroy(far);
    cblock_pool_destroy(other);
    qdestroy(to);
    qdestroy(from);
}

TEST_F(Pool, MoveAcrossPoolsThatRunsDryKeepsTheRestInTheSource) {
    cblock_pool* small = cblock_pool_create();
    CLIST* hog = qcreate(small);
    // Leaves one free block in the small pool: 159 blocks of 32 bytes are 5,088. The 70 bytes to
    // move lie in blocks of 32, 32 and 6, so the first finds room and the second does not.
    auto fill = bytes(kCblockBytes * (kPoolBlocks - 1));
    ASSERT_EQ(qwrite(hog, fill.data(), int(fill.size())), int(fill.size()));
    CLIST* to = qcreate(small);
    CLIST* from = qcreate(pool);
    auto data = bytes(70);
    ASSERT_EQ(qwrite(from, data.data(), 70), 70);
    // A result of -1 does not mean that nothing moved: bytes 0 to 31 have changed queues.
    EXPECT_EQ(qmove(to, from), -1);
    EXPECT_EQ(to->count, 32) << "one block found room";
    EXPECT_EQ(from->count, 38) << "the rest stays, in order";
    EXPECT_EQ(qgetc(from), data[32]);
    EXPECT_TRUE(hooks.errors().empty());
    qflush(hog);
    qflush(to);
    qflush(from);
    qdestroy(hog);
    qdestroy(to);
    qdestroy(from);
    cblock_pool_destroy(small);
}

TEST_F(Pool, CheckReportsEachKindOfDamage) {
    struct Row {
        void (*damage)(CLIST*);
        const char* message;
    } rows[] = {
        {[](CLIST* q) { q->last = nullptr; }, "qcheck(test): pointers wrong"},
        {[](CLIST* q) { q->first->first = q->first->fill; }, "qcheck(test): f >= l 5, 5"},
        {[](CLIST* q) { q->count += 1; }, "qcheck(test): total != cc"},
        {[](CLIST* q) { q->last = reinterpret_cast<cblock*>(q); }, "qcheck(test): cl->l != last"},
    };
    for (const Row& row : rows) {
        CLIST* q = qcreate(pool);
        ASSERT_EQ(qwrite(q, bytes(5).data(), 5), 5);
        cblock* b = q->first;
        // The recorder keeps adding over the whole test, so it is emptied here for front() to be
        // this row's first report.
        recorded_errors().clear();
        row.damage(q);
        qcheck(q, "test");
        ASSERT_FALSE(hooks.errors().empty()) << row.message;
        EXPECT_EQ(hooks.errors().front(), row.message);
        // Undoes whichever damage was done, so that the flush has a sound chain to give back to
        // the pool.
        q->first = q->last = b;
        b->first = 0;
        b->fill = 5;
        q->count = 5;
        qflush(q);
        qdestroy(q);
    }
}

TEST(ClistHooks, DefaultErrorHookWritesTheLineAndEndsTheProgram) {
    // EXPECT_EXIT runs the call in a child process and matches what it writes to stderr, so the
    // trace is sent there. No recorder is installed in this test, which leaves the default hook in
    // place.
    traceFile = stderr;
    EXPECT_EXIT(clist_error_hook("bad `%s' function in stream", "read"),
                ::testing::ExitedWithCode(1), "bad `read' function in stream");
}

TEST_F(Pool, FrameListsReadAcrossFramesAndReleaseEmptyOnes) {
    frame_pool* frames = frame_pool_create(pool);
    flist* list = flist_create(frames);
    CLIST* q = qcreate(pool);
    ASSERT_EQ(qwrite(q, reinterpret_cast<const uint8_t*>("abcd"), 4), 4);
    ASSERT_EQ(fputq(list, q), 0);
    ASSERT_EQ(fputq(list, q), 0) << "an empty frame";
    ASSERT_EQ(qwrite(q, reinterpret_cast<const uint8_t*>("efghijkl"), 8), 8);
    ASSERT_EQ(fputq(list, q), 0);
    EXPECT_EQ(list->total, 12);
    EXPECT_EQ(q->count, 0);
    uint8_t buf[16] = {};
    // Takes 4 bytes from the first frame, none from the empty one and 6 of the 8 in the third,
    // leaving kl.
    EXPECT_EQ(fqread(list, buf, 10), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "abcdefghij");
    EXPECT_EQ(list->total, 2);
    EXPECT_EQ(frame_pool_free_count(frames), kPoolFrames - 1)
        << "the first frame and the empty one went back; the last stays in front";
    EXPECT_EQ(fcheck(list, "test"), 2);
    ASSERT_EQ(fgetq(q, list), 0);
    EXPECT_EQ(q->count, 2);
    EXPECT_EQ(fgetq(q, list), -1);
    EXPECT_TRUE(hooks.errors().empty());
    qflush(q);
    qdestroy(q);
    flist_destroy(list);
    frame_pool_destroy(frames);
}

TEST_F(Pool, FramePoolRunsOutAtSixtyFourAndFlushReturnsAll) {
    frame_pool* frames = frame_pool_create(pool);
    flist* list = flist_create(frames);
    CLIST* q = qcreate(pool);
    // Each frame holds one byte in a block of its own, so the 64 frames run out long before the
    // 160 blocks do, and the refusal comes from the frame pool.
    for (int i = 0; i < kPoolFrames; ++i) {
        ASSERT_EQ(qputc(q, i), 0);
        ASSERT_EQ(fputq(list, q), 0);
    }
    ASSERT_EQ(qputc(q, 'z'), 0);
    EXPECT_EQ(fputq(list, q), -1);
    EXPECT_EQ(q->count, 1) << "a refused frame leaves the source untouched";
    EXPECT_EQ(list->total, kPoolFrames);
    flist_flush(list);
    EXPECT_EQ(list->total, 0);
    EXPECT_EQ(frame_pool_free_count(frames), kPoolFrames);
    // The one block still out holds the z whose frame was refused.
    EXPECT_EQ(cblock_pool_free_count(pool), kPoolBlocks - 1);
    qflush(q);
    qdestroy(q);
    flist_destroy(list);
    frame_pool_destroy(frames);
}
