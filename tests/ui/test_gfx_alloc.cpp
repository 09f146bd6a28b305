#include "ui/gfx_alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A stand-in for a page arena: counts what passes through each side of the hooks.
struct Arena {
    std::vector<void*> live;
    int allocated = 0, released = 0;
};
Arena g_arena;

void* arena_take(size_t size) {
    ++g_arena.allocated;
    void* block = std::malloc(size);
    std::memset(block, 0x5A, size); // dirty, to show gfx_alloc still hands out zeroes
    g_arena.live.push_back(block);
    return block;
}
void arena_give(void* block) {
    ++g_arena.released;
    for (auto it = g_arena.live.begin(); it != g_arena.live.end(); ++it) {
        if (*it == block) {
            g_arena.live.erase(it);
            std::free(block);
            return;
        }
    }
    ADD_FAILURE() << "released a block the arena never gave out";
}

struct Widget {
    VK_GFX_ALLOCATED
    int a = 1, b = 2;
};

class GfxAlloc : public ::testing::Test {
  protected:
    void SetUp() override { g_arena = Arena(); }
    void TearDown() override { gfx_set_alloc_hooks(nullptr, nullptr); }
};

TEST_F(GfxAlloc, HeapBlocksAreZeroFilled) {
    auto* p = static_cast<uint8_t*>(gfx_alloc(1000));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0) << i;
    gfx_free(p);
    gfx_free(nullptr);
}

TEST_F(GfxAlloc, BlocksGoBackWhereTheyCameFrom) {
    void* before = gfx_alloc(16); // heap, made before the hooks
    gfx_set_alloc_hooks(arena_take, arena_give);
    auto* during = static_cast<uint8_t*>(gfx_alloc(40));
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(g_arena.allocated, 1);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(during[i], 0);
    Widget* w = new Widget;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_arena.allocated, 2);
    EXPECT_EQ(w->b, 2);

    gfx_free(before); // a heap block freed while the hooks are in: to the heap
    EXPECT_EQ(g_arena.released, 0);

    gfx_set_alloc_hooks(nullptr, nullptr);
    delete w; // made under the hooks, deleted after they were removed: still to the arena
    gfx_free(during);
    EXPECT_EQ(g_arena.released, 2);
    EXPECT_TRUE(g_arena.live.empty());
}

TEST_F(GfxAlloc, FailedAllocationGivesNullAndNoObject) {
    gfx_fail_next_allocs(1);
    EXPECT_EQ(gfx_alloc(8), nullptr);
    gfx_fail_next_allocs(1);
    Widget* w = new Widget;
    EXPECT_EQ(w, nullptr);
    void* p = gfx_alloc(8);
    EXPECT_NE(p, nullptr);
    gfx_free(p);
}

} // namespace
