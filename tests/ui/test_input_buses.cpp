/*
 * Checks that the keyboard and mouse buses turn scripted input into messages, and that they route
 * by who opened them last. A read of the mouse bus polls the mouse itself, so a test can set the
 * platform's state and read at once; events queued by earlier polls come out first. Messages are
 * compared as short strings, which also serve as the failure output.
 */
#include "base/ErrorList.h"
#include "message/Messages.h"
#include "message/Process.h"
#include "platform/input.h"
#include "ui/KeyboardBus.h"
#include "ui/MouseBus.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Null becomes "none", which differs from a message that carries a zero, such as "Mkey 0". The
// casts rely on kind() naming the message's real type.
std::string describe(const Message* m) {
    if (!m) return "none";
    switch (m->kind()) {
    case kind::Mkey:
        return "Mkey " + std::to_string(static_cast<const Mkey*>(m)->key);
    case kind::Mmouse_move: {
        auto* e = static_cast<const Mmouse_move*>(m);
        return "move " + std::to_string(e->x) + "," + std::to_string(e->y);
    }
    case kind::Mmouse_ldown: {
        auto* e = static_cast<const Mmouse_ldown*>(m);
        return "down " + std::to_string(e->x) + "," + std::to_string(e->y);
    }
    case kind::Mmouse_lup: {
        auto* e = static_cast<const Mmouse_lup*>(m);
        return "up " + std::to_string(e->x) + "," + std::to_string(e->y);
    }
    default:
        return "kind " + std::to_string(m->kind());
    }
}

// The caller owns the message read() returns, so it is freed here once described.
std::string take(Bus& bus) {
    std::unique_ptr<Message> m(bus.read());
    return describe(m.get());
}

class InputBuses : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_input_reset();
        mouseState = MouseState{};
        ASSERT_EQ(mouse_init(Size(640, 480)), 1);
    }
    // Declared before the buses, which hold its address: members are built in order and destroyed
    // in reverse, so the list outlives them.
    ErrorList errors;
    KeyboardBus keys{"K", &errors};
    MouseBus mouse{"M", &errors};
};

} // namespace

TEST_F(InputBuses, KeysBecomeMkey) {
    EXPECT_EQ(keys.ready(), 0);
    EXPECT_EQ(take(keys), "none");
    struct Case {
        // Chooses the plain or the extended push, as the same byte means different keys in each:
        // 83 is 'S' plain and code 265 extended.
        void (*push)(uint8_t);
        uint8_t byte;
        int code;
    } cases[] = {
        {pc_key_push, 'A', 'A'},          {pc_key_push, 13, 13},
        {pc_key_push_extended, 134, 283}, {pc_key_push_extended, 15, 266},
        {pc_key_push_extended, 83, 265},  {pc_key_push_extended, 45, 0}, // Alt-X: still an Mkey
        {pc_key_push, 0xE9, 233}, // a byte above 127 stays positive
    };
    for (const Case& c : cases) {
        c.push(c.byte);
        EXPECT_EQ(keys.ready(), 1);
        EXPECT_EQ(take(keys), "Mkey " + std::to_string(c.code));
        EXPECT_EQ(keys.ready(), 0);
    }
}

TEST_F(InputBuses, MouseEventsBecomeMessages) {
    EXPECT_EQ(take(mouse), "move 320,240") << "the first position is news";
    EXPECT_EQ(take(mouse), "none") << "a still mouse gives nothing";
    EXPECT_EQ(mouse.ready(), 0);
    pc_mouse_move(10, -20);
    EXPECT_EQ(take(mouse), "move 330,220");
    pc_mouse_set_buttons(kMouseLeft);
    EXPECT_EQ(take(mouse), "down 330,220");
    // Motion and release fall into one read and give one message, the "up", already at the new
    // place: 330 + 1, 220 + 1.
    pc_mouse_move(1, 1);
    pc_mouse_set_buttons(0);
    EXPECT_EQ(take(mouse), "up 331,221");
    pc_mouse_set_buttons(kMouseRight); // any button
    EXPECT_EQ(take(mouse), "down 331,221");
    pc_mouse_set_buttons(0);
    EXPECT_EQ(take(mouse), "up 331,221");
}

TEST_F(InputBuses, QueuedEventsComeOutOldestFirst) {
    // The main loop polls more often than it reads "M": moves merge, presses do not.
    pc_mouse_move(5, 0);
    mouse_poll();
    pc_mouse_move(5, 0);
    mouse_poll();
    pc_mouse_set_buttons(kMouseLeft);
    mouse_poll();
    pc_mouse_set_buttons(0);
    mouse_poll();
    EXPECT_EQ(mouse.ready(), 1);
    std::vector<std::string> got;
    // Three events are queued, since the two moves of 5 became one at 330. The fourth read shows
    // that nothing else was left.
    for (int i = 0; i < 4; ++i) got.push_back(take(mouse));
    std::vector<std::string> want = {"move 330,240", "down 330,240", "up 330,240", "none"};
    EXPECT_EQ(got, want);
}

TEST_F(InputBuses, WritesAreDroppedAndRoutingIsTheNewestOpener) {
    Mkey written(27);
    keys.write(written); // dropped: the sender keeps it
    mouse.write(written);
    EXPECT_EQ(keys.ready(), 0);
    EXPECT_EQ(written.key, 27);
    Process screen, dialog;
    Address first = keys.open(&screen);
    Address second = keys.open(&dialog);
    // It carries no address, so the bus picks the latest process still open: dialog first, then
    // screen once dialog's address is closed.
    Mkey unaddressed(9);
    EXPECT_EQ(keys.route(unaddressed), &dialog);
    keys.close(second);
    EXPECT_EQ(keys.route(unaddressed), &screen);
    keys.close(first);
    EXPECT_EQ(keys.fd(), -1);
    EXPECT_EQ(keys.failed(), 0);
}
