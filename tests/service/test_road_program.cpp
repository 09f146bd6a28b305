// vk_road against a service in another process, reached as the client reaches its own: the
// emulated modem dials, the terminal server connects to the host and port given, on the real
// clock. Here the other process is the test service program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that the service program runs with this process's own environment.
extern char** environ;

namespace {
// Reads until fread yields nothing, which on a pipe means the writer has closed its end, so road()
// holds the whole output before pclose waits for the exit status.
std::string readAll(FILE* f) {
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    return out;
}

// The test service program on a port of its own choosing, stopped with the object.
class ServiceProgram {
  public:
    // Does not throw: when the pipe, the spawn or the reading of the first line fails, port stays
    // 0, and the test has to check for that before using it.
    explicit ServiceProgram(const std::string& players) {
        m_players = std::filesystem::path(::testing::TempDir()) /
                    ("vk-road-players-" + std::to_string(getpid()));
        // The temporary stream is closed at the end of this statement, so the players are on disk
        // before the child starts.
        std::ofstream(m_players) << players;
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string playersArg = "--players=" + m_players.string();
        char* argv[] = {const_cast<char*>(VK_TESTSERVICE), const_cast<char*>("--port=0"),
                        playersArg.data(), nullptr};
        // posix_spawn returns an error number, and the pid is unspecified after a failure; it is
        // set back to 0 so that the destructor signals nothing.
        if (posix_spawn(&m_pid, VK_TESTSERVICE, &actions, nullptr, argv, environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its copy of the write end. While that stayed open, fgets below would
        // never meet end of file if the child died without a word, and the test would hang.
        close(fds[1]);
        m_err = fdopen(fds[0], "r");
        // Its first line names the port: "vk_testservice: listening on 127.0.0.1:N".
        char line[256];
        if (m_pid && m_err && std::fgets(line, sizeof line, m_err)) {
            // An earlier colon follows the program's name, so the last one is sought; strtol then
            // stops at the newline.
            const char* colon = std::strrchr(line, ':');
            if (colon) port = int(std::strtol(colon + 1, nullptr, 10));
        }
    }
    ~ServiceProgram() {
        if (m_pid > 0) {
            // The wait leaves no zombie, and the players file is removed only after the program
            // that was given it has ended.
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_err) std::fclose(m_err);
        std::filesystem::remove(m_players);
    }
    int port = 0;

  private:
    std::filesystem::path m_players;
    pid_t m_pid = 0;
    FILE* m_err = nullptr;
};

struct RoadRun {
    int status;
    std::string out;
};

// The command goes through the shell. Single quotes keep spaces in an argument, but an argument
// must not hold a single quote itself. The status is -1 when the shell could not be started or was
// ended by a signal.
RoadRun road(const std::vector<std::string>& args) {
    std::string command = VK_ROAD;
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {-1, ""};
    std::string out = readAll(p);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
} // namespace

TEST(RoadProgram, AVisitToAServiceElsewhere) {
    ServiceProgram service("ALF,SECRET\nBOB,PW\n");
    ASSERT_GT(service.port, 0) << "the service program did not start";
    const std::string at = "--service=127.0.0.1:" + std::to_string(service.port);
    // The first row gives "alf" and "secret" where the players' list has capitals, and must still
    // sign on. A refused password ends with status 1, yet the call is closed in order.
    struct Row {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines; // each found in the output, in this order
    } rows[] = {
        {{at, "--nick=alf", "--password=secret"},
         0,
         {"connect: 0", "login alf: 0", "signed on as ALF", "disconnect: 0", "close: 0"}},
        {{at, "--nick=bob", "--password=wrong"},
         1,
         {"connect: 0", "login bob: -1 bad password", "disconnect: 0"}},
        {{at, "--nick=bob", "--password=pw", "--browse=3"},
         0,
         {"login bob: 0", "browse who: ", "disconnect: 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1]);
        RoadRun run = road(row.args);
        EXPECT_EQ(run.status, row.status) << run.out;
        size_t from = 0;
        for (const std::string& line : row.lines) {
            size_t at = run.out.find(line, from);
            EXPECT_NE(at, std::string::npos) << line << " in\n" << run.out;
            // The search goes on behind each match, which is what enforces the order; after a miss
            // it stays put, so the later lines are still checked.
            if (at != std::string::npos) from = at + line.size();
        }
    }
}

// These command lines must be refused with status 2 before anything is dialled, so nothing need
// listen on port 7018. Two rows join a service elsewhere with another option; the rest have no
// port, no host, a port above 65535, or one that is not a number.
TEST(RoadProgram, AServiceElsewhereTakesNoOptionsOfTheOneHere) {
    struct Row {
        std::vector<std::string> args;
    } rows[] = {
        {{"--service=127.0.0.1:7018", "--unavailable"}},
        {{"--service=127.0.0.1:7018", "--players=/dev/null"}},
        {{"--service=127.0.0.1"}},
        {{"--service=:7018"}},
        {{"--service=127.0.0.1:99999"}},
        {{"--service=127.0.0.1:x"}},
    };
    for (const Row& row : rows) {
        RoadRun run = road(row.args);
        EXPECT_EQ(run.status, 2) << row.args.back();
        EXPECT_EQ(run.out, "") << "nothing dialled";
    }
}
