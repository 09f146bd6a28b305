// scripts/run.sh as players run it from their terminals, headless: the real script in a checkout
// of its own, with the built programs, the demonstration's files and a script of input in place
// of the demonstration's, the build left out (the tree is built) and the service telling what
// it received. Two players, the first run stopped with Ctrl-C and the service started again
// under the other; a player's games kept as he leaves them; a run that joins while the one
// that started the service is about to stop it; the demonstration leaving the players' folders
// as it found them; and a run stopped by a signal to it alone.
#include "tests/noticeboard/board_script.h"
#include "tests/screens/client_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>

namespace {
namespace fs = std::filesystem;
using clientrun::put;
using clientrun::slurp;

// How long a run may take to say what it does: only a hung run takes that long.
constexpr int kRunMs = clientrun::kClientRunSeconds * 1000;

// The script's steps, as the demonstration's script is written: the player's folder for its
// pictures, nickname and password are put in by run.sh.
const char* const kReady = "wait 3\npng @SHOTS@/ready.png\n";
// Connect, the password (a player with none stored is asked for it), the welcome page (its
// picture saved as NAME.png, for a failure to show), left, and the end of the visit's notice
// closed: a whole visit, back on the nickname screen.
std::string visit(const char* name) {
    return std::string("click 353 368\nwait 20\ntype @PASSWORD@\nkey Enter\nwait 20\n"
                       "key F12\nwait 5\npng @SHOTS@/") +
           name + ".png\nclick 356 432\nwait 20\nkey F12\nwait 5\nclick 334 269\nwait 20\n";
}
const char* const kQuit = "click 587 63\npause 30000\nexit 9\n";
// Holds the script until the test writes the word into the player's go file.
std::string awaitGo(const char* word) {
    return std::string("await 120 @SHOTS@/go ") + word + "\n";
}

// Whether the text comes to stand in the file, looked for until it does, the run that writes
// it (or feeds what does) has ended, or only a hung run would still be going.
template <class Ended>
bool comesToStand(const std::string& path, const std::string& text, Ended ended) {
    auto stands = [&] { return slurp(path).find(text) != std::string::npos; };
    (void)clientrun::waitOnFile(path, kRunMs, [&] { return stands() || ended(); });
    return stands();
}

bool executable(const fs::path& p) {
    return fs::is_regular_file(p) &&
           (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Every file below a folder, by its path there: its text, or for a program its size and a
// digest of it (a failure then names what differs, not a program's bytes).
std::map<std::string, std::string> files(const std::string& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string text = slurp(e.path().string());
        out[fs::relative(e.path(), dir).generic_string()] =
            text.find('\0') == std::string::npos
                ? text
                : std::to_string(text.size()) + " bytes, digest " +
                      std::to_string(std::hash<std::string>{}(text));
    }
    return out;
}

// A checkout of the test's own: scripts/run.sh itself, the programs of the built tree, the
// demonstration's players, tables and pages, and the script every player's client runs.
class Checkout {
  public:
    explicit Checkout(const std::string& script) {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A row's test name has a '/' before the row's.
        std::replace(test.begin(), test.end(), '/', '_');
        root = (fs::temp_directory_path() / ("vk_runsh_" + std::to_string(getpid()) + "_" + test))
                   .string();
        fs::remove_all(root);
        const std::string source = VK_SOURCE_DIR, tree = VK_BINARY_DIR;
        fs::create_directories(root + "/scripts");
        fs::create_symlink(source + "/scripts/run.sh", root + "/scripts/run.sh");
        // The tree is built and its packages are there.
        for (const char* stub : {"deps.sh", "build.sh"})
            program(root + "/scripts/" + stub, "exit 0\n");
        // The service as run.sh starts it, saying what it received.
        fs::create_directories(root + "/build/peers");
        program(root + "/build/peers/vk_testservice",
                "exec " + tree + "/peers/vk_testservice --verbose \"$@\"\n");
        const std::string run = root + "/build/run";
        fs::create_directories(run);
        for (const char* f : {"client", "vornakel.res", "vornakel.pal", "help"})
            fs::create_symlink(tree + "/run/" + f, run + "/" + f);
        for (const char* f : {"vornakel.ini", "game.dat", "modem.dat", "users.ini"})
            fs::copy_file(source + "/assets/run/" + f, run + "/" + f);
        fs::permissions(run + "/users.ini", fs::perms::owner_read | fs::perms::owner_write);
        // The game programs the build put in its run folder, and nothing a run wrote there.
        for (const auto& e : fs::recursive_directory_iterator(tree + "/run/games"))
            if (executable(e.path())) {
                const fs::path to =
                    run + "/games/" + fs::relative(e.path(), tree + "/run/games").string();
                fs::create_directories(to.parent_path());
                fs::copy_file(e.path(), to);
            }
        fs::create_directories(root + "/assets/demo");
        for (const char* f : {"players.txt", "tables.txt", "users.ini"})
            fs::create_symlink(source + "/assets/demo/" + f, root + "/assets/demo/" + f);
        for (const char* f : {"service", "run"})
            fs::create_symlink(source + "/assets/" + f, root + "/assets/" + f);
        put(root + "/assets/demo/demo.vks", script);
    }
    // A failed test leaves its checkout to be looked at.
    ~Checkout() {
        if (!::testing::Test::HasFailure()) fs::remove_all(root);
    }
    Checkout(const Checkout&) = delete;
    Checkout& operator=(const Checkout&) = delete;

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    // The folder a player's client runs in, and the one its script's pictures and go file are in.
    std::string folder(const char* player) const {
        return path(*player ? std::string("build/run-") + player : "build/run");
    }
    std::string shots(const char* player) const { return folder(player) + "/demo"; }
    std::string serviceLog() const { return path("build/demo-service/service.log"); }

    // The service as run.sh starts it, given more options of the test's.
    void serviceOptions(const std::string& more) const {
        program(root + "/build/peers/vk_testservice", "exec " + std::string(VK_BINARY_DIR) +
                                                          "/peers/vk_testservice --verbose " +
                                                          more + " \"$@\"\n");
    }

    // Lets the player's script on past its await for the word.
    void go(const char* player, const char* word) const {
        std::ofstream(shots(player) + "/go", std::ios::app) << word << "\n";
    }

    std::string root;

  private:
    static void program(const std::string& path, const std::string& body) {
        put(path, "#!/bin/sh\n" + body);
        fs::permissions(path,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
};

// One scripts/run.sh as from a terminal of its own: in a process group of its own, so that an
// interrupt reaches the run and its client as Ctrl-C does, without a display, and what it
// prints going to a file.
class ScriptRun {
  public:
    ScriptRun(const Checkout& checkout, const std::vector<std::string>& options,
              const std::string& name)
        : m_out(checkout.path(name + ".out")) {
        put(m_out, "");
        std::vector<std::string> words = {"/bin/bash", checkout.path("scripts/run.sh")};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            if (s.rfind("VK_PC_", 0) != 0 && s.rfind("DISPLAY=", 0) != 0 &&
                s.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(*e);
        }
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_APPEND, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), env.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_GT(m_pid, 0) << "run.sh did not start";
    }
    // A run still going is stopped as Ctrl-C stops it, and killed with all it started if that
    // does not end it.
    ~ScriptRun() {
        if (m_pid <= 0 || m_ended) return;
        interrupt();
        int status = 0;
        if (!testscript::wait_child(m_pid, 20000, &status)) {
            ::kill(-m_pid, SIGKILL);
            (void)waitpid(m_pid, &status, 0);
        }
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    void interrupt() { ::kill(-m_pid, SIGINT); }
    // The signal to the script alone, as a service manager or kill sends it.
    void signal(int number) { ::kill(m_pid, number); }
    // Whether anything the run started is still there (its process group, the client and the
    // service in it, once the run itself has ended).
    bool leftSomethingRunning() const { return ::kill(-m_pid, 0) == 0 || errno != ESRCH; }
    std::string output() const { return slurp(m_out); }
    // Succeeds once the run has printed the text; fails when it ended first or hung.
    ::testing::AssertionResult says(const std::string& text) {
        if (comesToStand(m_out, text, [&] { return ended(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "run.sh did not say \"" << text << "\"" << (m_ended ? " before it ended" : "")
               << "; it said:\n"
               << output();
    }
    // The run's exit code; -1 when it did not end in time or not by itself.
    int finish() {
        if (!m_ended) {
            int status = 0;
            if (!testscript::wait_child(m_pid, kRunMs, &status)) {
                ADD_FAILURE() << "run.sh had not ended; it said:\n" << output();
                return -1;
            }
            m_ended = true;
            m_status = status;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    bool ended() {
        int status = 0;
        if (!m_ended && m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            m_status = status;
        }
        return m_ended;
    }
    // The port of "... on 127.0.0.1:PORT" in what the run said after the text.
    int port(const std::string& text) const {
        const std::string out = output();
        const size_t at = out.find(text);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + text.size());
    }

  private:
    std::string m_out;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// Whether something listens on the loopback port.
bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return up;
}

// Succeeds once the text stands in the service's log, failing as soon as the run ended first.
::testing::AssertionResult serviceGot(const Checkout& c, ScriptRun& run, const std::string& text) {
    if (comesToStand(c.serviceLog(), text, [&] { return run.ended(); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the service never got \"" << text << "\"; its log:\n"
                                         << slurp(c.serviceLog()) << "\nthe player's run said:\n"
                                         << run.output();
}

const char* const kStarted = "run: test service on 127.0.0.1:";
const char* const kStopped = "run: stopped the test service on 127.0.0.1:";
} // namespace

// ALF's run starts the service and DORA's joins it; DORA visits, ALF's run is stopped with
// Ctrl-C, a new run starts the service again on a port of its own, and DORA's client, still
// running, signs on to it at her next Connect.
TEST(RunScript, APlayerStillRunningSignsOnToTheServiceStartedAgainAtHerNextConnect) {
    Checkout c(std::string(kReady) + awaitGo("visit") + visit("first") + awaitGo("again") +
               visit("again") + kQuit);
    ScriptRun alf(c, {}, "alf");
    ASSERT_TRUE(alf.says(kStarted));
    const int first = alf.port(kStarted);
    ScriptRun dora(c, {"--player=DORA"}, "dora");
    ASSERT_TRUE(dora.says("run: joining the test service on 127.0.0.1:" + std::to_string(first)));
    ASSERT_TRUE(clientrun::waitOnFile(c.shots("DORA"), kRunMs, [&] {
        return fs::exists(c.shots("DORA") + "/ready.png") || dora.ended();
    }));
    c.go("DORA", "visit");
    ASSERT_TRUE(serviceGot(c, dora, "1 got Clogin\n"));
    ASSERT_TRUE(serviceGot(c, dora, "1 got Cdisconnect\n"));

    alf.interrupt();
    EXPECT_EQ(alf.finish(), 130);
    EXPECT_NE(alf.output().find(kStopped + std::to_string(first) + "\n"), std::string::npos)
        << "the run that started the service says it stopped it:\n"
        << alf.output();
    EXPECT_FALSE(fs::exists(c.path("build/demo-service/port")));

    ScriptRun again(c, {"--service"}, "again");
    ASSERT_TRUE(again.says(kStarted));
    const int second = again.port(kStarted);
    c.go("DORA", "again");
    EXPECT_TRUE(serviceGot(c, dora, "1 got Clogin\n")) << "signed on to the service up now";
    EXPECT_TRUE(serviceGot(c, dora, "1 got Cdisconnect\n"));
    EXPECT_EQ(dora.finish(), 0) << dora.output();

    again.interrupt();
    EXPECT_EQ(again.finish(), 130);
    EXPECT_NE(again.output().find(kStopped + std::to_string(second) + "\n"), std::string::npos)
        << again.output();
}

// A player's games are made from the game programs at his first run, with nothing another
// player's games wrote; at his next run they are as he left them, and the first player's
// games get nothing of his.
TEST(RunScript, APlayersGamesAreMadeAtHisFirstRunAndKeptAsHeLeavesThem) {
    Checkout c(std::string(kReady) + "exit 0\n");
    const std::string alfGames = c.path("build/run/games"),
                      doraGames = c.path("build/run-DORA/games");
    std::map<std::string, std::string> programs = files(alfGames);
    ASSERT_EQ(programs.count("chess/chess.exe"), 1u);
    ASSERT_EQ(programs.count("draughts/draughts.exe"), 1u);
    put(alfGames + "/chess/game.out", "dir=" + alfGames + "/chess\n");
    const std::map<std::string, std::string> alfs = files(alfGames);

    ScriptRun firstRun(c, {"--player=DORA"}, "first");
    EXPECT_EQ(firstRun.finish(), 0) << firstRun.output();
    EXPECT_NE(firstRun.output().find(kStopped), std::string::npos) << firstRun.output();
    EXPECT_EQ(files(doraGames), programs) << "the programs alone, no game.out of ALF's";
    EXPECT_TRUE(executable(doraGames + "/chess/chess.exe"));

    // DORA removes one game, changes the other, and plays it.
    fs::remove_all(doraGames + "/draughts");
    put(doraGames + "/chess/chess.exe", "DORA's own chess\n");
    put(doraGames + "/chess/game.out", "dir=" + doraGames + "/chess\n");
    const std::map<std::string, std::string> doras = files(doraGames);

    ScriptRun secondRun(c, {"--player=DORA"}, "second");
    EXPECT_EQ(secondRun.finish(), 0) << secondRun.output();
    EXPECT_EQ(files(doraGames), doras) << "as she left them";
    EXPECT_EQ(files(alfGames), alfs) << "ALF's games as he left them";
}

// The run that started the service stops it only under the start lock: a run that has taken
// that lock to join (and read the port) takes its share of the players' lock before the
// service can go, and the service then stays up for it until it leaves.
TEST(RunScript, ARunJoiningWhileTheServiceIsStoppedKeepsItUpUntilItLeaves) {
    Checkout c(std::string(kReady) + awaitGo("quit") + kQuit);
    ScriptRun alf(c, {}, "alf");
    ASSERT_TRUE(alf.says(kStarted));
    const int port = alf.port(kStarted);
    const std::string lock = c.path("build/demo-service/start.lock");
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";

    // As a run that joins: the start lock, then the port.
    const int start = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(start, 0);
    ASSERT_EQ(::flock(start, LOCK_EX), 0);
    EXPECT_EQ(std::atoi(slurp(c.path("build/demo-service/port")).c_str()), port);

    ASSERT_TRUE(clientrun::waitOnFile(c.shots(""), kRunMs, [&] {
        return fs::exists(c.shots("") + "/ready.png") || alf.ended();
    }));
    c.go("", "quit");
    // ALF's client ends, and his run waits for the start lock before it looks for players.
    bool waiting = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs);
    while (!waiting && !alf.ended() && std::chrono::steady_clock::now() < end) {
        std::istringstream locks(slurp("/proc/locks"));
        for (std::string line; std::getline(locks, line);)
            waiting |=
                line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos;
        if (!waiting) (void)::poll(nullptr, 0, 5);
    }
    ASSERT_TRUE(waiting) << "the service was stopped while a run was joining:\n" << alf.output();
    EXPECT_TRUE(listening(port));

    // The joiner takes its share and lets the start lock go.
    const int players =
        ::open(c.path("build/demo-service/players.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(players, 0);
    ASSERT_EQ(::flock(players, LOCK_SH), 0);
    ::close(start);
    ASSERT_TRUE(alf.says("run: the test service stays up for the players still on it"));
    EXPECT_TRUE(listening(port)) << "up for the joiner";
    EXPECT_TRUE(fs::exists(c.path("build/demo-service/port")));

    // The joiner leaves: the service goes, and the run says so.
    ::close(players);
    EXPECT_EQ(alf.finish(), 0) << alf.output();
    EXPECT_NE(alf.output().find(kStopped + std::to_string(port) + "\n"), std::string::npos)
        << alf.output();
    EXPECT_FALSE(fs::exists(c.path("build/demo-service/port")));
    EXPECT_FALSE(listening(port));
}

namespace {
// Every file of a player's folder but the demonstration's own folder in it.
std::map<std::string, std::string> playersOwn(const std::string& dir) {
    std::map<std::string, std::string> out = files(dir);
    std::erase_if(out, [](const auto& f) { return f.first.rfind("demo/", 0) == 0; });
    return out;
}

std::string demonstration() {
    return slurp(std::string(VK_SOURCE_DIR) + "/assets/demo/demo.vks");
}
} // namespace

// The headless demonstration, as the README's first command runs it without a display, logs a
// player on and its Connect saves him as the default nickname: in a folder of its own, so that
// ALF's folder is as the README has it after it (ALF the default, his password stored), and a
// further player's as he left it (here naming another default, as his window's Connect did).
TEST(RunScript, TheDemonstrationLeavesThePlayersFolderAsItFoundIt) {
    struct Row {
        const char* player;
        std::vector<std::string> options;
        const char* loggedOn; // the nickname the demonstration logs on as
    };
    const Row rows[] = {{"", {}, "DORA"}, {"DORA", {"--player=DORA"}, "DORA"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(*row.player ? row.player : "ALF");
        Checkout c(demonstration());
        const std::string folder = c.folder(row.player), users = folder + "/users.ini";
        if (*row.player) {
            // Her folder as her first run made it, then her window's Connect as EDGAR.
            ScriptRun first(c, row.options, "first");
            ASSERT_EQ(first.finish(), 0) << first.output();
            put(users, "[default]\n  nickname=EDGAR\n[users]\n  DORA=\n  EDGAR=\n");
        }
        const std::map<std::string, std::string> before = playersOwn(folder);
        const fs::perms mode = fs::status(users).permissions();

        ScriptRun run(c, row.options, "run");
        ASSERT_EQ(run.finish(), 0) << run.output();
        EXPECT_NE(run.output().find(c.shots(row.player) + "/6-visit-ended.png"), std::string::npos)
            << "the demonstration went to its end:\n"
            << run.output();
        EXPECT_NE(slurp(c.shots(row.player) + "/users.ini")
                      .find(std::string("nickname=") + row.loggedOn + "\n"),
                  std::string::npos)
            << "its Connect saved the nickname in its own folder";

        EXPECT_EQ(playersOwn(folder), before) << "the player's folder as it was";
        EXPECT_EQ(fs::status(users).permissions(), mode);
        if (!*row.player) {
            const std::string alfs = slurp(users);
            EXPECT_NE(alfs.find("[default]\n  nickname=ALF\n"), std::string::npos) << alfs;
            EXPECT_NE(alfs.find("\n  ALF=ALFPASS\n"), std::string::npos) << alfs;
        }
    }
}

// A SIGINT, SIGTERM or SIGHUP to scripts/run.sh alone, as a service manager, kill or the loss
// of its terminal sends it, while its client runs or while it waits for the last player on its
// service: the run stops its client (hanging up, as Ctrl-C does) and the service it started,
// says so, and ends with the signal's code, leaving nothing of what it started running.
TEST(RunScript, ASignalToTheRunAloneStopsItsClientAndTheServiceAtOnce) {
    struct Row {
        const char* name;
        int signal;
        int code;
        bool playerStillOn; // signalled while it waits for DORA, its own client ended
        bool signedOn;      // its client signalled during a visit, its call up
    };
    const Row rows[] = {{"SIGTERM while its client runs", SIGTERM, 143, false, false},
                        {"SIGINT while its client runs", SIGINT, 130, false, false},
                        {"SIGTERM while a player is still on", SIGTERM, 143, true, false},
                        {"SIGHUP while its client runs", SIGHUP, 129, false, false},
                        {"SIGHUP while a player is still on", SIGHUP, 129, true, false},
                        // The hang-up comes before the service goes: the client's own way out.
                        {"SIGHUP while its client is on a visit", SIGHUP, 129, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Connect, ALF's password stored, and the welcome page.
        const std::string connect =
            row.signedOn ? "click 353 368\nawait 60 api.log displaypage\n" : "";
        Checkout c(std::string(kReady) + connect + awaitGo("quit") + kQuit);
        c.serviceOptions("--trace-nick=ALF");
        ScriptRun alf(c, {}, "alf");
        ASSERT_TRUE(alf.says(kStarted));
        const int port = alf.port(kStarted);
        std::unique_ptr<ScriptRun> dora;
        if (row.playerStillOn) {
            dora =
                std::make_unique<ScriptRun>(c, std::vector<std::string>{"--player=DORA"}, "dora");
            ASSERT_TRUE(dora->says("run: joining the test service"));
        }
        ASSERT_TRUE(clientrun::waitOnFile(c.shots(""), kRunMs, [&] {
            return fs::exists(c.shots("") + "/ready.png") || alf.ended();
        }));
        if (row.playerStillOn) {
            c.go("", "quit");
            ASSERT_TRUE(alf.says("run: the test service stays up for the players still on it"));
        }
        const std::string trace = c.shots("") + "/api.log";
        if (row.signedOn) {
            ASSERT_TRUE(comesToStand(trace, "displaypage", [&] { return alf.ended(); }))
                << slurp(c.serviceLog());
        }

        alf.signal(row.signal);
        EXPECT_EQ(alf.finish(), row.code);
        EXPECT_NE(alf.output().find(kStopped + std::to_string(port) + "\n"), std::string::npos)
            << alf.output();
        EXPECT_FALSE(alf.leftSomethingRunning()) << "its client and service ended with it";
        EXPECT_FALSE(listening(port));
        EXPECT_FALSE(fs::exists(c.path("build/demo-service/port")));
        EXPECT_FALSE(fs::exists(c.path("build/demo-service/pid")));
        // Its usual way out: the client API closed, which stops the stack and hangs up.
        if (row.signedOn) {
            EXPECT_NE(slurp(trace).find("~Root"), std::string::npos) << slurp(trace);
        }
    }
}

namespace {
// A match of two through two runs: ALF's, which starts the service, and DORA's, which joins it;
// each one's game is held, and only a stop ends it.
struct GameRow {
    const char* name;
    int joinedSignal, joinedCode; // to DORA's run
    int firstSignal, firstCode;   // then to ALF's
};

const GameRow kGameRows[] = {
    {"TermToTheJoinedThenIntToTheFirst", SIGTERM, 143, SIGINT, 130},
    {"IntToTheJoinedThenHupToTheFirst", SIGINT, 130, SIGHUP, 129},
};

class RunGame : public ::testing::TestWithParam<GameRow> {
  protected:
    // The player's settings and games: Chess, which has the line, held until the named pipe
    // release in its folder is opened, which the test never does.
    static void holdGames(const std::string& folder) {
        std::string ini = slurp(std::string(VK_SOURCE_DIR) + "/assets/run/vornakel.ini");
        const std::string sample = "Chess=games\\chess,chess.exe\n";
        ASSERT_NE(ini.find(sample), std::string::npos);
        ini.replace(ini.find(sample), sample.size(), "Chess=games\\chess,chess.exe hold=release\n");
        fs::create_directories(folder + "/games/chess");
        put(folder + "/vornakel.ini", ini);
        const std::string program = folder + "/games/chess/chess.exe";
        if (!fs::exists(program))
            fs::copy_file(std::string(VK_BINARY_DIR) + "/run/games/chess/chess.exe", program);
        ASSERT_EQ(::mkfifo((folder + "/games/chess/release").c_str(), 0600), 0);
    }
    // Whether the player's held game has started, looked for until it has or his run ended.
    static bool playing(const Checkout& c, const char* player, ScriptRun& run) {
        const std::string out = c.folder(player) + "/games/chess/game.out";
        return comesToStand(out, "line=", [&] { return run.ended(); });
    }
};

// A failure names its row.
void PrintTo(const GameRow& row, std::ostream* out) {
    *out << row.name;
}

std::string gameRowName(const ::testing::TestParamInfo<GameRow>& info) {
    return info.param.name;
}
} // namespace

// A SIGINT, SIGTERM or SIGHUP to a run alone while its client is in a game reaches the game: the
// game ends by it, then the client, its call hung up first, and the run with the signal's code;
// the run that started the service stops it too.
TEST_P(RunGame, ASignalToARunAloneDuringItsGameEndsTheGameTheClientAndTheRun) {
    using namespace boardscript;
    const GameRow& row = GetParam();
    Checkout c{std::string(kReady)};
    // The board holds only what the two propose.
    std::string games;
    std::istringstream demo(slurp(std::string(VK_SOURCE_DIR) + "/assets/demo/tables.txt"));
    for (std::string line; std::getline(demo, line);)
        if (line.rfind("rgame ", 0) == 0) games += line + "\n";
    fs::remove(c.path("assets/demo/tables.txt"));
    put(c.path("assets/demo/tables.txt"), games);
    // Each one's line is traced in turn, ALF's the first.
    c.serviceOptions("--trace-nick=ALF,DORA");
    ASSERT_NO_FATAL_FAILURE(holdGames(c.folder("")));
    ASSERT_NO_FATAL_FAILURE(holdGames(c.folder("DORA")));
    const std::string alfTrace = c.shots("") + "/api.log", doraTrace = c.shots("DORA") + "/api.log";

    // ALF, his password stored, proposes, accepts DORA and starts.
    put(c.path("assets/demo/demo.vks"),
        kReady + proposeAcceptAndStart(doraTrace) + got("Aplay[", 60) + awaitGo("never"));
    ScriptRun alf(c, {}, "alf");
    ASSERT_TRUE(alf.says(kStarted));
    const int port = alf.port(kStarted);
    ASSERT_TRUE(serviceGot(c, alf, "vk_testservice: connection 1\n"));
    // DORA, asked for her password at her Connect, offers and is accepted; her run's script
    // is made as it starts.
    std::string hers = kReady + offerAndBeAccepted(alfTrace) + got("Aplay[", 60) + awaitGo("never");
    const std::string connect = click(353, 368);
    hers.replace(hers.find(connect), connect.size(),
                 connect + "wait 20\ntype @PASSWORD@\nkey Enter\n");
    put(c.path("assets/demo/demo.vks"), hers);
    ScriptRun dora(c, {"--player=DORA"}, "dora");
    ASSERT_TRUE(dora.says("run: joining the test service on 127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(playing(c, "DORA", dora)) << dora.output() << slurp(doraTrace);
    ASSERT_TRUE(playing(c, "", alf)) << alf.output() << slurp(alfTrace);

    // DORA's run alone: her game, her client and her run end; ALF's game plays on.
    dora.signal(row.joinedSignal);
    EXPECT_EQ(dora.finish(), row.joinedCode) << dora.output();
    EXPECT_FALSE(dora.leftSomethingRunning()) << "her client and game ended with her run";
    EXPECT_NE(slurp(doraTrace).find("~Root"), std::string::npos) << "hung up: " << slurp(doraTrace);
    EXPECT_FALSE(alf.ended()) << alf.output();
    EXPECT_TRUE(listening(port));

    // ALF's: his game, his client, the service and his run.
    alf.signal(row.firstSignal);
    EXPECT_EQ(alf.finish(), row.firstCode) << alf.output();
    EXPECT_NE(alf.output().find(kStopped + std::to_string(port) + "\n"), std::string::npos)
        << alf.output();
    EXPECT_FALSE(alf.leftSomethingRunning()) << "his client, game and service ended with his run";
    EXPECT_NE(slurp(alfTrace).find("~Root"), std::string::npos) << "hung up: " << slurp(alfTrace);
    EXPECT_FALSE(listening(port));
    EXPECT_FALSE(fs::exists(c.path("build/demo-service/port")));
    EXPECT_FALSE(fs::exists(c.path("build/demo-service/pid")));
}

INSTANTIATE_TEST_SUITE_P(Rows, RunGame, ::testing::ValuesIn(kGameRows), gameRowName);
