/*
 * Feeds scripted keys, motion and button states through the pc_ calls and checks what the layer
 * above makes of them. mouse_poll turns the platform's current mouse state into an event in a
 * ring, and mouse_pop takes the oldest one out; keys go from the console queue to the key calls
 * through a table of scan codes. The platform's state and mouseState are global, so the fixture
 * clears both before its tests.
 */
#include "platform/input.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// mouse_init is left to the tests, as some check it and the ring can be filled without it. get_key
// returns 0 without waiting when no key is there, which ends the loop.
class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_input_reset();
        mouseState = MouseState{};
        while (get_key()) {
        }
    }
};

// The loop runs on mouse_pending and not on mouse_pop's result: a pop may consume a move to the
// place already reported and return 0 while later events still wait. Such moves are left out of
// the list.
std::vector<MouseEvent> drain() {
    std::vector<MouseEvent> out;
    MouseEvent e;
    while (mouse_pending())
        if (mouse_pop(&e)) out.push_back(e);
    return out;
}

} // namespace

TEST_F(Input, InitCentresThePointer) {
    // The centre is half of each side, rounded down: 641 / 2 and 640 / 2 both give 320.
    EXPECT_EQ(mouse_init(Size(641, 481)), 1);
    EXPECT_EQ(mouseState.position, Point(320, 240));
    EXPECT_EQ(mouseState.limits, Size(641, 481));
    EXPECT_EQ(mouse_init(640, 480), 1) << "width and height, as the display set passes them";
    EXPECT_EQ(mouseState.position, Point(320, 240));
    EXPECT_EQ(mouseState.limits, Size(640, 480));
    pc_mouse_set_present(false);
    // Zeroed first, so limits still at (0, 0) after the call show that a failed init stores none.
    mouseState = MouseState{};
    EXPECT_EQ(mouse_init(Size(640, 480)), 0) << "no mouse";
    EXPECT_EQ(mouseState.limits, Size(0, 0));
    pc_mouse_set_present(true);
}

TEST_F(Input, InitKeepsTheRingAndTheHeldFlag) {
    ASSERT_EQ(mouse_init(Size(640, 480)), 1);
    pc_mouse_set_buttons(kMouseLeft);
    mouse_poll();
    ASSERT_EQ(mouseState.count, 1);
    ASSERT_EQ(mouse_init(Size(640, 480)), 1); // as after a game
    EXPECT_EQ(mouseState.count, 1);
    EXPECT_EQ(mouseState.held, 1);
}

TEST_F(Input, PositionIsClampedToTheScreen) {
    struct Case {
        Point start;
        int dx, dy;
        Point end;
        const char* why;
    } cases[] = {
        {{5, 100}, -20, 0, {0, 100}, "left edge"},
        {{600, 100}, 1000, 0, {639, 100}, "right edge"},
        {{100, 10}, 0, -50, {100, 0}, "top"},
        {{100, 470}, 0, 50, {100, 479}, "bottom"},
        {{600, 100}, 32767, 0, {639, 100}, "the sum needs more than 16 bits"},
        {{20, 400}, 0, 32767, {20, 479}, "likewise downwards"},
        {{20, 20}, -32768, -32768, {0, 0}, "most negative counts"},
        {{10, 10}, 3, 4, {13, 14}, "one count, one pixel"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(mouse_init(Size(640, 480)), 1);
        // Set after mouse_init, which would move the pointer back to the centre.
        mouseState.position = c.start;
        pc_mouse_move(c.dx, c.dy);
        mouse_poll();
        EXPECT_EQ(mouseState.position, c.end) << c.why;
    }
}

TEST_F(Input, MovesMergeIntoOneEvent) {
    ASSERT_EQ(mouse_init(Size(640, 480)), 1);
    // Twenty polls of (1, 2) from the centre (320, 240) end at (340, 280).
    for (int i = 1; i <= 20; ++i) {
        pc_mouse_move(1, 2);
        mouse_poll();
    }
    EXPECT_EQ(mouseState.count, 1);
    EXPECT_EQ(mouseState.newest, 1) << "the first event goes to index 1";
    auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kMouseMove);
    EXPECT_EQ(events[0].position, Point(340, 280)) << "the latest position";
}

