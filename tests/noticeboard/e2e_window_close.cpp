// A close asked of the client's window, as its desktop's close button asks it, ends the client
// on every screen, the way Ctrl-C ends it: the real program in a window on a virtual display of
// the test's own. A visit's call is hung up first, so the service lets the line go and the
// player signs on again at once; during a game the close waits, the title saying so, until the
// game has ended.
#include "board_script.h"
#include "platform/window.h"
#include "tests/screens/client_run.h"
#include "window_match.h"

#include <algorithm>
#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace windowclose {

namespace {
using clientrun::Client;
using namespace boardscript;

// How long anything the test waits on may take before the run counts as hung.
constexpr int kHangMs = 60000;
constexpr int kHangSeconds = kHangMs / 1000;

class GameClose : public windowmatch::WindowMatch {};

} // namespace

TEST(WindowCloseRows, TheClientEndsAndTheServiceLetsItsLineGo) {
    struct Row {
        const char* what;
        std::string script; // to the screen the close is asked on
        bool signed_on;
    } rows[] = {
        {"on the nickname screen", "wait 3\n", false},
        {"on the board, signed on", kToTheBoard + "wait 5\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        windowmatch::OwnWindow w(std::to_string(&r - rows), {"--trace-nick=ALF"});
        if (!w.x.available()) GTEST_SKIP() << windowmatch::kNoDisplay << w.x.why();
        ASSERT_NO_FATAL_FAILURE(w.startThere(r.script));
        Client& client = w.client;

        w.x.askToClose(w.window);
        const int code = testscript::wait_scripted_program(
            w.pid, client.dir + "/client.err", &client.errors, "the closed client", kHangSeconds);
        EXPECT_EQ(code, 0) << client.errors;
        if (!r.signed_on) continue;
        // Its usual way out: the client API closed, which stops the stack and hangs up.
        const std::string trace = clientrun::slurp(client.dir + "/api.log");
        EXPECT_NE(trace.find("~Root"), std::string::npos) << trace;
        // The line was let go: ALF is on the board again, from the same folder, at once.
        std::filesystem::remove(client.dir + "/api.log");
        EXPECT_EQ(client.run(kToTheBoard + kLeave, client.env(*w.service)), 0) << client.errors;
        const std::string again = clientrun::slurp(client.dir + "/api.log");
        EXPECT_EQ(again.find("already signed on elsewhere"), std::string::npos) << again;
    }
}

TEST(WindowKeptLarger, ThePictureFillsTheSizeTheDesktopKeepsAndClicksLandWhereShown) {
    // A maximising desktop: the window is shown at the whole of the display's screen, half as
    // large again as the picture, and the client's own ask for its picture's size is refused.
    windowmatch::OwnWindow w("kept", {});
    if (!w.x.available()) GTEST_SKIP() << windowmatch::kNoDisplay << w.x.why();
    auto scaled = [](int at) { return at * 3 / 2; };
    w.x.keepWindowsAt(scaled(640), scaled(480));
    w.service = std::make_unique<clientrun::Service>(w.client.dir, w.options);
    ASSERT_NE(w.service->port(), 0) << w.service->log();
    Client& client = w.client;
    w.pid = client.start("wait 3\npng there.png\n" + windowmatch::kStay,
                         windowmatch::inWindow(client, *w.service, w.x));
    ASSERT_GT(w.pid, 0);
    // The nickname screen's title bar runs across the window's top, scaled: one colour, not
    // the black of a window the picture fills only a corner of. The window is looked for again
    // each time, as the client may make it again once before its first picture.
    auto titleBar = [](const std::vector<uint32_t>& got) {
        return !got.empty() && got.front() != 0 &&
               std::count(got.begin(), got.end(), got.front()) == std::ptrdiff_t(got.size());
    };
    bool shown = false;
    for (int look = 0; look < kHangSeconds && !shown; ++look) {
        w.window = w.x.find(kPcWindowTitle, kHangMs);
        shown = w.window != 0 && w.x.awaitPixels(w.window, scaled(20), scaled(8), scaled(100),
                                                 scaled(12), 1000, titleBar);
    }
    ASSERT_TRUE(shown) << "the title bar at the top of the window";

    // Quit, pressed where the window shows it, ends the program.
    w.x.pointAt(w.window, scaled(587), scaled(63));
    w.x.click();
    const int code = testscript::wait_scripted_program(w.pid, client.dir + "/client.err",
                                                       &client.errors, "the client", kHangSeconds);
    EXPECT_EQ(code, 0) << client.errors;
}

TEST_F(GameClose, HerCloseDuringHerGameEndsHerClientOnceTheGameHasEnded) {
    xdisplay::WindowId window = 0;
    ASSERT_NO_FATAL_FAILURE(toHerGame(&window));

    // Her desktop asks the window to close while her game runs: it waits, and says so.
    x.askToClose(window);
    EXPECT_TRUE(x.awaitTitle(window, kPcWindowTitleWaiting, kHangMs)) << x.title(window);
    ASSERT_TRUE(x.ping(window, kHangMs)) << "the window answers its desktop";
    int status = 0;
    EXPECT_EQ(::waitpid(m_dora, &status, WNOHANG), 0) << "her client waits for her game";
    EXPECT_EQ(clientrun::slurp(doraTrace).find("~Candidate"), std::string::npos);

    // Her game ends, and with it her client, its call hung up.
    release();
    EXPECT_EQ(ended(m_dora, dora, "DORA"), 0) << dora.errors;
    expectHerHangUpAfterHerGame(doraTrace, alf, alfTrace, kHangMs);
}

} // namespace windowclose
