/*
 * Checks that the manual clock moves by exactly what it is advanced, and that reading either clock
 * runs the registered pollers.
 */
#include "platform/clock.h"
#include "platform/poll.h"

#include <gtest/gtest.h>

namespace {
int g_polls = 0;
void count_poll(void*) {
    ++g_polls;
    (void)pc_time(); // a poller that reads the clock must not recurse
}
} // namespace

TEST(Clock, ManualClockMovesOnlyWhenAdvanced) {
    pc_clock_manual(1'800'000'000);
    EXPECT_EQ(pc_time(), 1'800'000'000);
    uint64_t t0 = pc_ticks_ms();
    pc_clock_advance_ms(999);
    EXPECT_EQ(pc_time(), 1'800'000'000) << "999 ms is not yet a whole second";
    pc_clock_advance_ms(1);
    EXPECT_EQ(pc_time(), 1'800'000'001);
    pc_clock_advance(11);
    EXPECT_EQ(pc_time(), 1'800'000'012);
    // 999 ms, 1 ms and 11 s add up to 12,000 ms.
    EXPECT_EQ(pc_ticks_ms() - t0, 12'000u);
    pc_clock_system();
    EXPECT_FALSE(pc_clock_is_manual());
}

TEST(Clock, ReadingTheClockPollsTheLayerOnce) {
    g_polls = 0;
    ASSERT_EQ(pc_add_poller(count_poll, nullptr), 0);
    (void)pc_time();
    (void)pc_ticks_ms();
    pc_remove_poller(count_poll, nullptr);
    (void)pc_time();
    // Two reads fall between adding and removing the poller; its own nested pc_time() must not
    // count again.
    EXPECT_EQ(g_polls, 2);
}