TEST_F(Input, ButtonsGiveDownAndUpAtThePosition) {
    ASSERT_EQ(mouse_init(Size(640, 480)), 1);
    struct Step {
        int dx, buttons;
        int kind;
        int x;
    } steps[] = {
        {5, kMouseLeft, kMousePressed, 325},
        {5, kMouseLeft, kMouseMove, 330}, // still held: a move
        {0, 0, kMouseReleased, 330},
        {0, kMouseRight, kMousePressed, 330}, // any button counts
        {0, kMouseRight | kMouseLeft, kMouseMove, 330},
        {0, 0, kMouseReleased, 330},
    };
    // An event is a press or release only when the state changes between no button and some
    // button. Going from right to right and left is therefore a move, at an unchanged 330. Its pop
    // may return 0, so the result is checked for presses and releases only, but the event must be
    // filled in all the same.
    for (const Step& s : steps) {
        pc_mouse_move(s.dx, 0);
        pc_mouse_set_buttons(s.buttons);
        mouse_poll();
        MouseEvent e;
        ASSERT_TRUE(mouse_pending());
        int handed = mouse_pop(&e);
        EXPECT_EQ(e.kind, s.kind);
        EXPECT_EQ(e.position.x, s.x);
        if (s.kind != kMouseMove) {
            EXPECT_EQ(handed, 1);
        }
    }
}

TEST_F(Input, AStillMouseReportsNothing) {
    ASSERT_EQ(mouse_init(Size(640, 480)), 1);
    MouseEvent e;
    mouse_poll();
    EXPECT_EQ(mouse_pop(&e), 1) << "the first position is news";
    for (int i = 0; i < 3; ++i) {
        mouse_poll();
        EXPECT_EQ(mouse_pending(), 1);
        EXPECT_EQ(mouse_pop(&e), 0) << "a move to where it was is consumed";
        EXPECT_EQ(mouse_pending(), 0);
    }
    pc_mouse_set_buttons(kMouseLeft);
    mouse_poll();
    EXPECT_EQ(mouse_pop(&e), 1) << "a press at the same place is reported";
}

TEST_F(Input, AFullRingDropsNewEvents) {
    // Sixteen pairs fill the 32 places. What is pushed after that is lost, and the oldest events
    // stay.
    for (int i = 0; i < 16; ++i) {
        mouse_push(kMousePressed, Point(i, 0));
        mouse_push(kMouseReleased, Point(i, 1));
    }
    EXPECT_EQ(mouseState.count, 32);
    mouse_push(kMousePressed, Point(99, 99));
    mouse_push(kMouseMove, Point(98, 98)); // the newest is a release: no merge, no room
    EXPECT_EQ(mouseState.count, 32);
    auto events = drain();
    ASSERT_EQ(events.size(), 32u);
    EXPECT_EQ(events.front().position, Point(0, 0));
    EXPECT_EQ(events.back().kind, kMouseReleased);
    EXPECT_EQ(events.back().position, Point(15, 1));

    mouse_push(kMouseMove, Point(1, 1));
    mouse_push(kMousePressed, Point(2, 2));
    mouse_push(kMouseMove, Point(3, 3));
    mouse_push(kMouseMove, Point(4, 4)); // merges into the newest move only
    events = drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].position, Point(4, 4));
}

TEST(KeyTable, ScanCodes) {
    // Special keys get codes from 256 up, clear of any byte a character can have. Scans 59 to 68
    // run on as 272 to 281, and 133 and 134 continue with 282 and 283. A scan without a code gives
    // 0.
    struct Case {
        int scan, code;
    } cases[] = {
        {15, 266},  {59, 272}, {68, 281}, {71, 260}, {72, 256}, {73, 262}, {75, 258},
        {77, 259},  {79, 261}, {80, 257}, {81, 263}, {82, 264}, {83, 265}, {133, 282},
        {134, 283}, {45, 0},   {58, 0},   {69, 0},   {74, 0},   {0, 0},    {255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(key_code_of_scan(c.scan), c.code) << c.scan;
}

TEST_F(Input, KeysAsTheConsoleGivesThem) {
    EXPECT_EQ(get_key(), 0) << "nothing waiting: 0 without waiting";
    pc_key_push('a');
    pc_key_push_extended(134); // F12
    pc_key_push_extended(45);  // Alt-X: no code
    pc_key_push(27);
    EXPECT_EQ(key_ready(), 1);
    EXPECT_EQ(peek_key(), 'a');
    EXPECT_EQ(peek_key(), 'a') << "kept";
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(get_key(), 283);
    // A 0 can also be a key without a code: this call uses up the Alt-X while 27 still waits
    // behind it. key_ready tells the two cases apart.
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(get_key(), 27);
    EXPECT_EQ(key_ready(), 0);
    EXPECT_EQ(read_key(), 0) << "headless and unscripted: nobody can type, so no hang";
}
