// While a player's game runs, his window is the game's, end to end: DORA's client is the real
// program in a window on a virtual display of the test's own, her script taking her into
// ALF's room and on after her game; ALF's runs headless. Her game is held while the test looks
// at her window and acts on it as she and her desktop would: it moves the pointer, clicks
// Noticeboard and types, pings the window, and covers and uncovers it.
#include "board_script.h"
#include "platform/window.h"
#include "tests/screens/client_run.h"
#include "window_match.h"

#include <algorithm>
#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace gamewindow {

namespace {
using namespace boardscript;

// How long anything the test waits on may take before the run counts as hung.
constexpr int kHangMs = 60000;

// The window's picture, all of it: the pointer is the game's while it runs.
constexpr int kWidth = 640, kHeight = 480;

bool dark(const std::vector<uint32_t>& pixels) {
    return !pixels.empty() &&
           std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; });
}

class GameWindow : public windowmatch::WindowMatch {
  protected:
    // Waits for DORA's capture of the name, read once whole (the file is there before all of it
    // is written); false once her client has ended without it or a generous limit has passed.
    bool pictured(const char* name, testscript::Screenshot* shot) {
        auto read = [&] { return testscript::read_screenshot(dora.dir + "/" + name, shot); };
        return clientrun::waitOnFile(dora.dir, 120000,
                                     [&] { return read() || ::kill(m_dora, 0) != 0; }) &&
               read();
    }
};

} // namespace

TEST_F(GameWindow, WhileHerGameRunsHerWindowIsDarkAnswersHerDesktopAndGivesTheRoomNothing) {
    // ALF proposes, accepts DORA and starts once her room has been pictured; he leaves the room
    // once the test has looked.
    const std::string alfScript =
        proposeAcceptAndStart(doraTrace, awaitIn("go.txt", "start", 120)) + got("Aplay[", 60) +
        got("Aendplay[", 120) + "wait 10\n" + awaitIn("go.txt", "quit", 120) + kBackToTheBoard +
        kLeave;
    alf.enter();
    m_alf = alf.start(alfScript, alf.env(service()));
    ASSERT_GT(m_alf, 0);
    ASSERT_TRUE(service().waitFor("vk_testservice: connection 1\n", 60000));

    // DORA's window opens where the pointer is not, so that only the test's own moves reach it.
    // Her pointer stands in the middle of her room when the game starts.
    x.pointAtScreen(1020, 760);
    const std::string doraScript =
        offerAndBeAccepted(alfTrace) + kAside + "png d-room.png\n" + "move 320 240\nwait 10\n" +
        got("Aplay[", 60) + got("Aendplay[", 120) + "wait 10\n" + kAside + "png d-back.png\n" +
        awaitIn("go.txt", "on", 120) + kBackToTheBoard + kLeave;
    dora.enter();
    m_dora = dora.start(doraScript, windowmatch::inWindow(dora, service(), x));
    ASSERT_GT(m_dora, 0);
    // Her room, pictured whole before the start darkens it.
    testscript::Screenshot room;
    ASSERT_TRUE(pictured("d-room.png", &room)) << clientrun::slurp(dora.dir + "/client.err");
    clientrun::put(alf.dir + "/go.txt", "start\n");

    // Her game has started.
    ASSERT_TRUE(running(game)) << clientrun::slurp(dora.dir + "/client.err");
    const xdisplay::WindowId window = x.find(kPcWindowTitle, kHangMs);
    ASSERT_NE(window, 0u) << "her window";
    // Her screen went dark before the game started, with no pointer on it.
    EXPECT_TRUE(dark(x.pixels(window, 0, 0, kWidth, kHeight))) << "dark from the launch";
    // She moves the mouse about, clicks Noticeboard and types; her desktop pings the window.
    x.pointAt(window, 100, 100);
    x.pointAt(window, 351, 427);
    x.click();
    x.type("abc");
    ASSERT_TRUE(x.ping(window, kHangMs)) << "the window answers its desktop";
    EXPECT_TRUE(dark(x.pixels(window, 0, 0, kWidth, kHeight))) << "nothing but the dark";
    // Covered by another window and uncovered, it is painted again.
    x.cover(window);
    EXPECT_FALSE(dark(x.pixels(window, 0, 0, kWidth, kHeight))) << "covered";
    x.uncover();
    EXPECT_TRUE(x.awaitPixels(window, 0, 0, kWidth, kHeight, kHangMs, dark)) << "painted again";
    release();

    // Back in her room: the click and the keys came to nothing.
    testscript::Screenshot after;
    ASSERT_TRUE(pictured("d-back.png", &after)) << clientrun::slurp(dora.dir + "/client.err");
    const std::string saw = clientrun::slurp(doraTrace);
    const size_t play = saw.find("\nAplay[");
    ASSERT_NE(play, std::string::npos);
    EXPECT_EQ(saw.find("Alockout[", play), std::string::npos) << "still in the room";
    EXPECT_EQ(saw.find("~Candidate", play), std::string::npos);
    using clientrun::area;
    EXPECT_EQ(area(after, 213, 126, 285, 13), area(room, 213, 126, 285, 13)) << "her message";
    EXPECT_EQ(area(after, 23, 168, 130, 110), area(room, 23, 168, 130, 110)) << "the proposal";
    EXPECT_EQ(area(after, 620, 472, 20, 8), area(room, 620, 472, 20, 8)) << "her pointer back";
    // Her window shows her screen as it is again (but for the clocks at its left, which tick).
    const std::vector<uint32_t> shown = area(after, 100, 0, 540, 480);
    EXPECT_TRUE(x.awaitPixels(window, 100, 0, 540, 480, kHangMs,
                              [&](const std::vector<uint32_t>& p) { return p == shown; }))
        << "the room in her window";

    clientrun::put(dora.dir + "/go.txt", "on\n");
    EXPECT_EQ(ended(m_dora, dora, "DORA"), 0) << dora.errors;
    clientrun::put(alf.dir + "/go.txt", "start\nquit\n");
    EXPECT_EQ(ended(m_alf, alf, "ALF"), 0) << alf.errors;
}

} // namespace gamewindow
