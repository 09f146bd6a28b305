// scripts/deps.sh's wait for another install, as a fresh machine meets it: a copy of the script
// with a short limit and the package manager's locks in a folder of the test's own, the
// package tools stood in for (every package missing, apt-get saying what it was asked), and
// the locks held by the test in turn.
#include "tests/screens/client_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>

namespace {
namespace fs = std::filesystem;
using clientrun::put;
using clientrun::slurp;

// How long the copy may wait in all: short, but whole seconds, as the script counts them.
constexpr int kLockWait = 4;
// How long a run may take to say what it does: only a hung run takes that long.
constexpr int kRunMs = clientrun::kClientRunSeconds * 1000;

// One of the package manager's locks as apt takes it: an fcntl lock on the whole file.
class HeldLock {
  public:
    explicit HeldLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_GE(m_fd, 0) << path;
        EXPECT_EQ(::fcntl(m_fd, F_SETLK, &lock), 0) << path;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};

class DepsCopy {
  public:
    DepsCopy()
        : root((fs::temp_directory_path() / ("vk_deps_" + std::to_string(getpid()))).string()) {
        fs::remove_all(root);
        for (const char* dir : {"/bin", "/var/lib/apt/lists", "/var/lib/dpkg"})
            fs::create_directories(root + dir);
        put(lists(), "");
        put(frontEnd(), "");
        std::string script = slurp(std::string(VK_SOURCE_DIR) + "/scripts/deps.sh");
        replace(script, "lock_wait=600", "lock_wait=" + std::to_string(kLockWait));
        replace(script, "=/var/lib/", "=" + root + "/var/lib/");
        put(root + "/deps.sh", script);
        // Nothing installed; sudo runs what it is given; apt-get writes down what it was asked.
        program("dpkg-query", "exit 1\n");
        program("sudo", "exec \"$@\"\n");
        program("apt-get", "echo \"$*\" >>" + root + "/apt-get.calls\n");
    }
    ~DepsCopy() {
        if (!::testing::Test::HasFailure()) fs::remove_all(root);
    }
    DepsCopy(const DepsCopy&) = delete;
    DepsCopy& operator=(const DepsCopy&) = delete;

    std::string lists() const { return root + "/var/lib/apt/lists/lock"; }
    std::string frontEnd() const { return root + "/var/lib/dpkg/lock-frontend"; }
    std::string out() const { return root + "/out"; }
    std::string aptCalls() const { return slurp(root + "/apt-get.calls"); }

    // Starts the copy with the stand-ins first on its path: its pid.
    pid_t start() const {
        put(out(), "");
        std::string path = "PATH=" + root + "/bin:" + (getenv("PATH") ? getenv("PATH") : "");
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PATH=", 0) != 0) env.push_back(*e);
        env.push_back(path.data());
        env.push_back(nullptr);
        std::string bash = "/bin/bash", script = root + "/deps.sh";
        char* argv[] = {bash.data(), script.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out().c_str(), O_WRONLY | O_APPEND, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    const std::string root;

  private:
    static void replace(std::string& text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << "deps.sh has no \"" << from << "\"";
        for (; at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    void program(const std::string& name, const std::string& body) const {
        put(root + "/bin/" + name, "#!/bin/sh\n" + body);
        fs::permissions(root + "/bin/" + name, fs::perms::owner_all);
    }
};

// The seconds a run said it would wait for the lock before the step, or -1.
int waitsUpTo(const std::string& out, const std::string& step) {
    std::smatch m;
    const std::regex said("waiting up to ([0-9]+) s for it to finish before " + step);
    return std::regex_search(out, m, said) ? std::stoi(m[1]) : -1;
}
} // namespace

// The lists' lock is held past a whole second of the wait, then let go while the front-end
// lock is held (or free): the front-end wait, or apt-get's own lock timeout, gets what is left
// of the one deadline, not the whole of it again.
TEST(DepsScript, LocksHeldInTurnShareOneDeadline) {
    struct Row {
        const char* name;
        bool frontEndHeld;
        int code;
    };
    const Row rows[] = {{"the front-end lock held after the lists' lock", true, 100},
                        {"the lists' lock alone", false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DepsCopy copy;
        HeldLock lists(copy.lists());
        std::unique_ptr<HeldLock> frontEnd;
        if (row.frontEndHeld) frontEnd = std::make_unique<HeldLock>(copy.frontEnd());
        const pid_t pid = copy.start();
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        ASSERT_TRUE(clientrun::waitOnFile(copy.out(), kRunMs, [&] {
            ended = ended || testscript::wait_child(pid, 0, &status);
            return ended || waitsUpTo(slurp(copy.out()), "updating") >= 0;
        }));
        ASSERT_FALSE(ended) << "it waits for the lists' lock:\n" << slurp(copy.out());
        const int first = waitsUpTo(slurp(copy.out()), "updating");
        EXPECT_LE(first, kLockWait);
        // More than a second of the wait goes by, and the lists' lock is let go.
        ASSERT_FALSE(testscript::wait_child(pid, 1100, &status)) << slurp(copy.out());
        lists.release();

        ASSERT_TRUE(testscript::wait_child(pid, kRunMs, &status)) << slurp(copy.out());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.code) << slurp(copy.out());
        const std::string out = slurp(copy.out()), calls = copy.aptCalls();
        if (row.frontEndHeld) {
            const int second = waitsUpTo(out, "installing");
            EXPECT_GE(second, 0) << out;
            EXPECT_LE(second, first - 1) << "what is left of the deadline:\n" << out;
            EXPECT_NE(out.find("still held: giving up"), std::string::npos) << out;
            EXPECT_EQ(calls.find("install"), std::string::npos) << calls;
        } else {
            std::smatch m;
            ASSERT_TRUE(
                std::regex_search(calls, m, std::regex("DPkg::Lock::Timeout=([0-9]+) install")))
                << calls;
            EXPECT_LE(std::stoi(m[1]), first - 1) << "what is left of the deadline:\n" << calls;
        }
        EXPECT_NE(calls.find("update -qq"), std::string::npos) << calls;
    }
}
