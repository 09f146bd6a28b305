// The end-to-end runs: the real client program, headless under a script, against the real
// test service program over the emulated modem and terminal server. Each run gets a folder of
// its own with the built resources and the sample settings, and a service on a port of its
// own that the terminal server is told to use.
#pragma once
#include "tests/support/scripted_program.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace clientrun {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\n";

// How long the service may take to start listening, and a client run to end.
constexpr int kServiceStartMs = 10000;
constexpr int kClientRunSeconds = 60;

// Connect on the nickname screen, then wait for the screen that follows the attempt: a wait
// ends once the client has done what the click gave it (it waits on the line), or after
// twenty asks, several turns of the main loop.
const char* const kConnectAndSettle = "click 353 368\nwait 20\nkey F12\nwait 5\n";
// Ends a run that the client did not end itself, with a code no path of the client gives.
const char* const kStuck = "pause 30000\nexit 9\n";

// The colours inside a rectangle of a picture: more than one where text is drawn on a ground.
inline std::set<uint32_t> colours(const testscript::Screenshot& s, int x, int y, int w, int h) {
    std::set<uint32_t> out;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) out.insert(s.px(i, j));
    return out;
}

// The pixels of a rectangle, row by row.
inline std::vector<uint32_t> area(const testscript::Screenshot& s, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) out.push_back(s.px(i, j));
    return out;
}

// The rows of what is drawn over the ground in a rectangle of a picture, from the first column
// that is not ground to the last: the shape of a text, wherever it stands in the rectangle.
inline std::vector<std::vector<uint32_t>> ink(const testscript::Screenshot& s, int x, int y, int w,
                                              int h, uint32_t ground) {
    int first = -1, last = -1;
    for (int i = x; i < x + w; ++i)
        for (int j = y; j < y + h; ++j)
            if (s.px(i, j) != ground) {
                if (first < 0) first = i;
                last = i;
            }
    std::vector<std::vector<uint32_t>> rows;
    for (int j = y; first >= 0 && j < y + h; ++j) {
        rows.emplace_back();
        for (int i = first; i <= last; ++i) rows.back().push_back(s.px(i, j));
    }
    return rows;
}

inline std::string click(const char* at) {
    return std::string("click ") + at + "\n";
}

// Where things are on a visit: the nickname screen's Connect and Quit, the page screens' close
// and back buttons, the error dialog's Continue, and the test service's welcome page's news
// link and form.
const char* const kConnect = "353 368";
const char* const kQuit = "587 63";
const char* const kPageClose = "356 432";
const char* const kPageBack = "356 456";
const char* const kContinue = "334 269";
const char* const kNewsLink = "349 253";
const char* const kSubmit = "392 271";
// A line of the lists, as tall as the text fonts' glyphs.
constexpr int kTextLine = 11;
// A wait ends once the platform's queues are empty; a key typed after it is read only when the
// main loop runs again, so "key F12" and a short wait hold the script until then.
const char* const kSettle = "wait 40\nkey F12\nwait 5\n";

