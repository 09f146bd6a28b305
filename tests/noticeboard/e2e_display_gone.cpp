// A client whose display goes away ends: the real program in a window on a virtual display of
// the test's own, which the test takes away under it, on a screen and while a game runs. The
// client ends within the hang guard with code 1 and a line saying why, using little processor
// time once the display is gone, and lets go of its call: hung up as at any end of the
// program, or left to the game that holds it. A termination signal ends a windowed client as
// it ends a headless one.
#include "board_script.h"
#include "platform/window.h"
#include "tests/screens/client_run.h"
#include "window_match.h"

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// This file's own names, kept apart from those of the other files of its test program.
namespace displaygone {

namespace {
using clientrun::Client;
using namespace boardscript;

// How long anything the test waits on may take before the run counts as hung.
constexpr int kHangMs = 60000;
// The most processor time a client may use from the loss of its display to its end: taking
// the screens down and hanging up use a small part of it, while a wait that spun on the dead
// connection would use a whole processor through the hang-up's second of quiet.
constexpr long kAfterLossCpuMs = 600;

// The processor time, user and system, a process has used so far.
long cpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the program's name, which is in parentheses: the state is the third
    // field, the user and system times the 14th and 15th, in clock ticks.
    const size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(text.substr(name_end + 1));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

long ms(const timeval& t) {
    return long(t.tv_sec) * 1000 + long(t.tv_usec) / 1000;
}

// A client's end once its display went away: whether it came within the hang guard, its exit
// code, and the processor time it used after cpu_before_ms.
struct Ending {
    bool ended = false;
    int code = -1;
    long cpu_after_ms = 0;
};

Ending endOf(pid_t& pid, Client& who, long cpu_before_ms) {
    Ending e;
    int status = 0;
    rusage used{};
    e.ended = testscript::wait_child(pid, kHangMs, &status, &used);
    if (!e.ended) {
        ::kill(pid, SIGKILL);
        (void)wait4(pid, &status, 0, &used);
    }
    pid = -1;
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.cpu_after_ms = ms(used.ru_utime) + ms(used.ru_stime) - cpu_before_ms;
    who.errors = clientrun::slurp(who.dir + "/client.err");
    return e;
}

std::string saysWhy(const xdisplay::VirtualDisplay& x) {
    return "platform: the display " + x.name() + " went away; ending\n";
}

class GameGone : public windowmatch::WindowMatch {};

} // namespace

TEST(DisplayGoneRows, OnAScreenTheClientEndsWithOneSaysWhyAndHangsUp) {
    struct Row {
        const char* what;
        bool signed_on; // on the welcome page with a call up, or on the nickname screen
        void (*take_away)(xdisplay::VirtualDisplay& x, xdisplay::WindowId window);
    } rows[] = {
        {"the display's server ends under the nickname screen", false,
         [](xdisplay::VirtualDisplay& x, xdisplay::WindowId) { x.end(); }},
        {"the server drops the client's connection under the welcome page", true,
         [](xdisplay::VirtualDisplay& x, xdisplay::WindowId w) { x.dropClientOf(w); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        windowmatch::OwnWindow w(std::to_string(&r - rows), {"--trace-nick=ALF"});
        if (!w.x.available()) GTEST_SKIP() << windowmatch::kNoDisplay << w.x.why();
        ASSERT_NO_FATAL_FAILURE(w.startThere(r.signed_on ? "wait 3\n" + click(353, 368) +
                                                               await("Welcome", 60) +
                                                               await("displaypage", 60) + "wait 5\n"
                                                         : "wait 3\n"));
        Client& client = w.client;
        xdisplay::VirtualDisplay& x = w.x;

        const long before = cpuMs(w.pid);
        r.take_away(x, w.window);
        const Ending e = endOf(w.pid, client, before);
        EXPECT_TRUE(e.ended) << client.errors;
        EXPECT_EQ(e.code, 1) << client.errors;
        EXPECT_NE(client.errors.find(saysWhy(x)), std::string::npos) << client.errors;
        EXPECT_LT(e.cpu_after_ms, kAfterLossCpuMs);
        if (r.signed_on) {
            // Its usual way out: the client API closed, which stops the stack and hangs up.
            const std::string trace = clientrun::slurp(client.dir + "/api.log");
            EXPECT_NE(trace.find("~Root"), std::string::npos) << trace;
        }
    }
}

TEST(TermSignal, EndsTheWindowedClientOnTheNicknameScreen) {
    windowmatch::OwnWindow w("", {});
    if (!w.x.available()) GTEST_SKIP() << windowmatch::kNoDisplay << w.x.why();
    ASSERT_NO_FATAL_FAILURE(w.startThere("wait 3\n"));
    pid_t& pid = w.pid;

    // A signal taken as a close of the window would end the client by its close, with code 0.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    const bool ended = testscript::wait_child(pid, kHangMs, &status);
    if (!ended) {
        ::kill(pid, SIGKILL);
        (void)::waitpid(pid, &status, 0);
    }
    pid = -1;
    EXPECT_TRUE(ended) << clientrun::slurp(w.client.dir + "/client.err");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST_F(GameGone, HerDisplayGoneWhileHerGameRunsHerClientEndsAndLeavesTheCallToTheGame) {
    xdisplay::WindowId window = 0;
    ASSERT_NO_FATAL_FAILURE(toHerGame(&window));

    // Her display ends while her game runs.
    const long before = cpuMs(m_dora);
    const size_t heard = service().log().size();
    x.end();
    const Ending e = endOf(m_dora, dora, before);
    EXPECT_TRUE(e.ended) << dora.errors;
    EXPECT_EQ(e.code, 1) << dora.errors;
    EXPECT_NE(dora.errors.find(saysWhy(x)), std::string::npos) << dora.errors;
    EXPECT_LT(e.cpu_after_ms, kAfterLossCpuMs);

    // The call is her game's now: her client wrote nothing more into it, not the filler that
    // gives a line back after a game, so the service takes her as still in her game until her
    // line ends with it. Only then does ALF hear that she left, and that the match is over.
    release();
    const std::string left = "Aleft[0,0][1002,DORA,";
    EXPECT_TRUE(clientrun::waitOnFile(alf.dir, kHangMs, [&] {
        return clientrun::slurp(alfTrace).find(left) != std::string::npos;
    })) << "her line ended";
    const std::string told = clientrun::slurp(alfTrace);
    EXPECT_LT(told.find(left), told.find("Aendplay[")) << told;
    EXPECT_EQ(service().log().find(" 2 got ", heard), std::string::npos) << service().log();
}

} // namespace displaygone
