// A stop signal to a player's client alone while her game runs, end to end: the signal goes on
// to the game, and once the game has ended the client ends as after Ctrl-C, its call hung up
// first. DORA's client is the real program, headless or in a window on a virtual display of the
// test's own; ALF's runs headless. Her game is held and never let go: only the stop ends it, or,
// for a game that ignores it, the client's kill once the grace time has passed.
#include "board_script.h"
#include "game_setup.h"
#include "platform/spawn.h"
#include "platform/window.h"
#include "tests/screens/client_run.h"
#include "tests/support/virtual_display.h"
#include "window_match.h"

#include <csignal>
#include <filesystem>
#include <memory>

// This file's own names, kept apart from those of the other files of its test program.
namespace gamestop {

namespace {
using namespace boardscript;

// How long anything the test waits on may take before the run counts as hung.
constexpr int kHangMs = 60000;

struct Row {
    const char* name;
    int signal;
    bool window;      // her client in a window, else headless
    bool gameIgnores; // her game ignores the signal, so the client kills it after the grace
    int code;         // her client's exit code
};

const Row kRows[] = {
    {"IntHeadless", SIGINT, false, false, 2},
    {"TermHeadless", SIGTERM, false, false, 143},
    {"IntInAWindow", SIGINT, true, false, 2},
    {"TermInAWindow", SIGTERM, true, false, 143},
    // The game keeps running through the signal: only the kill ends it.
    {"TermHeadlessGameIgnoresIt", SIGTERM, false, true, 143},
    {"IntInAWindowGameIgnoresIt", SIGINT, true, true, 2},
};

class GameStop : public gamesetup::GameRun, public ::testing::WithParamInterface<Row> {
  protected:
    void SetUp() override {
        GameRun::SetUp();
        if (GetParam().window) {
            x = std::make_unique<xdisplay::VirtualDisplay>(dir + "/xvfb.log");
            if (!x->available()) GTEST_SKIP() << windowmatch::kNoDisplay << x->why();
        }
        ASSERT_NE(startService().port(), 0) << service().log();
        game = holdGame(dora, true, GetParam().gameIgnores ? " ignore-stop" : "");
    }

    std::unique_ptr<xdisplay::VirtualDisplay> x;
    clientrun::Client& alf = *this;
    clientrun::Client dora{"dora"};
    std::string game;
    const std::string alfTrace = alf.dir + "/api.log", doraTrace = dora.dir + "/api.log";
};

// A failure names its row.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

} // namespace

TEST_P(GameStop, TheSignalToHerClientAloneGoesOnToHerGameAndSheEndsAfterItHangingUp) {
    const Row& row = GetParam();
    // Into her game: ALF proposes, accepts DORA and starts, and stays in his room.
    alf.enter();
    m_alf = alf.start(proposeAcceptAndStart(doraTrace) + got("Aplay[", 60) + windowmatch::kStay,
                      alf.env(service()));
    ASSERT_GT(m_alf, 0);
    ASSERT_TRUE(service().waitFor("vk_testservice: connection 1\n", kHangMs));
    dora.enter();
    const std::string doraScript =
        offerAndBeAccepted(alfTrace) + got("Aplay[", 60) + windowmatch::kStay;
    m_dora = dora.start(doraScript, row.window ? windowmatch::inWindow(dora, service(), *x)
                                               : dora.env(service()));
    ASSERT_GT(m_dora, 0);
    ASSERT_TRUE(running(game)) << clientrun::slurp(dora.dir + "/client.err");
    if (row.window) {
        ASSERT_NE(x->find(kPcWindowTitle, kHangMs), 0u) << "her window";
    }

    ASSERT_EQ(::kill(m_dora, row.signal), 0);
    const std::string stops = game + "/game.stops";
    if (row.gameIgnores) {
        // The game had the signal, and took no notice of it.
        const std::string note = "stop=" + std::to_string(row.signal) + "\n";
        EXPECT_TRUE(clientrun::waitOnFile(game, kHangMs, [&] {
            return clientrun::slurp(stops).find(note) != std::string::npos ||
                   ::kill(m_dora, 0) != 0;
        })) << clientrun::slurp(stops);
        EXPECT_EQ(clientrun::slurp(stops), note);
    }

    // Her game ends, and with it her client, its call hung up by its usual way out.
    EXPECT_EQ(ended(m_dora, dora, "DORA"), row.code) << dora.errors;
    const std::string killing = "platform: the game has not ended " +
                                std::to_string(kStopGraceSeconds) +
                                " seconds after the stop; killing it\n";
    EXPECT_EQ(dora.errors.find(killing) != std::string::npos, row.gameIgnores) << dora.errors;
    expectHerHangUpAfterHerGame(doraTrace, alf, alfTrace, kHangMs);
}

INSTANTIATE_TEST_SUITE_P(Rows, GameStop, ::testing::ValuesIn(kRows), rowName);

} // namespace gamestop