// Blocks until a file is written to (or closed by a writer), for at most a given time.
class FileWatch {
  public:
    explicit FileWatch(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0 && inotify_add_watch(m_fd, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Returns after a change, or after ms; without inotify, after a few milliseconds.
    void wait(int ms) const {
        if (m_fd < 0) {
            (void)::poll(nullptr, 0, ms < 5 ? ms : 5);
            return;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return;
        char events[4096];
        while (::read(m_fd, events, sizeof events) > 0) {
        }
    }

  private:
    int m_fd;
};

// Looks at the file each time it changes until done() holds: false when ms passed first.
template <class Done> bool waitOnFile(const std::string& path, int ms, Done done) {
    // The watch comes before the first look, so that no change falls between the two.
    FileWatch watch(path);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        watch.wait(int(left.count()));
    }
}

// vk_testservice on a port the system picks, telling what it received on its error stream.
class Service {
  public:
    Service(const std::string& dir, std::vector<std::string> options)
        : m_log(dir + "/service.log") {
        put(dir + "/players.txt", kPlayers);
        put(m_log, "");
        options.insert(options.begin(),
                       {"--port=0", "--verbose", "--players=" + dir + "/players.txt"});
        m_pid = testscript::spawn_scripted_program(
            std::string(VK_BINARY_DIR) + "/peers/vk_testservice", "/dev/null", m_log, options);
        if (m_pid < 0) {
            ADD_FAILURE() << "vk_testservice did not start";
            return;
        }
        const std::string mark = "listening on 127.0.0.1:";
        (void)waitOnFile(m_log, kServiceStartMs, [&] {
            const std::string text = log();
            const size_t at = text.find(mark);
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                m_port = std::atoi(text.c_str() + at + mark.size());
            return m_port != 0 || ended();
        });
        if (m_port == 0)
            ADD_FAILURE() << "waited " << kServiceStartMs << " ms for vk_testservice to say \""
                          << mark << "\"" << (m_ended ? ", but it ended first" : "")
                          << "; it wrote:\n"
                          << log();
    }
    ~Service() {
        if (m_pid < 0 || m_ended) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        if (!testscript::wait_child(m_pid, 5000, &status)) {
            ::kill(m_pid, SIGKILL);
            (void)waitpid(m_pid, &status, 0);
        }
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    int port() const { return m_port; }
    // What the service wrote so far: a line a message and registry packet received.
    std::string log() const { return slurp(m_log); }
    // Succeeds once the text stands in the log; fails as soon as the service has ended without
    // writing it, or after ms, never less than a run's own limit: the limit only stops a run
    // that hangs, and a busy machine must not fail a run that is merely slow. Says what it
    // waited for.
    ::testing::AssertionResult waitFor(const std::string& text, int ms) const {
        ms = std::max(ms, kClientRunSeconds * 1000);
        if (waitOnFile(m_log, ms,
                       [&] { return log().find(text) != std::string::npos || ended(); }) &&
            log().find(text) != std::string::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "waited " << ms << " ms for \"" << text << "\" in the service's log"
               << (m_ended ? ", but the service ended first" : "");
    }

  private:
    // True once the service has ended, which is then reaped here.
    bool ended() const {
        if (!m_ended && m_pid > 0) {
            int status = 0;
            m_ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
        }
        return m_ended;
    }

    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
    mutable bool m_ended = false;
};

// A folder of the run's own, the working directory while it stands, and the client started in
// it. The fixture below is one; a table builds one for each row, so that no row runs on what
// the one before it left.
class Client {
  public:
    // The folder is named for the test, and for the row when there is one.
    explicit Client(const std::string& row = "") {
        // A parameterised test's name has a '/' before its parameter's.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        dir =
            (std::filesystem::temp_directory_path() / ("vk_client_" + std::to_string(getpid()) +
                                                       "_" + test + (row.empty() ? "" : "_" + row)))
                .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string run = std::string(VK_BINARY_DIR) + "/run/";
        const std::string samples = std::string(VK_SOURCE_DIR) + "/assets/run/";
        for (const char* f : {"vornakel.res", "vornakel.pal"})
            std::filesystem::copy_file(run + f, dir + "/" + f);
        for (const char* f : {"vornakel.ini", "users.ini", "game.dat"})
            std::filesystem::copy_file(samples + f, dir + "/" + f);
        enter();
    }
    // A failed test leaves its folder to be looked at.
    ~Client() {
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void enter() { ASSERT_EQ(chdir(dir.c_str()), 0); }
    std::vector<std::string> env(const Service& service, std::vector<std::string> more = {}) {
        more.push_back("VK_PC_TCP_PORT=" + std::to_string(service.port()));
        return more;
    }
    pid_t start(const std::string& script, const std::vector<std::string>& environment) {
        put(dir + "/run.vks", script);
        return testscript::spawn_scripted_program(std::string(VK_BINARY_DIR) + "/run/client",
                                                  dir + "/run.vks", dir + "/client.err",
                                                  {"-cvec", "96"}, environment);
    }
    // The client's exit code; a run still going after its time limit is killed and fails the
    // test, saying which script it was stuck in.
    int finish(pid_t pid) {
        const int code = testscript::wait_scripted_program(pid, dir + "/client.err", &errors,
                                                           "the client under " + dir + "/run.vks",
                                                           kClientRunSeconds);
        if (code == testscript::kScriptedRunTimedOut)
            ADD_FAILURE() << "waited " << kClientRunSeconds << " s for the client to end:\n"
                          << errors;
        return code;
    }
    int run(const std::string& script, const std::vector<std::string>& environment) {
        return finish(start(script, environment));
    }
    testscript::Screenshot shot(const char* name) {
        testscript::Screenshot s;
        EXPECT_TRUE(testscript::read_screenshot(dir + "/" + name, &s)) << name;
        return s;
    }

    std::string dir;
    std::string errors;
};

class ClientRun : public ::testing::Test, protected Client {};

} // namespace clientrun
