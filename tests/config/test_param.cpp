/*
 * Exercises Param, which takes the client's settings from argument lists and from vornakel.ini,
 * game.dat and users.ini, and which writes users.ini back. The fixture moves the process into a
 * scratch directory, points the log at a file there and installs hooks that record into globals,
 * so a test can compare return codes, fields, stderr, log text and file contents. Tables usually
 * start from one complete configuration and change a single line, so a failing row points at one
 * rule. Where both sources are used, parseArgs runs before read, and read overwrites what the
 * arguments set. The working directory, the log, the hooks and the environment belong to the whole
 * process, so tests put back what they change.
 */
#include "base/log.h"
#include "config/Param.h"
#include "config/TextStream.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The baseline that table tests edit as text. Keys start at the beginning of a line and each line
// ends in a newline, which lets a test find a key by "\n" plus its name, cut a whole line out, or
// append a section. "Unlisted" is deliberately absent from kGames.
const char* const kFullIni = "[comms]\n"
                             "port=COM2\n"
                             "speed=28800\n"
                             "irq=3\n"
                             "addr=0x2F8\n"
                             "detect_dsr=YES\n"
                             "ip_address=service.example\n"
                             "[modem]\n"
                             "type=Generic\n"
                             "init=AT&F\n"
                             "[dial]\n"
                             "prefix=9W\n"
                             "number=5550100\n"
                             "[display]\n"
                             "video=_SVRES256COLOR\n"
                             "[games]\n"
                             "Zonk=zonk,zonk.exe -p%P\n"
                             "Chess=chess,chess.exe\n"
                             "Solo=solo\n"
                             "Unlisted=nowhere,x.exe\n";

// Pairs with the [games] section of kFullIni: Zonk, Chess and Solo stand in both, while Draughts
// stands only here, so three games are expected after a read.
const char* const kGames = "Zonk,N\nChess,A\nSolo,I\nDraughts,A\n";

// -1 means the hook has not been called, which keeps that case apart from the 0 and 1 that read
// reports.
int32_t g_dsr = -1;
std::string g_host;

// Every test runs in its own directory with its own log file, so the files the client reads
// by fixed names ("vornakel.ini", "users.ini") are the test's own.
class ParamTest : public ::testing::Test {
  protected:
    // The old directory has to be noted before chdir, because TearDown returns to it. The hooks
    // are lambdas without captures, so what they receive goes into globals, and these are reset
    // here to keep one test's values out of the next.
    void SetUp() override {
        getcwd(m_oldDir, sizeof m_oldDir);
        ASSERT_EQ(chdir(m_dir.root().c_str()), 0);
        openLog(m_dir.path("test.log").c_str());
        g_dsr = -1;
        g_host.clear();
        Param::setDsrHook([](int32_t on) { g_dsr = on; });
        Param::setHostHook([](const char* host) { g_host = host; });
    }
    // m_dir is a member and is destroyed only after this runs; by then the log has been pointed
    // elsewhere and the process has left the scratch directory.
    void TearDown() override {
        Param::setDsrHook(nullptr);
        Param::setHostHook(nullptr);
        openLog("nul");
        ASSERT_EQ(chdir(m_oldDir), 0);
    }
    // Without the flush, text still buffered in logStream would be absent from the file that is
    // read back.
    std::string log() {
        logStream.flush();
        return m_dir.get("test.log");
    }
    std::string users() { return m_dir.get("users.ini"); }

    ScratchDir m_dir;
    char m_oldDir[4096] = {};
};

// Copies the list into plain strings in index order, so that one EXPECT_EQ checks length, order
// and content together.
std::vector<std::string> names(const StringArray& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i) out.push_back(list.at(i)->c_str());
    return out;
}
} // namespace

TEST_F(ParamTest, NewObjectHasDefinedDefaults) {
    Param p;
    EXPECT_EQ(p.port, 1);
    EXPECT_GT(p.speed, 0);
    EXPECT_EQ(p.irq, 0);
    EXPECT_EQ(p.addr, 0);
    // The mode without the 256-colour SVRES setting; read turns it into 0x103 when video is
    // exactly _SVRES256COLOR.
    EXPECT_EQ(p.mode, 0x101);
    EXPECT_EQ(p.timeout, 0);
    EXPECT_EQ(p.serviceYear + p.serviceMonth + p.serviceDay + p.serviceHour + p.serviceMinute +
                  p.serviceSecond + p.loginTime + p.loginClock + p.serviceClock,
              0);
    EXPECT_STREQ(p.nickname.c_str(), "");
    EXPECT_STREQ(p.version.c_str(), "");
    EXPECT_EQ(p.games.count(), 0);
    EXPECT_EQ(p.users.count(), 0);
}

