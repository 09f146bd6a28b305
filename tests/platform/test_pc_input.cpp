#include "platform/input.h"
#include "platform/poll.h"
#include "platform/softint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

RealModeRegs mouse(uint16_t function) {
    RealModeRegs r{};
    r.eax = function;
    pc_soft_int(0x33, r);
    return r;
}

int16_t s16(uint32_t reg) {
    return int16_t(uint16_t(reg));
}

long g_waited = 0;
int count_wait() {
    ++g_waited;
    return 1;
}
// The asks of a quiet spell that come before the layer waits.
constexpr int kQuietAsks = 128;
void busy_poller(void*) {
    pc_poll_busy();
}

class PcInput : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_input_reset();
        g_waited = 0;
        pc_set_idle_wait(count_wait);
    }
    void TearDown() override { pc_set_idle_wait(nullptr); }
};

} // namespace

TEST_F(PcInput, ResetReportsTheMouse) {
    RealModeRegs r = mouse(0x00);
    EXPECT_EQ(uint16_t(r.eax), 0xFFFF);
    EXPECT_EQ(uint16_t(r.ebx), 2) << "two buttons";
    pc_mouse_set_present(false);
    EXPECT_EQ(uint16_t(mouse(0x00).eax), 0) << "no mouse";
    pc_mouse_set_present(true);
}

TEST_F(PcInput, MotionCountersAreResetByEachRead) {
    mouse(0x00);
    pc_mouse_move(7, -3);
    pc_mouse_move(1, 1);
    RealModeRegs r = mouse(0x0B);
    EXPECT_EQ(s16(r.ecx), 8);
    EXPECT_EQ(s16(r.edx), -2);
    r = mouse(0x0B);
    EXPECT_EQ(s16(r.ecx), 0) << "no motion is counted twice";
    EXPECT_EQ(s16(r.edx), 0);
    pc_mouse_move(40000, -40000); // more than 16 bits of counts saturate
    r = mouse(0x0B);
    EXPECT_EQ(s16(r.ecx), 32767);
    EXPECT_EQ(s16(r.edx), -32768);
}

TEST_F(PcInput, MoveToGivesTheMotionToAPoint) {
    mouse(0x00);
    struct Case {
        int x, y;
        int dx, dy;
        int at_x, at_y;
    } cases[] = {
        {330, 250, 10, 10, 330, 250},
        {0, 0, -330, -250, 0, 0},
        {-50, -5, 0, 0, 0, 0},
        {700, 500, 639, 479, 639, 479}, // kept on the screen
    };
    for (const Case& c : cases) {
        pc_mouse_move_to(c.x, c.y);
        RealModeRegs r = mouse(0x0B);
        EXPECT_EQ(s16(r.ecx), c.dx) << c.x << "," << c.y;
        EXPECT_EQ(s16(r.edx), c.dy) << c.x << "," << c.y;
        EXPECT_EQ(pc_mouse_x(), c.at_x);
        EXPECT_EQ(pc_mouse_y(), c.at_y);
    }
}

TEST_F(PcInput, ButtonStatus) {
    pc_mouse_set_buttons(kMouseRight);
    EXPECT_TRUE(pc_mouse_buttons_pending());
    EXPECT_EQ(uint16_t(mouse(0x03).ebx), kMouseRight);
    EXPECT_FALSE(pc_mouse_buttons_pending()) << "the program has seen the change";
    pc_mouse_set_buttons(0);
    EXPECT_EQ(uint16_t(mouse(0x03).ebx), 0);
}

TEST_F(PcInput, ConsoleBytes) {
    EXPECT_EQ(pc_key_ready(), 0);
    pc_key_push('x');
    pc_key_push_extended(72);
    EXPECT_EQ(pc_key_ready(), 1);
    EXPECT_EQ(pc_read_key(), 'x');
    EXPECT_EQ(pc_read_key(), 0);
    EXPECT_EQ(pc_read_key(), 72);
    EXPECT_EQ(pc_key_ready(), 0);
}

TEST_F(PcInput, TypematicThroughTheKeyboardBios) {
    RealModeRegs r{};
    r.eax = 0x0305;
    r.ebx = 0x0100; // delay code 1, rate code 0
    pc_soft_int(0x16, r);
    EXPECT_EQ(pc_typematic_delay(), 1);
    EXPECT_EQ(pc_typematic_rate(), 0);
}

TEST_F(PcInput, IdleAsksWaitOnlyWhenNothingHappens) {
    struct Case {
        uint16_t function;
        bool key_waiting, motion, busy_line;
        bool waits;
        const char* why;
    } cases[] = {
        {0x0B, false, false, false, true, "idle turns of the main loop"},
        {0x03, false, false, false, false, "once a turn: the motion read waits, not this one"},
        {0x0B, true, false, false, false, "a key is waiting"},
        {0x0B, false, true, false, false, "motion is waiting"},
        {0x0B, false, false, true, false, "the line is busy"},
    };
    for (const Case& c : cases) {
        pc_input_reset();
        if (c.key_waiting) pc_key_push('k');
        if (c.busy_line) {
            ASSERT_EQ(pc_add_poller(busy_poller, nullptr), 0);
        }
        long before = g_waited;
        for (int i = 0; i < kQuietAsks; ++i) {
            if (c.motion) {
                // The read consumes the motion, so the ask before it is the one that matters.
                pc_mouse_move(1, 0);
                pc_input_ask(true);
            } else {
                mouse(c.function);
            }
        }
        EXPECT_EQ(g_waited - before, c.waits ? 1 : 0) << c.why;
        if (c.busy_line) pc_remove_poller(busy_poller, nullptr);
    }
}

// The program may still be at work on what it holds inside while it asks with nothing queued:
// the wait comes after a quiet spell, and each wake-up or input starts the spell again.
TEST_F(PcInput, WaitsComeAfterAQuietSpellThatInputRestarts) {
    std::vector<int> waited_at;
    for (int ask = 1; ask <= 3 * kQuietAsks; ++ask) {
        long before = g_waited;
        mouse(0x0B);
        if (g_waited > before) waited_at.push_back(ask);
    }
    EXPECT_EQ(waited_at, (std::vector<int>{kQuietAsks, 2 * kQuietAsks, 3 * kQuietAsks}));
    for (int i = 0; i < kQuietAsks - 1; ++i) mouse(0x0B);
    pc_key_push('q'); // anything for the program ends the spell
    mouse(0x0B);
    EXPECT_EQ(pc_read_key(), 'q');
    const long before = g_waited;
    for (int i = 0; i < kQuietAsks - 1; ++i) mouse(0x0B);
    EXPECT_EQ(g_waited, before) << "a whole quiet spell again first";
    mouse(0x0B);
    EXPECT_EQ(g_waited, before + 1);
}
