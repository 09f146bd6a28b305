// A close asked of the client's window, as its desktop's close button asks it, ends the client
// on every screen, the way Ctrl-C ends it: the real program in a window on a virtual display of
// the test's own. A visit's call is hung up first, so the service lets the line go and the
// player signs on again at once; during a game the close waits, the title saying so, until the
// game has ended.
#include "board_script.h"
#include "platform/window.h"
#include "tests/screens/client_run.h"
#include "window_match.h"

#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace windowclose {

namespace {
using clientrun::Client;
using clientrun::Service;
using namespace boardscript;

// How long anything the test waits on may take before the run counts as hung.
constexpr int kHangMs = 60000;
constexpr int kHangSeconds = kHangMs / 1000;

// Holds a script where it is, on its screen, until the client ends; a client still there when
// the await gives up ends with the script's failure, 3.
const std::string kStay = "await 120 go.txt never\n";

// Waits until the client has pictured where its script took it, or has ended.
bool there(Client& client, pid_t pid) {
    return clientrun::waitOnFile(client.dir, kHangMs, [&] {
        return std::filesystem::exists(client.dir + "/there.png") || ::kill(pid, 0) != 0;
    });
}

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
        Client client(std::to_string(&r - rows));
        xdisplay::VirtualDisplay x(client.dir + "/xvfb.log");
        if (!x.available()) GTEST_SKIP() << "the window's rows need a virtual display: " << x.why();
        Service service(client.dir, {"--trace-nick=ALF"});
        ASSERT_NE(service.port(), 0) << service.log();
        pid_t pid = client.start(r.script + "png there.png\n" + kStay,
                                 windowmatch::inWindow(client, service, x));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(there(client, pid)) << clientrun::slurp(client.dir + "/client.err");
        const xdisplay::WindowId window = x.find(kPcWindowTitle, kHangMs);
        ASSERT_NE(window, 0u) << "the client's window";

        x.askToClose(window);
        const int code = testscript::wait_scripted_program(
            pid, client.dir + "/client.err", &client.errors, "the closed client", kHangSeconds);
        EXPECT_EQ(code, 0) << client.errors;
        if (!r.signed_on) continue;
        // Its usual way out: the client API closed, which stops the stack and hangs up.
        const std::string trace = clientrun::slurp(client.dir + "/api.log");
        EXPECT_NE(trace.find("~Root"), std::string::npos) << trace;
        // The line was let go: ALF is on the board again, from the same folder, at once.
        std::filesystem::remove(client.dir + "/api.log");
        EXPECT_EQ(client.run(kToTheBoard + kLeave, client.env(service)), 0) << client.errors;
        const std::string again = clientrun::slurp(client.dir + "/api.log");
        EXPECT_EQ(again.find("already signed on elsewhere"), std::string::npos) << again;
    }
}

TEST_F(GameClose, HerCloseDuringHerGameEndsHerClientOnceTheGameHasEnded) {
    // ALF proposes, accepts DORA and starts, and stays in his room.
    alf.enter();
    m_alf =
        alf.start(proposeAcceptAndStart(doraTrace) + got("Aplay[", 60) + kStay, alf.env(service()));
    ASSERT_GT(m_alf, 0);
    ASSERT_TRUE(service().waitFor("vk_testservice: connection 1\n", kHangMs));
    dora.enter();
    m_dora = dora.start(offerAndBeAccepted(alfTrace) + got("Aplay[", 60) + kStay,
                        windowmatch::inWindow(dora, service(), x));
    ASSERT_GT(m_dora, 0);
    ASSERT_TRUE(running(game)) << clientrun::slurp(dora.dir + "/client.err");
    const xdisplay::WindowId window = x.find(kPcWindowTitle, kHangMs);
    ASSERT_NE(window, 0u) << "her window";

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
    const std::string saw = clientrun::slurp(doraTrace);
    ASSERT_NE(saw.find("~Root"), std::string::npos) << saw;
    EXPECT_LT(saw.find("\nAplay["), saw.find("~Root")) << saw;
    // The service let her line go: ALF hears that she left.
    EXPECT_TRUE(clientrun::waitOnFile(alf.dir, kHangMs, [&] {
        return clientrun::slurp(alfTrace).find("Aleft[0,0][1002,DORA,") != std::string::npos;
    })) << clientrun::slurp(alfTrace);
}

} // namespace windowclose