TEST_F(ParamTest, ReadsACompleteConfiguration) {
    m_dir.put("vornakel.ini", kFullIni);
    m_dir.put("game.dat", kGames);
    Param p;
    ASSERT_EQ(p.read(), 0);
    // No key in kFullIni gives a version and a new object holds an empty one, so this text is set
    // by read itself.
    EXPECT_STREQ(p.version.c_str(), "  V1.4d");
    EXPECT_EQ(p.port, 2);
    EXPECT_EQ(p.speed, 28800);
    EXPECT_EQ(p.irq, 3);
    EXPECT_EQ(p.addr, 0x2F8);
    EXPECT_EQ(p.mode, 0x103);
    EXPECT_STREQ(p.modemInit.c_str(), "AT&F");
    EXPECT_STREQ(p.dialPrefix.c_str(), "9W");
    EXPECT_STREQ(p.dialNumber.c_str(), "5550100");
    EXPECT_STREQ(p.ipAddress.c_str(), "service.example");
    EXPECT_STREQ(p.detectDsr.c_str(), "YES");
    // The hook gets the decoded switch, 1 for YES, while detectDsr keeps the text as written.
    EXPECT_EQ(g_dsr, 1);
    EXPECT_EQ(g_host, "service.example");
    EXPECT_NE(log().find("server_addr(service.example)\n"), std::string::npos);

    // Only games both files name, sorted by name; a directory alone names no program, so that
    // game is listed with no path to run.
    ASSERT_EQ(p.games.count(), 3);
    EXPECT_STREQ(p.games.at(0)->name.c_str(), "Chess");
    EXPECT_STREQ(p.games.at(0)->path.c_str(), "chess\\chess.exe");
    EXPECT_STREQ(p.games.at(1)->name.c_str(), "Solo");
    EXPECT_STREQ(p.games.at(1)->path.c_str(), "");
    EXPECT_STREQ(p.games.at(2)->name.c_str(), "Zonk");
    EXPECT_STREQ(p.games.at(2)->path.c_str(), "zonk\\zonk.exe -p%P");
    // The entry searched for has an empty path and still matches, so find compares names alone.
    // The result is the position in the sorted list.
    EXPECT_EQ(p.games.find(GameEntry("Chess", "")), 0);
    EXPECT_EQ(p.games.find(GameEntry("Solo", "")), 1) << "the index, for the setup screen";
    EXPECT_EQ(p.games.find(GameEntry("Zonk", "")), 2);
    EXPECT_EQ(p.games.find(GameEntry("chess", "")), -1) << "names match with case";
    EXPECT_EQ(p.games.find(GameEntry("Draughts", "")), -1) << "listed but not installed";
}

// The launch runs the first word after the path's last backslash; an entry without one would
// run the proposal's parameters, which the service sends, as the program.
TEST_F(ParamTest, AGamesEntryThatNamesNoProgramGetsNoPath) {
    struct Row {
        const char* entry; // the [games] line for Chess
        const char* path;
        const char* why;
    } rows[] = {
        {"Chess=chess,chess.exe %A", "chess\\chess.exe %A", "directory and program"},
        {"Chess=chess,bin\\chess.exe", "chess\\bin\\chess.exe", "a program below the directory"},
        {"Chess=,chess.exe", "\\chess.exe", "no directory, still a program"},
        {"Chess=chess", "", "a directory alone"},
        {"Chess=chess,", "", "an empty program"},
        {"Chess=chess,   ", "", "blanks only"},
        {"Chess=chess,bin\\", "", "nothing after the last backslash"},
        {"Chess=chess,bin\\   ", "", "blanks after the last backslash"},
    };
    const std::string ini = kFullIni;
    // The 8 is the length of "[games]\n", so head ends just after that header. Each row's Chess
    // line then becomes the only entry in the section.
    const std::string head = ini.substr(0, ini.find("[games]\n") + 8);
    // The log is not reopened between rows, so its messages add up. Three rows yield a path and
    // leave this at 0; the five refused ones take it from 1 to 5.
    size_t refused = 0;
    // Counts the refusals in the whole log so far. Going on from at + 1 steps past the match just
    // found, without which the loop would find it again for ever.
    auto said = [this] {
        const std::string text = log();
        size_t n = 0;
        for (size_t at = text.find("game Chess names no program"); at != std::string::npos;
             at = text.find("game Chess names no program", at + 1))
            ++n;
        return n;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        m_dir.put("vornakel.ini", head + r.entry + "\n");
        m_dir.put("game.dat", "Chess,A\n");
        Param p;
        ASSERT_EQ(p.read(), 0);
        ASSERT_EQ(p.games.count(), 1) << "the game stays listed";
        EXPECT_STREQ(p.games.at(0)->path.c_str(), r.path);
        if (*r.path == 0) ++refused;
        EXPECT_EQ(said(), refused) << "a refused entry is logged once";
    }
}

