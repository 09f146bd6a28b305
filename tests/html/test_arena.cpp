/*
 * Exercises the arena that gives a page its memory: how requests are carved into blocks, which
 * allocator serves the toolkit, and what happens when a page or the heap runs out. Two globals
 * steer it: arena_nesting, raised by arena_enter and lowered by arena_leave, and current_page,
 * which the tests set themselves. With a page current, requests land in that page's block list and
 * go when page_free runs; with none, they come from the heap.
 */
#include "html/arena.h"
#include "html/renderer.h"
#include "ui/gfx_alloc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A page made current the way a viewer operation makes it, freed at the end.
class ArenaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page = page_new("file:///~/a.htm");
        ASSERT_NE(page, nullptr);
        (void)arena_enter(nullptr);
        current_page = page;
    }
    // Runs even after a test that freed the page itself; such a test must leave page null so that
    // it is not freed twice. Setting the failure count to 0 keeps a simulated failure from
    // reaching the next test.
    void TearDown() override {
        current_page = nullptr;
        arena_leave(nullptr);
        arena_fail_next_blocks(0);
        page_free(page);
    }
    int blocks() const {
        int n = 0;
        for (ArenaBlock* b = page->blocks; b; b = b->next) ++n;
        return n;
    }
    Page* page = nullptr;
};

// The rows share one page, so each expectation builds on the rows before it and their order
// matters. For example, 13 rounds up to 16 and takes the head from 16 to 32, and 8160 more fills
// it to 8192.
TEST_F(ArenaTest, RequestsAreRoundedAndCarvedFromTheHead) {
    const struct {
        size_t size;
        int32_t head_used; // the head block's use after the request
        int blocks;
        const char* why;
    } rows[] = {
        {1, 8, 1, "one byte takes a granule"},
        {8, 16, 1, ""},
        {13, 32, 1, "rounded up to the granule"},
        {8160, 8192, 1, "fills the block exactly"},
        {2048, 2048, 2, "2048 that does not fit starts a new block"},
        {6144, 8192, 2, "the new head fills up"},
        {2049, 8192, 3, "2049 that does not fit gets a block of its own behind the head"},
        {2048, 2048, 4, ""},
        {1, 2056, 4, "the head goes on filling"},
    };
    for (const auto& r : rows) {
        void* p = arena_alloc(r.size);
        ASSERT_NE(p, nullptr) << r.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << "aligned for any field";
        EXPECT_EQ(page->blocks->used, r.head_used) << r.size << ": " << r.why;
        EXPECT_EQ(blocks(), r.blocks) << r.size << ": " << r.why;
        EXPECT_TRUE(arena_owns(page, p));
    }
    // The last new head pushed the earlier one to second place, and the block for 2049 bytes sits
    // right behind that one. Its limit is 2049 rounded up to 2056.
    ArenaBlock* own = page->blocks->next->next;
    EXPECT_EQ(own->limit, 2056);
    EXPECT_EQ(own->used, 2056) << "a block of its own is full from the start";
}

// 100 rounds up to 104, and 5000 more still fits below 8192, so both requests come out of the same
// block.
TEST_F(ArenaTest, AllocationsAreZeroFilled) {
    auto* p = static_cast<unsigned char*>(arena_alloc(100));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    auto* big = static_cast<unsigned char*>(arena_alloc(5000));
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(big[i], 0);
}

TEST_F(ArenaTest, ToolkitObjectsLandInThePage) {
    void* widget = gfx_alloc(40);
    EXPECT_TRUE(arena_owns(page, widget));
    gfx_free(widget); // nothing: it goes with the page
    EXPECT_TRUE(arena_owns(page, widget));
}

TEST_F(ArenaTest, FreeingAPageBlockOutsideItsPageChangesNothing) {
    auto* p = static_cast<char*>(arena_alloc(16));
    std::strcpy(p, "still here");
    current_page = nullptr; // the heap is the allocator again
    arena_free(p);          // a page's memory never goes back to the heap
    int on_stack = 0;
    // An address that no allocator handed out must be left alone too; passing it to the heap's
    // free would be undefined behaviour.
    arena_free(&on_stack);
    current_page = page;
    EXPECT_STREQ(p, "still here");
}

