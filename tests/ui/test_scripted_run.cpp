/*
 * Runs the drawing program as a child process under script files and checks three endings: a
 * normal one with a picture, a failed check, and a kill at the time limit. The first two go
 * through run_scripted, which starts the program and returns its exit code. The last calls the
 * spawn and wait steps itself, so that it can pass its own limit of 1 second.
 */
#include "tests/support/scripted_program.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the drawing program under a script, headless, in the build folder. Returns its exit
// code, or -1 when it did not end normally.
int run_scripted(const std::string& script, std::string* errors) {
    return testscript::run_scripted_program(
        std::string(VK_BINARY_DIR) + "/tests/ui/scripted_draw",
        std::string(VK_SOURCE_DIR) + "/tests/ui/scripts/" + script,
        std::string(VK_BINARY_DIR) + "/" + script + ".err", errors);
}

} // namespace

TEST(ScriptedRun, DrawsSavesAPngAndEndsInTextMode) {
    std::string png = std::string(VK_BINARY_DIR) + "/scripted-draw.png";
    std::remove(png.c_str());
    std::string errors;
    ASSERT_EQ(chdir(VK_BINARY_DIR), 0);
    EXPECT_EQ(run_scripted("draw.vks", &errors), 0) << errors;

    testscript::Screenshot shot;
    ASSERT_TRUE(testscript::read_screenshot(png, &shot)) << "the script saved it";
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 480u);
    auto px = [&](int x, int y) { return shot.px(x, y); };
    EXPECT_EQ(px(100, 100), 0xFFFFFFu) << "the clicked square, white";
    // The square is sampled at both ends of its diagonal: 109,109 is still white and 110,110 is
    // already black, so it stops at 109.
    EXPECT_EQ(px(109, 109), 0xFFFFFFu);
    EXPECT_EQ(px(110, 110), 0x000000u);
    EXPECT_EQ(px(20, 20), 0xFF0000u) << "the typed rectangle, red";
    EXPECT_EQ(px(59, 39), 0xFF0000u);
    EXPECT_EQ(px(300, 300), 0x000000u);
    std::remove(png.c_str());
}

TEST(ScriptedRun, AFailedCheckEndsTheRunAndSaysWhere) {
    std::string errors;
    EXPECT_EQ(run_scripted("wrong-pixel.vks", &errors), 3);
    EXPECT_NE(errors.find("wrong-pixel.vks:4: pixel 300,200 is 7, expected 8"), std::string::npos)
        << errors;
}

TEST(ScriptedRun, ARunPastItsTimeLimitIsKilledAndSaysWhatWasWaitedFor) {
    const std::string script = std::string(VK_BINARY_DIR) + "/never-ends.vks";
    {
        // The inner block closes the stream, so the whole script is in the file before the program
        // starts.
        std::ofstream out(script);
        // This test never creates the awaited file, so the await cannot be met and the limit has
        // to end the run.
        out << "await 600 " << VK_BINARY_DIR << "/never-written.txt a line\n";
    }
    std::string errors;
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid =
        testscript::spawn_scripted_program(std::string(VK_BINARY_DIR) + "/tests/ui/scripted_draw",
                                           script, std::string(VK_BINARY_DIR) + "/never-ends.err");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testscript::wait_scripted_program(pid, std::string(VK_BINARY_DIR) + "/never-ends.err",
                                                &errors, "the drawing program", 1),
              testscript::kScriptedRunTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30))
        << "the limit, not the script's own await, ended it";
    EXPECT_NE(errors.find("the drawing program had not ended after 1 s and was killed"),
              std::string::npos)
        << errors;
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
    // has waited for still exists as a zombie, so a failure here shows that it was collected.
    EXPECT_NE(kill(pid, 0), 0) << "reaped";
    std::remove(script.c_str());
}
