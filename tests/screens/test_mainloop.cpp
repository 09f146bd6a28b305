// The main loop's order and ends, the idle routine of the stack's waits and the binding of
// the stack description.
#include "base/log.h"

#include "tests/screens/screen_fixture.h"
#include "ui/loaders.h"
#include "ui/mouse.h"
#include <csignal>

namespace {
using screentest::Recorder;
using screentest::ScreenTest;

class MainLoopTest : public ScreenTest {
  protected:
    // The error object is a global that keeps an exit request. A new one before and after each
    // test stops one test's request from ending the next test's loop at once.
    void SetUp() override {
        ScreenTest::SetUp();
        delete errorObject;
        errorObject = new Error;
    }
    void TearDown() override {
        delete errorObject;
        errorObject = new Error;
        delete dialCancelButton;
        // Cleared after the delete, because the idle test deletes whatever this global points to
        // before it makes a button of its own.
        dialCancelButton = nullptr;
        ScreenTest::TearDown();
    }
};

// Asks for the end of the program when it gets Mshow, so the loop stops after this pass.
class Quitter : public Recorder {
  public:
    // The message is recorded before the exit is asked for, so Mshow itself appears in the list.
    // This exit belongs to the error object: it notes the request and returns, and the pass
    // carries on.
    void service(Message* message) override {
        Recorder::service(message);
        if (message->kind() == kind::Mshow) errorObject->exit(0);
    }
};

// The error is on the list before the loop starts, so the two messages written to L stay
// undelivered. The exit code must be other than 0 although no one called exit.
TEST_F(MainLoopTest, AnErrorOnTheScreensListEndsTheLoopBeforeLIsDrained) {
    localBus->write(Mshow());
    localBus->write(Mtime());
    (void)screenErrors->report(errCommunication, "made up");
    runMainLoop();
    EXPECT_TRUE(owner->got.empty()) << "nothing on L is delivered";
    EXPECT_NE(loopExitCode(errorObject->code(), *screenErrors), 0);
}

// The request is made while the first of three messages is being served. The other two must still
// arrive, in the order written, and the code is the 0 that was asked for.
TEST_F(MainLoopTest, AnExitRequestStillLetsThisPassDrainL) {
    Quitter quitter;
    localBus->write(Mshow());
    localBus->write(Mtime());
    localBus->write(Mgrey());
    runMainLoop();
    EXPECT_EQ(quitter.kinds(), (std::vector<uint16_t>{kind::Mshow, kind::Mtime, kind::Mgrey}));
    EXPECT_EQ(loopExitCode(errorObject->code(), *screenErrors), 0);
}

// The handler is called directly instead of raising a signal. The abort flag is global and would
// make later dial waits fail, so it is cleared at the end, and SIGINT gets its default action
// back.
TEST_F(MainLoopTest, TheBreakHandlerEndsTheLoopWithTwoAndSetsTheAbortFlag) {
    onBreakSignal(SIGINT);
    EXPECT_NE(vkAbortFlag.load(), 0);
    runMainLoop();
    EXPECT_EQ(loopExitCode(errorObject->code(), *screenErrors), 2);
    vkAbortFlag.store(0);
    std::signal(SIGINT, SIG_DFL);
}

TEST_F(MainLoopTest, TheIdleRoutineCancelsOnlyOnAPressOnTheCancelButton) {
    struct Row {
        bool button;           // a progress screen's cancel exists
        std::vector<int> kind; // the mouse events queued, in order
        Point at;
        int result;
        const char* why;
    } rows[] = {
        {true, {kMousePressed}, Point(350, 290), -1, "a press on Cancel"},
        {true, {kMouseReleased}, Point(350, 290), 0, "the release alone does nothing"},
        {true, {kMousePressed}, Point(20, 20), 0, "a press elsewhere is dropped"},
        {false, {kMousePressed}, Point(350, 290), 0, "no progress screen"},
        {true, {kMouseMove, kMousePressed}, Point(350, 290), -1, "a move, then the press"},
    };
    for (const Row& r : rows) {
        delete dialCancelButton;
        // The button starts at (302, 278) and is 99 wide and 22 high, so (350, 290) lies inside it
        // and (20, 20) well outside.
        dialCancelButton = r.button ? new_Button("cancel", displaySet->full_frame,
                                                 Rect(302, 278, 99, 22), imageSet->Triple(6))
                                    : nullptr;
        for (int k : r.kind) mouse_push(k, r.at);
        // A single call has to get past the move to the press behind it, or the last row would
        // return 0.
        EXPECT_EQ(dialIdlePump(), r.result) << r.why;
        // Events the pump left behind are removed, so they cannot decide the next row.
        while (mouse_pending()) {
            MouseEvent e;
            (void)mouse_pop(&e);
        }
    }
    // After Ctrl-C every wait fails at once, whatever the mouse does.
    vkAbortFlag.store(1);
    EXPECT_EQ(dialIdlePump(), -1);
    vkAbortFlag.store(0);
    MouseBus* saved = mouseBus;
    // With no mouse bus both the push and the pump must cope with the null pointer. The bus is put
    // back afterwards for the fixture and the later tests.
    mouseBus = nullptr;
    mouse_push(kMousePressed, Point(350, 290));
    EXPECT_EQ(dialIdlePump(), 0) << "before M exists";
    mouseBus = saved;
}

TEST_F(MainLoopTest, BindingFillsTheDialParametersAndKeepsTheCommandLineWhenGivenNone) {
    static char program[] = "client", cvec[] = "-cvec", vector[] = "96";
    // Static, because the dial parameters keep this very pointer and not a copy of the array, as
    // the comparison with argv below shows.
    static char* argv[] = {program, cvec, vector};
    const DialParams saved = dialParams;
    param->port = 3;
    param->irq = 5;
    param->addr = 0x3E8;
    param->speed = 14400;
    param->modemInit = "AT&F";
    param->dialPrefix = "9,";
    param->dialNumber = "5550100";
    ASSERT_EQ(bindDialStack(3, argv), 0);
    // The settings count ports from 1 and the stack from 0: 3 becomes 2 here, and 1 becomes 0
    // further down.
    EXPECT_EQ(dialParams.port, 2);
    EXPECT_EQ(dialParams.irq, 5);
    EXPECT_EQ(dialParams.base, 0x3E8);
    EXPECT_EQ(dialParams.speed, 14400);
    EXPECT_EQ(dialParams.timeout, 10);
    EXPECT_STREQ(dialParams.init, "AT&F");
    EXPECT_STREQ(dialParams.dial, "atdt");
    // Prefix and number are joined with nothing between them; the comma is part of the prefix
    // "9,".
    EXPECT_STREQ(dialParams.number, "9,5550100");
    EXPECT_EQ(dial_idle_routine, &dialIdlePump);
    param->dialNumber = "123";
    param->port = 1;
    // No arguments this time: the count and pointer of the first call stay, while port and number
    // are taken anew. The prefix was not changed, so "123" becomes "9,123".
    ASSERT_EQ(bindDialStack(0, nullptr), 0);
    EXPECT_EQ(dialParams.argc, 3);
    EXPECT_EQ(dialParams.argv, argv);
    EXPECT_EQ(dialParams.port, 0);
    EXPECT_STREQ(dialParams.number, "9,123");
    dialParams = saved;
}

} // namespace
