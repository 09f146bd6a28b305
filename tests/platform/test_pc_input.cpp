#include "platform/input.h"
#include "platform/poll.h"
#include "platform/softint.h"

#include <gtest/gtest.h>

#include <cstring>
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
void busy_poller(void*) {
    pc_poll_busy();
}

// DOS's release of the time slice, which a loop that polls makes on a turn that found nothing.
RealModeRegs release_slice() {
    RealModeRegs r{};
    r.eax = 0x1680;
    pc_soft_int(0x2F, r);
    return r;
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

// A tap gives the press and the release before the program asks: each read shows one change,
// so the press is seen down at least once and a tap is a click.
TEST_F(PcInput, ButtonChangesThatComeTogetherAreEachSeen) {
    pc_mouse_set_buttons(kMouseLeft);
    pc_mouse_set_buttons(0);
    pc_mouse_set_buttons(kMouseRight);
    EXPECT_EQ(pc_mouse_buttons(), kMouseRight) << "the newest state, for the next change";
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(int(uint16_t(mouse(0x03).ebx)));
    EXPECT_EQ(seen, (std::vector<int>{kMouseLeft, 0, kMouseRight, kMouseRight}));
    EXPECT_FALSE(pc_mouse_buttons_pending());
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
        const char* ask; // "0B", "03", "2F": the motion read, the button read, the time slice
        bool key_waiting, motion, busy_line;
        bool waits;
        const char* why;
    } cases[] = {
        {"0B", false, false, false, true, "idle turns of the main loop"},
        {"2F", false, false, false, true, "a loop below the screens releases its time slice"},
        {"03", false, false, false, false, "once a turn: the motion read waits, not this one"},
        {"0B", true, false, false, true, "a key left queued (typed during a wait for the service)"},
        {"0B", false, true, false, false, "motion is waiting"},
        {"0B", false, false, true, false, "the line is busy"},
    };
    for (const Case& c : cases) {
        pc_input_reset();
        if (c.key_waiting) pc_key_push('k');
        if (c.busy_line) {
            ASSERT_EQ(pc_add_poller(busy_poller, nullptr), 0);
        }
        long before = g_waited;
        for (int i = 0; i < 2 * kPcSettledSpells; ++i) {
            if (c.motion) {
                // The read consumes the motion, so the ask before it is the one that matters.
                pc_mouse_move(1, 0);
                pc_input_ask(true);
            } else if (c.ask[1] == 'F') {
                EXPECT_EQ(uint8_t(release_slice().eax), 0) << "supported";
            } else {
                mouse(c.ask[1] == 'B' ? 0x0B : 0x03);
            }
        }
        EXPECT_EQ(g_waited > before, c.waits) << c.why;
        if (c.busy_line) pc_remove_poller(busy_poller, nullptr);
    }
}

// The program may still be at work on what it holds inside while it asks with nothing queued:
// it waits once the spells between its idle asks brought nothing new for a few turns of its
// loop, from below or served by itself. Each character is what comes before one ask: '.'
// nothing, 'w' a message the program served, 'b' bytes moved below, 'k' a key (read straight
// after). The row gives the ask that waits first, counted in settled spells after an ask.
TEST_F(PcInput, WaitsComeOnceTurnsOfTheLoopBroughtNothing) {
    constexpr int k = kPcSettledSpells;
    struct Case {
        const char* before;
        int first_wait;
        const char* why;
    } cases[] = {
        {"", 1 + k, "the first ask has nothing to compare with"},
        {"wwwww", 5 + k, "messages still handed on hold the wait off"},
        {"..w", 3 + k, "one message served starts the spell again"},
        {"..b", 3 + k, "bytes that came below do too"},
        {"..k", 4 + k, "and a key, as it comes and as it is taken"},
    };
    for (const Case& c : cases) {
        pc_input_reset();
        int waited_at = 0;
        for (int ask = 1; ask <= 20 + k && !waited_at; ++ask) {
            const char e = ask <= int(std::strlen(c.before)) ? c.before[ask - 1] : '.';
            if (e == 'w') pc_program_work();
            if (e == 'b') pc_poll_busy();
            if (e == 'k') pc_key_push('k');
            const long before = g_waited;
            mouse(0x0B);
            if (g_waited > before) waited_at = ask;
            while (pc_key_queued() > 0) (void)pc_read_key();
        }
        EXPECT_EQ(waited_at, c.first_wait) << c.why;
        // After a wake the program gets the same turns again before the next wait.
        int again = 0;
        while (again < 3 * k) {
            ++again;
            const long before = g_waited;
            mouse(0x0B);
            if (g_waited > before) break;
        }
        EXPECT_EQ(again, k) << c.why << ": after the wake";
    }
}