TEST_F(ArenaTest, WithoutACurrentPageTheHeapServes) {
    current_page = nullptr;
    void* p = arena_alloc(24);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(arena_owns(page, p));
    EXPECT_EQ(page->blocks, nullptr);
    arena_free(p); // back to the heap: the leak checker sees it go
    current_page = page;
}

TEST(Arena, OutsideViewerOperationsTheToolkitUsesTheHeap) {
    ASSERT_EQ(arena_nesting, 0);
    void* p = gfx_alloc(10);
    ASSERT_NE(p, nullptr);
    gfx_free(p);
    Page* page = page_new("x");
    (void)arena_enter(nullptr);
    (void)arena_enter(nullptr);
    // Two enters and one leave keep the nesting at 1, so the toolkit still allocates from the
    // page.
    arena_leave(nullptr);
    current_page = page;
    void* q = gfx_alloc(10);
    EXPECT_TRUE(arena_owns(page, q)) << "the inner leave keeps the hooks";
    arena_leave(nullptr);
    EXPECT_EQ(arena_nesting, 0);
    current_page = nullptr;
    page_free(page);
    void* r = gfx_alloc(10);
    ASSERT_NE(r, nullptr);
    gfx_free(r);
}

TEST_F(ArenaTest, APageOverItsBoundIsRefusedNotEnded) {
    ASSERT_NE(arena_alloc(size_t(kMaxPageArena / 2)), nullptr);
    ASSERT_NE(arena_alloc(size_t(kMaxPageArena / 4)), nullptr);
    EXPECT_FALSE(arena_page_refused());
    // Half and a quarter are already taken, so another half would make five quarters of the bound.
    // The refusal then sticks: even 8 bytes, which the remaining quarter could hold, get null.
    EXPECT_EQ(arena_alloc(size_t(kMaxPageArena / 2)), nullptr);
    EXPECT_TRUE(arena_page_refused());
    EXPECT_EQ(arena_alloc(8), nullptr) << "a refused page takes nothing more";
    EXPECT_EQ(gfx_alloc(8), nullptr);
}

TEST_F(ArenaTest, FreeingAPageClearsTheFocusIntoIt) {
    // Only the addresses matter here: no Field or TextBox is ever constructed in this memory.
    html_focus_field = static_cast<Field*>(arena_alloc(64));
    html_focus_textbox = nullptr;
    Page* other = page_new("y");
    current_page = other;
    html_focus_textbox = static_cast<TextBox*>(arena_alloc(64));
    current_page = page;
    page_free(other);
    EXPECT_EQ(html_focus_textbox, nullptr);
    EXPECT_NE(html_focus_field, nullptr) << "the focus in another page stays";
    current_page = nullptr;
    page_free(page);
    page = nullptr;
    EXPECT_EQ(html_focus_field, nullptr);
}

TEST(ArenaDeathTest, ExhaustionWithOnlyTheCurrentPageEndsTheProgram) {
    const struct {
        size_t size;
        int fail;
        const char* why;
    } rows[] = {{16, 1, "no ordinary block"}, {9000, 2, "no block of its own"}};
    // Each row runs in a child process, so its page, nesting and pending failure never reach the
    // other tests. With fail at 2, a small request first obtains an ordinary block, which leaves
    // the failure to hit the 9000 bytes.
    for (const auto& r : rows) {
        EXPECT_EXIT(
            {
                Page* page = page_new("p");
                (void)arena_enter(nullptr);
                current_page = page;
                if (r.fail == 2) (void)arena_alloc(8);
                arena_fail_next_blocks(1);
                (void)arena_alloc(r.size);
            },
            ::testing::ExitedWithCode(1), "")
            << r.why;
    }
}

} // namespace
