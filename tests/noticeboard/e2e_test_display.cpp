// The virtual display a test starts ends with the test program however that ends: here the
// program is killed, which runs none of its destructors, and its display must still go.
#include "tests/screens/client_run.h"
#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

// This file's own names, kept apart from those of the other files of its test program.
namespace testdisplay {

namespace {
// How long anything the test waits on may take before the run counts as hung, and so how long
// the display's server may take to end before it counts as left behind.
constexpr int kHangMs = 60000;
// Set in the program the test starts and kills: where it says which server it started.
constexpr const char* kToldVariable = "VK_TEST_DISPLAY_TOLD";
const char* const kThisTest = "TestDisplay.EndsWithItsTestProgramWhenThatIsKilled";

// The killed program's part: starts a display, says which server it is, and waits to be
// killed.
[[noreturn]] void startAndWait(const std::string& told) {
    xdisplay::VirtualDisplay x(told + ".log");
    clientrun::put(told, (x.available() ? std::to_string(x.server()) : "none: " + x.why()) + "\n");
    for (;;) (void)::pause();
}

// While it stands, orphans of this program's descendants come to this program, which can then
// wait for their end.
struct Subreaper {
    Subreaper() : on(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}
    ~Subreaper() { (void)::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    const bool on;
};
} // namespace

TEST(TestDisplay, EndsWithItsTestProgramWhenThatIsKilled) {
    if (const char* told = std::getenv(kToldVariable)) startAndWait(told);

    const std::string dir = ::testing::TempDir() + "vk_test_display_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string told = dir + "/server";
    // The program runs where the test does, not in a folder an earlier test left and removed.
    std::filesystem::current_path(dir);
    // The server, orphaned by the kill, comes to this program.
    const Subreaper subreaper;
    ASSERT_TRUE(subreaper.on);
    // This program again, running this test alone, its output in a file.
    std::string words[] = {std::filesystem::read_symlink("/proc/self/exe").string(),
                           std::string("--gtest_filter=") + kThisTest};
    char* argv[] = {words[0].data(), words[1].data(), nullptr};
    setenv(kToldVariable, told.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/program.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t program = -1;
    if (posix_spawn(&program, argv[0], &actions, nullptr, argv, environ) != 0) program = -1;
    posix_spawn_file_actions_destroy(&actions);
    unsetenv(kToldVariable);
    ASSERT_GT(program, 0);
    // Read once whole: the file is there before its line is.
    auto whole = [&] {
        const std::string text = clientrun::slurp(told);
        return !text.empty() && text.back() == '\n';
    };
    const bool said = clientrun::waitOnFile(
        dir, kHangMs, [&] { return whole() || ::waitpid(program, nullptr, WNOHANG) != 0; });
    ::kill(program, SIGKILL);
    int status = 0;
    (void)::waitpid(program, &status, 0);
    const std::string server_text = clientrun::slurp(told);
    ASSERT_TRUE(said && whole()) << clientrun::slurp(dir + "/program.out");
    if (server_text.rfind("none: ", 0) == 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "the window's rows need a virtual display: " << server_text.substr(6);
    }

    const pid_t server = pid_t(std::atoi(server_text.c_str()));
    ASSERT_GT(server, 0) << server_text;
    const bool ended = testscript::wait_child(server, kHangMs, &status);
    EXPECT_TRUE(ended) << "the display's server outlived its killed test program";
    if (!ended) {
        ::kill(server, SIGKILL);
        (void)::waitpid(server, &status, 0);
    }
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
}

} // namespace testdisplay