// The address takes its base from its prefix, so 0770 is octal, 504 in decimal, and 1016 is
// decimal. The irq is read as decimal only, so 0x4 stops at the x and gives 0. A bad port or speed
// makes read fail, whereas a bad address or irq falls back to 0 and read goes on.
TEST_F(ParamTest, SingleValuesTable) {
    struct Row {
        std::string line; // replaces or adds one line of the complete file
        const char* section;
        int result;
        int32_t port, speed, irq, addr;
        int16_t mode;
        int32_t dsr;
        const char* why;
    } rows[] = {
        {"port=COM1", "comms", 0, 1, 28800, 3, 0x2F8, 0x103, 1, "COM1"},
        {"port=COM4", "comms", 0, 4, 28800, 3, 0x2F8, 0x103, 1, "COM4"},
        {"port=com1", "comms", -1, 9, 9600, 7, 7, 0x103, 1, "lower case port fails"},
        {"port=COM5", "comms", -1, 9, 9600, 7, 7, 0x103, 1, "no fifth port"},
        {"port=", "comms", -1, 9, 9600, 7, 7, 0x103, 1, "empty port"},
        {"speed=fast", "comms", -1, 2, 9600, 7, 7, 0x103, 1, "speed not a number"},
        {"speed=", "comms", -1, 2, 9600, 7, 7, 0x103, 1, "speed empty"},
        {"addr=0770", "comms", 0, 2, 28800, 3, 0770, 0x103, 1, "octal address"},
        {"addr=1016", "comms", 0, 2, 28800, 3, 1016, 0x103, 1, "decimal address"},
        {"addr=0x3E8", "comms", 0, 2, 28800, 3, 0x3E8, 0x103, 1, "hex address"},
        {"addr=port", "comms", 0, 2, 28800, 3, 0, 0x103, 1, "address not a number is 0"},
        {"addr=", "comms", 0, 2, 28800, 3, 0, 0x103, 1, "empty address: the default"},
        {"addr=0x3F8  ", "comms", 0, 2, 28800, 3, 0x3F8, 0x103, 1, "trailing blanks"},
        {"addr= 0x2E8", "comms", 0, 2, 28800, 3, 0x2E8, 0x103, 1, "leading blank"},
        {"irq=", "comms", 0, 2, 28800, 0, 0x2F8, 0x103, 1, "empty irq: the default"},
        {"irq=5 ", "comms", 0, 2, 28800, 5, 0x2F8, 0x103, 1, "irq with a trailing blank"},
        {"irq=0x4", "comms", 0, 2, 28800, 0, 0x2F8, 0x103, 1, "irq is decimal: 0x4 reads 0"},
        {"irq=four", "comms", 0, 2, 28800, 0, 0x2F8, 0x103, 1, "irq not a number is 0"},
        {"detect_dsr=yes", "comms", 0, 2, 28800, 3, 0x2F8, 0x103, 1, "yes in any case"},
        {"detect_dsr=NO", "comms", 0, 2, 28800, 3, 0x2F8, 0x103, 0, "anything else is off"},
        {"video=_VRES256COLOR", "display", 0, 2, 28800, 3, 0x2F8, 0x101, 1, "other video"},
        {"video=_svres256color", "display", 0, 2, 28800, 3, 0x2F8, 0x101, 1, "video exact"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string ini = kFullIni;
        // The key keeps its '=', and the search below puts a newline before it, so it matches only
        // at the start of a line and not inside a longer key or a value.
        std::string key = row.line.substr(0, row.line.find('=') + 1);
        size_t at = ini.find("\n" + key);
        if (at != std::string::npos) {
            size_t end = ini.find('\n', at + 1);
            // Replaces the text between two newlines and keeps both. For "\nspeed=28800\n" the
            // length end - at - 1 is 11, exactly "speed=28800".
            ini.replace(at + 1, end - at - 1, row.line);
        } else {
            size_t header = ini.find("[" + std::string(row.section) + "]\n");
            ini.insert(header + std::string(row.section).size() + 3, row.line + "\n");
        }
        m_dir.put("vornakel.ini", ini);
        m_dir.put("game.dat", kGames);
        Param p;
        // Values that neither the file nor the defaults hold, so they show how far read got. A bad
        // port leaves all four as set here; a bad speed leaves port at 2 from the file but the
        // other three untouched. Failing rows still expect mode 0x103 and the DSR hook called, so
        // both are settled before the port is checked.
        p.port = 9;
        p.speed = 9600;
        p.irq = 7;
        p.addr = 7;
        g_dsr = -1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(p.read(), row.result);
        std::string err = testing::internal::GetCapturedStderr();
        // Ties the two reports together: a failed read must say something on stderr, and a
        // successful one must stay silent there.
        EXPECT_EQ(err.empty(), row.result == 0) << err;
        EXPECT_EQ(p.port, row.port);
        EXPECT_EQ(p.speed, row.speed);
        EXPECT_EQ(p.irq, row.irq);
        EXPECT_EQ(p.addr, row.addr);
        EXPECT_EQ(p.mode, row.mode);
        EXPECT_EQ(g_dsr, row.dsr);
        if (row.result != 0) {
            EXPECT_EQ(p.games.count(), 0) << "the game list is not rebuilt";
        }
    }
}

// Takes out one required line at a time and expects the same "[section] key" wording on stderr and
// in the log.
TEST_F(ParamTest, RequiredKeysTable) {
    struct Row {
        const char* drop; // the line taken out of the complete file
        const char* reported;
    } rows[] = {
        {"port=COM2\n", "[comms] port"},       {"speed=28800\n", "[comms] speed"},
        {"init=AT&F\n", "[modem] init"},       {"prefix=9W\n", "[dial] prefix"},
        {"number=5550100\n", "[dial] number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.drop);
        std::string ini = kFullIni;
        // The dropped text includes its newline, so the line disappears completely and no blank
        // line stays behind.
        ini.erase(ini.find(row.drop), std::string(row.drop).size());
        m_dir.put("vornakel.ini", ini);
        m_dir.put("game.dat", kGames);
        Param p;
        // Stands for a value set by parseArgs before the read. It survives when an earlier key is
        // missing, since read stops there and does not reach the number.
        p.dialNumber = "from the command line";
        testing::internal::CaptureStderr();
        EXPECT_EQ(p.read(), -1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(row.reported), std::string::npos) << err;
        EXPECT_NE(log().find(row.reported), std::string::npos);
        // The row that drops the number itself is left out, because there the failure concerns
        // this very field. Wrapping in std::string compares the characters; two bare pointers
        // would compare addresses.
        if (std::string(row.drop) != "number=5550100\n") {
            EXPECT_STREQ(p.dialNumber.c_str(), "from the command line")
                << "values after the failure keep what they held";
        }
    }
}

// One object is read twice on purpose. The first read fails before it changes the port; the second
// gets through vornakel.ini, setting port to 2, and fails only at game.dat.
TEST_F(ParamTest, MissingFilesAreReported) {
    Param p;
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.read(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("vornakel.ini"), std::string::npos) << err;
    EXPECT_NE(log().find("Unable to read vornakel.ini"), std::string::npos);
    EXPECT_EQ(p.port, 1) << "defaults stay";

    m_dir.put("vornakel.ini", kFullIni);
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.read(), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("game.dat"), std::string::npos) << err;
    EXPECT_EQ(p.port, 2) << "values read before game.dat keep their new values";
}

// Opening a pipe that has no writer normally blocks, and /dev/zero never reaches an end, so a
// reader that did not look at the file type first would hang here instead of failing.
TEST_F(ParamTest, OnlyRegularFilesAreRead) {
    struct Row {
        const char* name;
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture and get the path as
        // an argument. An ASSERT that fails inside one leaves only that lambda, not the test.
        void (*make)(const std::string& path);
    };
    const Row rows[] = {
        {"vornakel.ini", "a pipe",
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"vornakel.ini", "a link to an endless device",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"game.dat", "a directory",
         [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
        {"game.dat", "a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"users.ini", "a pipe",
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"users.ini", "a link to an endless device",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " as " + r.what);
        // Clears what the previous row left before put writes again: writing through a leftover
        // pipe could block, and through a leftover link would go to the device. remove takes away
        // the link, not its target, and the error code keeps it from throwing.
        std::error_code ignored;
        for (const char* name : {"vornakel.ini", "game.dat", "users.ini"})
            std::filesystem::remove(m_dir.path(name), ignored);
        m_dir.put("vornakel.ini", kFullIni);
        m_dir.put("game.dat", kGames);
        m_dir.put("users.ini", "[users]\n  ALF=PW\n");
        // The three files are valid at this point; only the one named by the row is swapped for
        // something that is not a regular file, so it alone can cause the failure.
        std::filesystem::remove(m_dir.path(r.name));
        r.make(m_dir.path(r.name));
        Param p;
        testing::internal::CaptureStderr();
        int rc = std::string(r.name) == "users.ini" ? p.readUsers() : p.read();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, -1);
        // Guards against file content being echoed into the message, which for an endless device
        // would have no bound.
        EXPECT_LT(err.size(), 300u) << "a line, not a flood: " << err.substr(0, 300);
        if (std::string(r.name) == "vornakel.ini") {
            EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
        }
        if (std::string(r.name) == "game.dat") {
            EXPECT_NE(err.find("Unable to read game.dat"), std::string::npos) << err;
        }
        EXPECT_TRUE(p.games.count() == 0);
    }
}

TEST_F(ParamTest, TimeZoneDoesNotOverrideTheEnvironment) {
    std::string ini = std::string(kFullIni) + "[locale]\nTZ=GMT0BST\n";
    m_dir.put("vornakel.ini", ini);
    m_dir.put("game.dat", kGames);
    const char* saved = getenv("TZ");
    // Keeps a copy because the pointer from getenv may no longer be valid once the environment
    // changes. Afterwards saved is only tested for null, to tell an unset TZ from an empty one.
    std::string old = saved ? saved : "";
    unsetenv("TZ");
    Param p;
    ASSERT_EQ(p.read(), 0);
    EXPECT_STREQ(p.tz.c_str(), "GMT0BST");
    ASSERT_NE(getenv("TZ"), nullptr);
    EXPECT_STREQ(getenv("TZ"), "GMT0BST");
    // With TZ now set, the second read must leave it alone although the file still says GMT0BST.
    setenv("TZ", "UTC", 1);
    ASSERT_EQ(p.read(), 0);
    EXPECT_STREQ(getenv("TZ"), "UTC");
    if (saved) {
        setenv("TZ", old.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

// 19200 is the speed of a new object, seen wherever no -s takes effect. In {"-p", "-s", "7"} the
// -p swallows "-s" as its value, which is no number and gives port 0; the "7" is then a stray
// argument, so the speed stays 19200.
TEST_F(ParamTest, CommandLineTable) {
    struct Row {
        std::vector<std::string> args;
        int32_t port, speed;
        const char* init;
        const char* number;
        const char* why;
    } rows[] = {
        {{"-p", "3", "-s", "9600"}, 3, 9600, "", "", "port and speed"},
        {{"-a", "ATZ", "-n", "123"}, 1, 19200, "ATZ", "123", "init and phone"},
        {{"-px", "4"}, 4, 19200, "", "", "named by the second character alone"},
        {{"-cvec", "96", "-s", "2400"}, 1, 2400, "", "", "-cvec and its value are passed over"},
        {{"x", "-q", "-n"}, 1, 19200, "", "", "a value option that stands last is passed over"},
        {{"-p", "-s", "7"}, 0, 19200, "", "", "the next argument is taken whatever it is"},
        {{"-"}, 1, 19200, "", "", "a lone dash"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The strings own the characters and argv only points into them, so storage must be filled
        // before the pointers are taken: a vector that grows may move its strings. argv gets no
        // closing null pointer, so parseArgs has to go by the count.
        std::vector<std::string> storage = {"client"};
        storage.insert(storage.end(), row.args.begin(), row.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        Param p;
        p.parseArgs(int(argv.size()), argv.data());
        EXPECT_EQ(p.port, row.port);
        EXPECT_EQ(p.speed, row.speed);
        EXPECT_STREQ(p.modemInit.c_str(), row.init);
        EXPECT_STREQ(p.dialNumber.c_str(), row.number);
    }
}

// Sets port, speed and number on the command line to values that differ from the file's, so each
// check shows which source won.
TEST_F(ParamTest, FileWinsOverCommandLine) {
    m_dir.put("vornakel.ini", kFullIni);
    m_dir.put("game.dat", kGames);
    std::vector<std::string> storage = {"client", "-p", "4", "-s", "1200", "-n", "999"};
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    Param p;
    p.parseArgs(int(argv.size()), argv.data());
    ASSERT_EQ(p.read(), 0);
    EXPECT_EQ(p.port, 2);
    EXPECT_EQ(p.speed, 28800);
    EXPECT_STREQ(p.dialNumber.c_str(), "5550100");
}

TEST(ParamDeathTest, HelpShowsUsageAndExitsWithOne) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::string> storage = {"client", "-p", "2", "-h", "-s", "300"};
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // The exit ends the child process only, and the pattern is matched against its stderr. The
    // brackets are escaped because the pattern is a regular expression. Options stand before and
    // after -h, so help need not come first.
    EXPECT_EXIT(
        {
            Param p;
            p.parseArgs(int(argv.size()), argv.data());
        },
        ::testing::ExitedWithCode(1),
        "Usage: client \\[-h\\] \\[-p port\\] \\[-s speed\\] \\[-a init\\] \\[-n phone\\]");
}

// users and passwords are parallel lists: the same index belongs to one player, also after
// sorting. For BOB=FIRST, ALF=A, BOB=SECOND the names sort to ALF, BOB, BOB, and each BOB gets
// FIRST, since the password is looked up by name. Without [users] the result is -1, yet the
// nickname from [default] has already been taken.
TEST_F(ParamTest, ReadUsersTable) {
    struct Row {
        std::string file;
        int result;
        std::vector<std::string> users, passwords;
        const char* nick;
        const char* why;
    } rows[] = {
        {"[default]\nnickname=ALF\n[users]\nZED=ZPASS\nALF=APASS\n",
         0,
         {"ALF", "ZED"},
         {"APASS", "ZPASS"},
         "ALF",
         "sorted, passwords follow their players"},
        {"[users]\nBOB=X\n", 0, {"BOB"}, {"X"}, "", "no [default]"},
        {"[users]\n", 0, {}, {}, "", "an empty [users]"},
        {"[users]\nbob=secret\n", 0, {"bob"}, {"secret"}, "", "taken as written"},
        {"[default]\nnickname=ALF\n", -1, {}, {}, "ALF", "no [users]"},
        {"[users]\n  ALF=ALFPASS\n  BETTY=BETTYPW",
         0,
         {"ALF", "BETTY"},
         {"ALFPASS", "BETTYPW"},
         "",
         "a last line without its newline"},
        {"[users]\n  ALF=ALFPASS\n  BETTY=BETTYPW\x1a",
         0,
         {"ALF", "BETTY"},
         {"ALFPASS", "BETTYPW"},
         "",
         "a last line that a Ctrl-Z ends"},
        {"[default]\rnickname=ALF\r[users]\rZED=ZPASS\rALF=APASS\r",
         0,
         {"ALF", "ZED"},
         {"APASS", "ZPASS"},
         "ALF",
         "lines ended by CR alone"},
        {"[default]\r\nnickname=ALF\r\n[users]\r\nZED=ZPASS\nALF=APASS\r",
         0,
         {"ALF", "ZED"},
         {"APASS", "ZPASS"},
         "ALF",
         "CR LF, LF and CR mixed"},
        {"[users]\nBOB=FIRST\nALF=A\nBOB=SECOND\n",
         0,
         {"ALF", "BOB", "BOB"},
         {"A", "FIRST", "FIRST"},
         "",
         "a name given twice has its first key's password, as a lookup finds it"},
        {"[users]\nBOB=X\nALF\nCAT=Y\n",
         0,
         {"BOB"},
         {"X"},
         "",
         "a key line in error ends [users]: the keys before it stay"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_dir.put("users.ini", row.file);
        Param p;
        EXPECT_EQ(p.readUsers(), row.result);
        EXPECT_EQ(names(p.users), row.users);
        EXPECT_EQ(names(p.passwords), row.passwords);
        EXPECT_STREQ(p.defaultNickname.c_str(), row.nick);
    }
    std::remove(m_dir.path("users.ini").c_str());
    Param p;
    EXPECT_EQ(p.readUsers(), -1) << "no users.ini";
}

TEST_F(ParamTest, AUsersIniBeyondTheBoundIsRefusedWithItsReason) {
    m_dir.put("users.ini", "[users]\nALF=APASS\n");
    // Growing the file fills it with zero bytes after the valid text, so it is one byte over the
    // limit of 8388608 while its beginning would still parse.
    std::filesystem::resize_file(m_dir.path("users.ini"), TextStream::Limit + 1);
    Param p;
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.readUsers(), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("users.ini: 8388609 bytes, more than the 8 MB a settings file may hold"),
              std::string::npos)
        << err;
    EXPECT_EQ(p.users.count(), 0);
}

// users.ini at the bound the reader keeps: a save that would grow it is refused, with why,
// and the file stays one the next start reads; a save that keeps its size goes through.
TEST_F(ParamTest, AUsersIniAtTheBoundIsNotGrownPastIt) {
    // The text already has the layout a save writes, with keys indented by two spaces, so
    // rewriting it does not by itself change the size.
    const std::string old =
        iniOfSize("[default]\n  nickname=ALF\n[users]\n  ALF=APASS\n", TextStream::Limit);
    m_dir.put("users.ini", old);
    Param p;
    p.nickname = "BETTY";
    p.password = "BETTYPW";
    testing::internal::CaptureStderr();
    // The new line "  BETTY=BETTYPW\n" takes 2 + 5 + 1 + 7 + 1 = 16 bytes, which makes the 8388624
    // in the message from the full 8388608.
    EXPECT_EQ(p.addUser(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("users.ini would be 8388624 bytes, more than the 8 MB a settings file "
                       "may hold: not rewritten"),
              std::string::npos)
        << err;
    EXPECT_EQ(users(), old);
    Param next;
    EXPECT_EQ(next.readUsers(), 0) << "the next start reads it";

    p.nickname = "ALF";
    // Five letters like the APASS it replaces, so the rewritten file comes out exactly at the
    // limit, which is still allowed.
    p.password = "APASX";
    EXPECT_EQ(p.updateUser(), 0) << "the same size";
    EXPECT_EQ(std::filesystem::file_size(m_dir.path("users.ini")), size_t(TextStream::Limit));
}

// Looks at the file in the build tree's run folder, not in a scratch directory, so it needs no
// fixture. The mask 0777 drops the file type bits that st_mode also carries.
TEST(SampleRunFolder, UsersIniIsTheOwnersAlone) {
    struct stat st {};
    ASSERT_EQ(stat(VK_BINARY_DIR "/run/users.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds a password";
}

TEST_F(ParamTest, WritingUsers) {
    m_dir.put("users.ini", "[users]\nALF=APASS\n");
    // Starts with a file that others may read, so the 0600 found after the save shows that saving
    // narrows the permissions.
    chmod(m_dir.path("users.ini").c_str(), 0644);
    Param p;
    p.nickname = "zed";
    p.password = "Secret";
    ASSERT_EQ(p.saveDefaultNickname(), 0);
    EXPECT_STREQ(p.nickname.c_str(), "ZED") << "upper-cased in place";
    struct stat st {};
    ASSERT_EQ(stat(m_dir.path("users.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "passwords are for the owner only";

    // Updating a player who has no key is a success that adds nothing. The default line
    // "nickname=ZED" does not disturb the search, since there no '=' follows the name.
    ASSERT_EQ(p.updateUser(), 0);
    EXPECT_EQ(users().find("ZED=") == std::string::npos, true) << "update adds nobody";
    ASSERT_EQ(p.addUser(), 0);
    EXPECT_STREQ(p.password.c_str(), "SECRET");
    p.password = "other";
    ASSERT_EQ(p.updateUser(), 0);

    // Reads through a fresh object, so the checks see what reached the disk and not what p holds.
    // "other" comes back as OTHER, so an update upper-cases the password too.
    Param back;
    ASSERT_EQ(back.readUsers(), 0);
    EXPECT_STREQ(back.defaultNickname.c_str(), "ZED");
    EXPECT_EQ(names(back.users), (std::vector<std::string>{"ALF", "ZED"}));
    EXPECT_EQ(names(back.passwords), (std::vector<std::string>{"APASS", "OTHER"}));
    EXPECT_EQ(p.users.count(), 0) << "the lists in memory are not changed";

    // With the file gone, all three writers must fail, and none may create a new one.
    std::remove(m_dir.path("users.ini").c_str());
    EXPECT_EQ(p.addUser(), -1);
    EXPECT_EQ(p.saveDefaultNickname(), -1);
    EXPECT_EQ(p.updateUser(), -1);
    EXPECT_FALSE(m_dir.exists("users.ini"));
}

// A nickname that begins with a digit cannot be a key of users.ini: the player signs on all
// the same, his password is simply not kept, and everything else is written as before.
TEST_F(ParamTest, ANicknameThatCannotBeAKeyKeepsTheRestOfUsersIni) {
    // Written without indentation on purpose: a rewrite indents keys by two spaces, so finding the
    // text unchanged proves that the file was not rewritten at all.
    const std::string before = "[default]\nnickname=ALF\n[users]\nALF=APASS\n";
    m_dir.put("users.ini", before);
    Param p;
    p.nickname = "2fast";
    p.password = "pw";
    EXPECT_EQ(p.addUser(), 0);
    EXPECT_EQ(users(), before) << "nothing written for him";
    EXPECT_EQ(p.updateUser(), 0);
    EXPECT_EQ(users(), before);
    ASSERT_EQ(p.saveDefaultNickname(), 0) << "as a value it is stored like any other";
    // The indented keys show that this call did rewrite the file, with ALF's entry carried over.
    EXPECT_EQ(users(), "[default]\n  nickname=2FAST\n[users]\n  ALF=APASS\n");

    p.nickname = "bob";
    p.password = "pw";
    ASSERT_EQ(p.addUser(), 0) << "the next player is stored as ever";
    Param back;
    ASSERT_EQ(back.readUsers(), 0);
    EXPECT_STREQ(back.defaultNickname.c_str(), "2FAST");
    EXPECT_EQ(names(back.users), (std::vector<std::string>{"ALF", "BOB"}));
    EXPECT_EQ(names(back.passwords), (std::vector<std::string>{"APASS", "PW"}));
}

// The rows pin down the rule: a letter first, then letters, digits, blanks, '_' or '&', and no
// more than 100 characters in all. A null pointer is answered with false.
TEST(IniKeyNames, WhatCanBeAKey) {
    struct Row {
        std::string name;
        bool ok;
    } rows[] = {
        {"ALF", true},
        {"Space Race", true},
        {"A_B&C9", true},
        {"2FAST", false},
        {"", false},
        {"_X", false},
        {"A-B", false},
        {"A=B", false},
        {"Tab\tName", false},
        {std::string(100, 'A'), true},
        {std::string(101, 'A'), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IniFile::validKeyName(row.name.c_str()), row.ok) << row.name;
    EXPECT_FALSE(IniFile::validKeyName(nullptr));
}

TEST_F(ParamTest, CheckNamesPlayersWithoutPasswords) {
    m_dir.put("vornakel.ini", kFullIni);
    m_dir.put("game.dat", kGames);
    m_dir.put("users.ini", "[default]\nnickname=ALF\n[users]\nALF=TOPSECRET\nBOB=HIDDEN\n");
    Param p;
    ASSERT_EQ(p.read(), 0);
    ASSERT_EQ(p.readUsers(), 0);
    p.check();
    std::string text = log();
    // The log also holds what read and readUsers wrote, so the comparison starts at this heading.
    // It runs to the end of the text, so an extra line from check would fail the test.
    size_t at = text.find("Param::check\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at), "Param::check\n"
                               "  ip_address [service.example]\n"
                               "  port 2\n"
                               "  speed 28800\n"
                               "  init AT&F\n"
                               "  timeout 0\n"
                               "  prefix 9W\n"
                               "  phone 5550100\n"
                               "  game Chess,chess\\chess.exe\n"
                               "  game Solo,\n"
                               "  game Zonk,zonk\\zonk.exe -p%P\n"
                               "  default nickname ALF\n"
                               "  user ALF\n"
                               "  user BOB\n");
    // Searches the whole log, not just the part from check, so a password logged earlier by
    // readUsers would be caught as well.
    EXPECT_EQ(text.find("TOPSECRET"), std::string::npos);
    EXPECT_EQ(text.find("HIDDEN"), std::string::npos);
}
