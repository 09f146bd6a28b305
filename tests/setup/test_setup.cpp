// setup, run as the player runs it: in a directory holding vornakel.ini, with its replies on
// standard input. Each case compares what it printed and the file it left, byte for byte.
#include "config/Param.h"
#include "config/fileops.h"
#include "setup/Dialogue.h"
#include "tests/config/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Replies come from a file and are not echoed, so the expected output is the prompts run together.
// A prompt that follows an accepted reply starts with a newline, while the text after a refused
// reply does not, which is why the port prompt exists with and without it.
const std::string Resolution = "Please specify the resolution you want 640x480 (1), 800x600 (2): ";
const std::string ResolutionAgain = "Please enter 1 or 2\n" + Resolution;
const std::string Vesa = "\nWould you like to use a VESA driver y/n ";
const std::string Comms = "\nWould you like to change the comms settings y/n ";
const std::string PortPrompt = "Specify the communications port 1-4 (default 1): ";
const std::string Port = "\n" + PortPrompt;
const std::string PortAgain = "Specify a value between 1 and 4\n" + PortPrompt;
const std::string Irq = "\nSpecify the irq (<enter> for default): ";
const std::string Address = "\nSpecify the port address (<enter> for default): ";
const std::string Dsr = "\nWould you like to Detect DSR when dialing?";
const std::string Invalid = "Invalid reply [y/n]: ";

// A file as the client's own Setup screen leaves it, with sections setup never touches.
const std::string Before = "[comms]\n"
                           "  port=COM2\n"
                           "  speed=19200\n"
                           "  irq=4\n"
                           "[modem]\n"
                           "  type=\"Hayes compatible\"\n"
                           "  init=AT&F\n"
                           "[dial]\n"
                           "  prefix=ATDT\n"
                           "  number=5550100\n"
                           "[display]\n"
                           "  video=\n"
                           "  SVGATYPE=vesa\n"
                           "[games]\n"
                           "  Chess=c:\\chess,chess.exe\n"
                           "[locale]\n"
                           "  TZ=GMT0\n";

// Before with [display] and [comms] as the replies leave them.
std::string after(const std::string& video, const std::string& svga,
                  const std::string& comms = "  port=COM2\n  speed=19200\n  irq=4\n") {
    // The default comms argument repeats the lines of Before, so a case that answers no to the
    // comms question demands that section unchanged. Sections other than [comms] and [display] are
    // spelled out here again and must come back as they were.
    return "[comms]\n" + comms +
           "[modem]\n"
           "  type=\"Hayes compatible\"\n"
           "  init=AT&F\n"
           "[dial]\n"
           "  prefix=ATDT\n"
           "  number=5550100\n"
           "[display]\n"
           "  video=" +
           video +
           "\n"
           "  SVGATYPE=" +
           svga +
           "\n"
           "[games]\n"
           "  Chess=c:\\chess,chess.exe\n"
           "[locale]\n"
           "  TZ=GMT0\n";
}

std::string comms(const std::string& port, const std::string& irq, const std::string& addr,
                  const std::string& dsr) {
    // Speed stays 19200 because no question asks for it. Port and irq keep the places they have in
    // Before; addr and detect_dsr are not in Before, so they are expected after the section's
    // existing keys.
    return "  port=" + port + "\n  speed=19200\n  irq=" + irq + "\n  addr=" + addr +
           "\n  detect_dsr=" + dsr + "\n";
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file. Tests that
    // must tell the two apart check listing() as well.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Two levels keep the test's own files apart from the program's: m_root holds the captured streams
// and m_dir is the working directory of the run. So listing() shows what the test put there and
// what the program left, and nothing of the harness.
class RunDir {
  public:
    RunDir() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/vk-setup-XXXXXX";
        m_root = mkdtemp(pattern);
        m_dir = m_root + "/run";
        std::filesystem::create_directory(m_dir);
    }
    ~RunDir() {
        std::error_code ignored;
        // AReadOnlyDirectory takes the write permission away from m_dir. It has to come back
        // first, or an ordinary user could not delete the entries inside. Errors go into a
        // variable because a destructor must not throw.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are in the file before a program is started.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) const { return readFile(path(name)); }
    std::string listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
            names.push_back(e.path().filename().string());
        }
        // A directory iterator promises no order. Sorting makes the joined text comparable, for
        // example "conf vornakel.ini"; an empty directory gives "".
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
    const std::string& dir() const { return m_dir; }

    struct Result {
        // An exit code from 0 to 255, or -1000 when the child did not exit by itself, as when a
        // signal killed it. Exit codes keep the low eight bits, so a program that ends with -1
        // shows up as 255.
        int status;
        std::string out;
        std::string err;
    };
    // Runs the program in the directory with input on its standard input.
    Result run(const std::string& input) const {
        // These paths begin with /tmp, so they still hold after the child has changed its
        // directory.
        const std::string in = m_root + "/in", out = m_root + "/out", err = m_root + "/err";
        std::ofstream(in, std::ios::binary) << input;
        pid_t pid = fork();
        if (pid == 0) {
            // The pending alarm survives execl, and its signal ends a program that does not handle
            // it, so a hang is reported as status -1000.
            alarm(20); // a program that hangs is a failed case, not a stuck test
            // _exit leaves the child without running the test program's exit handlers or flushing
            // its copied stdio buffers, which would print pending test output twice. The codes
            // 120, 121 and 122 tell a failed chdir, open and exec apart.
            if (chdir(m_dir.c_str()) != 0) _exit(120);
            int fdIn = open(in.c_str(), O_RDONLY);
            int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(121);
            dup2(fdIn, 0);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            // execl returns only when it fails, so the line after it is reached only then. A
            // relative program path would be looked up from m_dir, because the directory has
            // already changed.
            execl(VK_SETUP_PROGRAM, "setup", static_cast<char*>(nullptr));
            _exit(122);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000, readFile(out), readFile(err)};
    }

  private:
    std::string m_root;
    std::string m_dir;
};

// One whole conversation: input holds the replies, one to a line, and transcript must match
// standard output exactly, so a question asked once too often or left out fails the case.
struct Case {
    std::string input;
    std::string transcript;
    std::string file; // vornakel.ini afterwards
    const char* why;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A fresh directory for each case keeps the file written by one from becoming the starting
        // point of the next.
        RunDir dir;
        dir.put("vornakel.ini", Before);
        RunDir::Result result = dir.run(c.input);
        EXPECT_EQ(result.status, 0) << c.why;
        EXPECT_EQ(result.out, c.transcript) << c.why;
        // A successful run has to be silent on standard error, so an unexpected warning fails the
        // case even when the file is right.
        EXPECT_EQ(result.err, "") << c.why;
        EXPECT_EQ(dir.get("vornakel.ini"), c.file) << c.why;
        EXPECT_EQ(dir.listing(), "vornakel.ini") << "nothing else left behind: " << c.why;
    }
}

// The shortest full conversation, with no reply refused. The transcripts of the comms cases append
// their questions to it.
const std::string NoComms = Resolution + Vesa + Comms;
} // namespace

// The first character decides whether a reply is accepted, and the number read from it decides the
// mode. So 21 passes as it begins with 2, but is not 2 and leaves video empty, while " 2" is
// refused for its blank. 2abc reads as 2 and gives _SVRES256COLOR.
TEST(Setup, Resolution) {
    runCases({
        {"2\ny\nn\n", NoComms, after("_SVRES256COLOR", "vesa"), "2 is 800x600"},
        {"1\ny\nn\n", NoComms, after("", "vesa"), "1 is 640x480"},
        {"2abc\ny\nn\n", NoComms, after("_SVRES256COLOR", "vesa"), "read as a number"},
        {"21\ny\nn\n", NoComms, after("", "vesa"), "begins with 2 but reads as 21"},
        {"3\n2\ny\nn\n", Resolution + ResolutionAgain + Vesa + Comms,
         after("_SVRES256COLOR", "vesa"), "3 is refused and asked again"},
        {"\n 2\nx\n1\nn\nn\n",
         Resolution + ResolutionAgain + ResolutionAgain + ResolutionAgain + Vesa + Comms,
         after("", ""), "an empty line, a blank first and a letter are refused"},
        {"2\r\ny\r\nn\r\n", NoComms, after("_SVRES256COLOR", "vesa"), "CR LF replies"},
    });
}

// The first character that is not white space decides: y or Y is yes, anything else is no. Only a
// reply without such a character is asked again, and then with the short Invalid prompt instead of
// the whole question.
TEST(Setup, YesNoReplies) {
    runCases({
        {"1\nn\nn\n", NoComms, after("", ""), "no"},
        {"1\nY\nn\n", NoComms, after("", "vesa"), "capital Y"},
        {"1\n \t yes please\nn\n", NoComms, after("", "vesa"), "white space, then y"},
        {"1\nYup\nn\n", NoComms, after("", "vesa"), "anything beginning with y"},
        {"1\nx\nn\n", NoComms, after("", ""), "any other reply is no"},
        {"1\nN\nn\n", NoComms, after("", ""), "capital N"},
        {"1\n   \n\ny\nn\n", Resolution + Vesa + Invalid + Invalid + Comms, after("", "vesa"),
         "blanks only and an empty line are asked again"},
    });
}

TEST(Setup, CommsSettings) {
    const std::string all = NoComms + Port + Irq + Address + Dsr;
    // The port must read as a number from 1 to 4 and is written with COM before it; an empty reply
    // means 1. Unlike the resolution, it may have blanks in front, so " 3x" gives COM3. Irq and
    // address are not checked here but stored as text.
    runCases({
        {"1\nn\ny\n3\n5\n0x2e8\ny\n", all, after("", "", comms("COM3", "5", "0x2e8", "YES")),
         "every comms answer"},
        {"1\nn\ny\n\n\n\nn\n", all, after("", "", comms("COM1", "", "", "NO")),
         "Enter everywhere: port 1, empty irq and address"},
        {"1\nn\ny\n5\n0\nx\n4\n\n\nn\n",
         NoComms + Port + PortAgain + PortAgain + PortAgain + Irq + Address + Dsr,
         after("", "", comms("COM4", "", "", "NO")), "5, 0 and a letter are refused"},
        {"1\nn\ny\n99999999999999999999\n2\n\n\nn\n",
         NoComms + Port + PortAgain + Irq + Address + Dsr,
         after("", "", comms("COM2", "", "", "NO")), "a huge number does not wrap round to a port"},
        {"1\nn\ny\n 3x\n\n\nn\n", all, after("", "", comms("COM3", "", "", "NO")),
         "leading blanks and trailing text around the number"},
        {"1\nn\ny\n1\n 7 \n 0x3f8\ny\n", all,
         after("", "", comms("COM1", "\" 7 \"", "\" 0x3f8\"", "YES")),
         "irq and address as typed (written in quotes, as their blanks need)"},
    });
}

TEST(Setup, EndOfInputAtEachQuestion) {
    // Each question left without a reply is still printed and takes its default: 640x480, no, port
    // 1, empty irq and address, DSR NO. The last case cuts NoComms after the VESA question: the
    // blank reply brings one Invalid prompt, the end of input then counts as no there and at the
    // comms question.
    runCases({
        {"", NoComms, after("", ""), "at the resolution: 640x480, then no and no"},
        {"2\n", NoComms, after("_SVRES256COLOR", ""), "at the VESA question"},
        {"2\ny\n", NoComms, after("_SVRES256COLOR", "vesa"), "at the comms question"},
        {"2\ny", NoComms, after("_SVRES256COLOR", "vesa"), "a last reply without newline"},
        {"1\nn\ny\n", NoComms + Port + Irq + Address + Dsr,
         after("", "", comms("COM1", "", "", "NO")), "at the port"},
        {"1\nn\ny\n2\n", NoComms + Port + Irq + Address + Dsr,
         after("", "", comms("COM2", "", "", "NO")), "at the irq"},
        {"1\nn\ny\n2\n3\n", NoComms + Port + Irq + Address + Dsr,
         after("", "", comms("COM2", "3", "", "NO")), "at the address"},
        {"1\nn\ny\n2\n3\n0x3e8\n", NoComms + Port + Irq + Address + Dsr,
         after("", "", comms("COM2", "3", "0x3e8", "NO")), "at DSR detection"},
        {"1\n  \n", NoComms.substr(0, Resolution.size() + Vesa.size()) + Invalid + Comms,
         after("", ""), "after a refused yes/no reply"},
    });
}

TEST(Setup, ALongReplyDoesNotAnswerTheNextQuestion) {
    // Were the rest of a long line left in the input, these y characters would answer the next
    // question and put vesa in the file or open the comms questions. In the port case the tail
    // would be read as more replies, and PortAgain would not appear exactly once.
    const std::string longYes = std::string(300, 'y');
    runCases({
        {"2" + longYes + "\nn\nn\n", NoComms, after("_SVRES256COLOR", ""),
         "the resolution reply's tail is not the VESA answer"},
        {"1\nn" + longYes + "\nn\n", NoComms, after("", ""),
         "a yes/no reply's tail is not the next answer"},
        {"1\nn\ny\n3" + std::string(300, '4') + "\n2\n5\n\nn\n",
         NoComms + Port + PortAgain + Irq + Address + Dsr,
         after("", "", comms("COM2", "5", "", "NO")),
         "a port reply of 301 digits is one refused reply"},
    });
}

TEST(Setup, MissingSectionsAreAddedAndOthersKept) {
    // The starting file differs from row to row here, so runCases with its fixed Before does not
    // fit. An added [comms] gets no speed line, since only the keys asked about are written.
    struct Row {
        std::string before;
        std::string input;
        std::string file;
        const char* why;
    } rows[] = {
        {"[games]\n  Go=c:\\go,go.exe\n", "2\ny\ny\n3\n\n\ny\n",
         "[games]\n  Go=c:\\go,go.exe\n[display]\n  video=_SVRES256COLOR\n  SVGATYPE=vesa\n"
         "[comms]\n  port=COM3\n  irq=\n  addr=\n  detect_dsr=YES\n",
         "sections are added at the end in the order the questions set them"},
        {"[comms]\n  port=COM2,spare\n[display]\n  video=x,y\n", "1\nn\ny\n4\n\n\nn\n",
         "[comms]\n  port=COM4,spare\n  irq=\n  addr=\n  detect_dsr=NO\n[display]\n  video=,y\n"
         "  SVGATYPE=\n",
         "only value 0 of a key is set"},
        {"; the client's settings\n[display]\n\n  video = odd\n", "1\nn\nn\n",
         "[display]\n  video =\" odd\"\n  video=\n  SVGATYPE=\n",
         "a comment is dropped; a key named with a blank is another key"},
        {"", "1\nn\nn\n", "[display]\n  video=\n  SVGATYPE=\n", "an empty file"},
    };
    for (const Row& r : rows) {
        RunDir dir;
        dir.put("vornakel.ini", r.before);
        RunDir::Result result = dir.run(r.input);
        EXPECT_EQ(result.status, 0) << r.why;
        EXPECT_EQ(dir.get("vornakel.ini"), r.file) << r.why;
    }
}

TEST(Setup, WithoutVornakelIniNothingIsAskedOrCreated) {
    RunDir dir;
    RunDir::Result result = dir.run("2\ny\nn\n");
    // The file is checked before the first prompt, so even a full set of replies yields no output
    // on standard output.
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("vornakel.ini"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.back(), '\n');
    EXPECT_EQ(dir.listing(), "");
}

TEST(Setup, AFileThatCannotBeReadIsNotReplaced) {
    RunDir dir;
    // The name exists but is no file, which separates this from the missing file above: the
    // directory must still stand afterwards and not be replaced by a new settings file.
    std::filesystem::create_directory(dir.path("vornakel.ini"));
    RunDir::Result result = dir.run("2\ny\nn\n");
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("vornakel.ini"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("vornakel.ini")));
}

TEST(Setup, AFailedWriteKeepsTheOldFile) {
    // Where the temporary copy must go stands a directory that cannot be removed: the copy
    // cannot be made, whoever runs the test.
    RunDir dir;
    dir.put("vornakel.ini", Before);
    std::filesystem::create_directory(dir.path("vornakel.tmp"));
    // An entry inside makes the directory non-empty, so neither a remove nor a rename onto it can
    // clear the way.
    dir.put("vornakel.tmp/keep", "");
    RunDir::Result result = dir.run("2\ny\nn\n");
    EXPECT_NE(result.status, 0);
    // The copy is made after the dialogue, so the failure comes once all three questions have been
    // asked and answered.
    EXPECT_EQ(result.out, NoComms) << "every question was asked";
    EXPECT_NE(result.err.find("vornakel.tmp"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("unchanged"), std::string::npos) << result.err;
    EXPECT_EQ(dir.get("vornakel.ini"), Before);
}

TEST(Setup, AReplyTheFileCannotHoldIsRefusedWhole) {
    RunDir dir;
    dir.put("vornakel.ini", Before);
    // The replies are 640x480, no VESA, yes to comms, port 1, an irq of 200 digits, an empty
    // address and no DSR. Before holds COM2 and vesa, so if the acceptable answers were saved
    // without the irq, the comparison below would show it.
    RunDir::Result result = dir.run("1\nn\ny\n1\n" + std::string(200, '7') + "\n\nn\n");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("irq"), std::string::npos) << result.err;
    EXPECT_EQ(dir.get("vornakel.ini"), Before);
    EXPECT_EQ(dir.listing(), "vornakel.ini");
}

TEST(Setup, AReadOnlyDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    RunDir dir;
    dir.put("vornakel.ini", Before);
    // Read and execute without write: the program can enter the directory and read the file, but
    // cannot create a copy beside it.
    std::filesystem::permissions(dir.dir(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_exec);
    RunDir::Result result = dir.run("2\ny\nn\n");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("vornakel"), std::string::npos) << result.err;
    EXPECT_EQ(dir.get("vornakel.ini"), Before);
}

namespace {
// Carries the error into failingClose, which is called through a plain function pointer and so
// cannot capture it.
int g_closeError = 0;
int failingClose(FILE* file) {
    // The file is really closed first, so no stream leaks. errno is set afterwards because the
    // real close may change it.
    fileOpsDefault.close(file);
    errno = g_closeError;
    return EOF;
}
} // namespace

TEST(Setup, AFullDiskKeepsTheOldFile) {
    // The disk fills up as the copy is flushed; the dialogue runs in-process here so that the
    // close can be made to fail.
    for (int error : {ENOSPC, EIO}) {
        RunDir dir;
        dir.put("vornakel.ini", Before);
        g_closeError = error;
        // This swaps the close used inside this process, which a program started by RunDir::run
        // would not see. The table must be restored after runSetup, or later in-process tests
        // would fail on their closes.
        fileOps.close = failingClose;
        std::string input = "2\ny\nn\n";
        // The stream reads straight from the string's buffer, so input has to outlive it.
        FILE* in = fmemopen(input.data(), input.size(), "r");
        char* outText = nullptr;
        size_t outSize = 0;
        FILE* out = open_memstream(&outText, &outSize);
        char* errText = nullptr;
        size_t errSize = 0;
        FILE* err = open_memstream(&errText, &errSize);
        Console console{in, out};
        int status = runSetup(console, err, dir.path("vornakel.ini").c_str());
        fileOps = fileOpsDefault;
        fclose(in);
        // The pointer and size of a memory stream are valid only after a flush or close, so both
        // are closed before the texts are compared. The buffers are malloc'd and belong to the
        // test, hence the free calls at the end.
        fclose(out);
        fclose(err);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(std::string(outText, outSize), NoComms);
        // The system's own text for the error has to reach the player, which is why two different
        // errors are tried: a fixed message could not match both.
        EXPECT_NE(std::string(errText, errSize).find(strerror(error)), std::string::npos)
            << std::string(errText, errSize);
        EXPECT_EQ(dir.get("vornakel.ini"), Before);
        EXPECT_EQ(dir.listing(), "vornakel.ini");
        free(outText);
        free(errText);
    }
}

TEST(Setup, OnlyARegularFileIsRead) {
    struct Row {
        const char* what;
        // Lambdas without captures convert to this pointer. A failed ASSERT inside one returns
        // from the lambda only, and the case goes on to run the program.
        void (*make)(const RunDir& dir);
    };
    const Row rows[] = {
        {"a pipe",
         [](const RunDir& dir) { ASSERT_EQ(mkfifo(dir.path("vornakel.ini").c_str(), 0600), 0); }},
        {"a link to an endless device",
         [](const RunDir& dir) {
             // The check has to look at what the link points to, since a link to a regular file is
             // accepted in ALinkedFileIsRewrittenWhereItLies. Reading this device would not come
             // to an end.
             ASSERT_EQ(symlink("/dev/zero", dir.path("vornakel.ini").c_str()), 0);
         }},
        {"a directory",
         [](const RunDir& dir) { std::filesystem::create_directory(dir.path("vornakel.ini")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RunDir dir;
        row.make(dir);
        RunDir::Result result = dir.run("2\ny\nn\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.out, "") << "nothing asked";
        EXPECT_NE(result.err.find("vornakel.ini: not a regular file"), std::string::npos)
            << result.err.substr(0, 200);
        EXPECT_LT(result.err.size(), 200u) << "one line, not a flood";
        EXPECT_EQ(dir.listing(), "vornakel.ini");
    }
}

TEST(Setup, ALinkedFileIsRewrittenWhereItLies) {
    RunDir dir;
    std::filesystem::create_directory(dir.path("conf"));
    dir.put("conf/vornakel.ini", Before);
    // The link's target is relative to the directory holding the link, so it leads to the file in
    // conf.
    ASSERT_EQ(symlink("conf/vornakel.ini", dir.path("vornakel.ini").c_str()), 0);
    RunDir::Result result = dir.run("2\ny\nn\n");
    EXPECT_EQ(result.status, 0) << result.err;
    // Renaming a new copy over the link would turn it into a regular file and leave the one in
    // conf with its old contents.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("vornakel.ini"))) << "the link stays";
    EXPECT_EQ(dir.get("conf/vornakel.ini"), after("_SVRES256COLOR", "vesa"));
    EXPECT_EQ(dir.listing(), "conf vornakel.ini");
    std::vector<std::string> inConf;
    for (const auto& e : std::filesystem::directory_iterator(dir.path("conf")))
        inConf.push_back(e.path().filename().string());
    EXPECT_EQ(inConf, std::vector<std::string>{"vornakel.ini"}) << "no copy left beside it";
}

TEST(Setup, AReadOnlyFileIsNotReplaced) {
    RunDir dir;
    dir.put("vornakel.ini", Before);
    // The directory stays writable, so a rename over the file would succeed in spite of its mode.
    // The refusal has to come from a look at the permissions, and root is not skipped here, so it
    // has to hold for root too.
    ASSERT_EQ(chmod(dir.path("vornakel.ini").c_str(), 0444), 0);
    RunDir::Result result = dir.run("2\ny\nn\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.err.find("vornakel.ini is read-only"), std::string::npos) << result.err;
    EXPECT_EQ(dir.get("vornakel.ini"), Before);
    EXPECT_EQ(dir.listing(), "vornakel.ini");
    struct stat st {};
    ASSERT_EQ(stat(dir.path("vornakel.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(Setup, EveryLineEndReadsAlike) {
    // A file whose lines end in CR alone (or CR LF, or both mixed) is the same file: every
    // section is read and written back, and nothing is lost that would need a backup.
    std::string crOnly = Before, crLf, mixed;
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    for (size_t i = 0; i < Before.size(); ++i) {
        crLf += Before[i] == '\n' ? std::string("\r\n") : std::string(1, Before[i]);
        // A newline at an index divisible by 3 becomes CR LF and the others CR alone. The first
        // three stand at 7, 19 and 33, so the first two lines end in CR and the third in CR LF.
        mixed += Before[i] != '\n' ? std::string(1, Before[i]) : i % 3 ? "\r" : "\r\n";
    }
    for (const std::string& old : {crOnly, crLf, mixed}) {
        SCOPED_TRACE(old.substr(0, 30));
        RunDir dir;
        dir.put("vornakel.ini", old);
        RunDir::Result result = dir.run("2\ny\nn\n");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Whatever line ends came in, the file is written back with LF alone.
        EXPECT_EQ(dir.get("vornakel.ini"), after("_SVRES256COLOR", "vesa"));
        EXPECT_EQ(dir.listing(), "vornakel.ini");
    }
}

TEST(Setup, AFileBeyondTheSizeBoundIsRefusedUnread) {
    RunDir dir;
    dir.put("vornakel.ini", Before);
    // Growing the file fills it with zero bytes up to 8388609, one more than 8 << 20. That is the
    // smallest size that must be refused.
    std::filesystem::resize_file(dir.path("vornakel.ini"), (8 << 20) + 1);
    RunDir::Result result = dir.run("2\ny\nn\n");
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "") << "nothing is asked";
    EXPECT_NE(result.err.find("vornakel.ini: 8388609 bytes, more than the 8 MB a settings file "
                              "may hold"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(std::filesystem::file_size(dir.path("vornakel.ini")), (8u << 20) + 1);
    EXPECT_EQ(dir.listing(), "vornakel.ini");
}

// The last line is read whole whatever ends the file, and written back with its value.
TEST(Setup, TheLastLineKeepsItsValueWhateverEndsTheFile) {
    // Before ends in "TZ=GMT0\n", so dropping one character leaves the value as the very last
    // bytes. A reader that needs a line end to finish a line would lose it, and one that reads
    // past the Ctrl-Z would bring a [junk] section into the result.
    const std::string withoutNewline = Before.substr(0, Before.size() - 1);
    struct Row {
        std::string old;
        const char* why;
    } rows[] = {
        {withoutNewline, "no newline after TZ=GMT0"},
        {withoutNewline + "\x1a", "a Ctrl-Z right after it"},
        {withoutNewline + "\x1a" + "[junk]\n", "a Ctrl-Z and bytes after it, never read"},
    };
    for (const Row& r : rows) {
        RunDir dir;
        dir.put("vornakel.ini", r.old);
        RunDir::Result result = dir.run("2\ny\nn\n");
        EXPECT_EQ(result.status, 0) << r.why << ": " << result.err;
        EXPECT_EQ(result.err, "") << r.why;
        EXPECT_EQ(dir.get("vornakel.ini"), after("_SVRES256COLOR", "vesa")) << r.why;
        EXPECT_EQ(dir.listing(), "vornakel.ini") << "nothing lost, so no backup: " << r.why;
    }
}

// A vornakel.ini at the bound the reader keeps is not grown past it by the answers: the
// next start would refuse it. Answers that keep its size are written.
TEST(Setup, AFileAtTheSizeBoundIsNotGrownPastIt) {
    const size_t limit = size_t(8) << 20;
    const std::string old = iniOfSize(Before, limit);
    // The case depends on an exact fit: the first row adds the 14 characters of _SVRES256COLOR,
    // and 8388608 + 14 is the 8388622 in the message. The second row gives empty video and vesa,
    // as Before has them, so the size does not change.
    ASSERT_EQ(old.size(), limit);
    struct Row {
        const char* input;
        bool written;
        const char* why;
    } rows[] = {
        {"2\ny\nn\n", false, "800x600 puts 14 characters into video="},
        {"1\ny\nn\n", true, "the answers the file already holds"},
    };
    for (const Row& r : rows) {
        RunDir dir;
        dir.put("vornakel.ini", old);
        RunDir::Result result = dir.run(r.input);
        // Comparing to a bool keeps a failure from printing two strings of 8 MB.
        EXPECT_EQ(dir.get("vornakel.ini") == old, true) << "byte for byte: " << r.why;
        EXPECT_EQ(dir.listing(), "vornakel.ini") << r.why;
        if (r.written) {
            EXPECT_EQ(result.status, 0) << r.why << ": " << result.err;
            continue;
        }
        EXPECT_NE(result.status, 0) << r.why;
        EXPECT_EQ(result.err, "setup: vornakel.ini would be 8388622 bytes, more than the 8 MB a "
                              "settings file may hold: not rewritten; the old vornakel.ini is "
                              "unchanged\n")
            << r.why;
    }
}

TEST(Setup, AFileThatDidNotReadCleanlyIsKeptAsABackup) {
    std::string binary = "[display]\n  video=\n";
    // Runs through all byte values once, from 255 down to 0, so control characters, line ends and
    // the zero byte are among them.
    for (int i = 0; i < 256; ++i) binary += char(255 - i);
    // substr(8) skips "[comms]\n", which is put back in front with a line that is no key=value
    // pair. The rest of the file is good, so one such line is enough to call for a backup.
    const std::string rows[] = {binary, "[comms]\n  stray words\n" + Before.substr(8)};
    for (const std::string& old : rows) {
        SCOPED_TRACE(old.substr(0, 30));
        RunDir dir;
        dir.put("vornakel.ini", old);
        RunDir::Result result = dir.run("2\ny\nn\n");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("vornakel.ini did not read cleanly: the old file is kept as "),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("vornakel.bak"), std::string::npos) << result.err;
        EXPECT_EQ(dir.get("vornakel.bak"), old) << "the old bytes, every one";
        EXPECT_EQ(dir.listing(), "vornakel.bak vornakel.ini");
    }
}

TEST(Setup, AConsoleThatCannotBeWrittenChangesNothing) {
    RunDir dir;
    dir.put("vornakel.ini", Before);
    std::string input = "2\ny\ny\n3\n5\n0x2e8\ny\n";
    FILE* in = fmemopen(input.data(), input.size(), "r");
    // This device opens normally but fails writes with a full-disk error. As stdio buffers output,
    // the failure may show only at a flush, so the program has to check for it before it saves the
    // answers. The replies are complete, so nothing else stands in the way.
    FILE* out = fopen("/dev/full", "w");
    ASSERT_NE(out, nullptr);
    char* errText = nullptr;
    size_t errSize = 0;
    FILE* err = open_memstream(&errText, &errSize);
    Console console{in, out};
    int status = runSetup(console, err, dir.path("vornakel.ini").c_str());
    fclose(in);
    fclose(out);
    fclose(err);
    std::string errors(errText, errSize);
    free(errText);
    EXPECT_EQ(status, -1);
    EXPECT_NE(errors.find("cannot write the questions"), std::string::npos) << errors;
    EXPECT_EQ(dir.get("vornakel.ini"), Before);
    EXPECT_EQ(dir.listing(), "vornakel.ini");
}

// What the program writes is what the client starts from: the client's configuration reads
// the file back whole, whatever the player answered to the port questions.
TEST(Setup, TheClientReadsWhatSetupWrote) {
    struct Row {
        const char* irq;
        const char* addr;
        // What the client should hold after reading the text: 0 for an empty reply or one without
        // a number, and hexadecimal accepted for the address, so 0x3F8 gives 1016.
        int32_t wantIrq, wantAddr;
        const char* why;
    } rows[] = {
        {"", "", 0, 0, "<enter> for both defaults"},
        {"4", "0x3F8", 4, 0x3F8, "a number and C notation"},
        {"5  ", "0x2E8 ", 5, 0x2E8, "trailing blanks"},
        {"none", "port", 0, 0, "no numbers at all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RunDir dir;
        dir.put("vornakel.ini", Before);
        dir.put("game.dat", "Chess,A\nDraughts,A\n");
        RunDir::Result result =
            dir.run(std::string("1\nn\ny\n3\n") + row.irq + "\n" + row.addr + "\nn\n");
        ASSERT_EQ(result.status, 0) << result.err;
        char old[4096];
        // Param::read finds its files in the working directory, so the test process itself has to
        // move there. The result is kept in r and the old directory restored before it is checked,
        // so that a failed check cannot leave the process in a directory about to be deleted.
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir.dir().c_str()), 0);
        Param p;
        int r = p.read();
        ASSERT_EQ(chdir(old), 0);
        EXPECT_EQ(r, 0) << dir.get("vornakel.ini");
        EXPECT_EQ(p.port, 3);
        EXPECT_EQ(p.irq, row.wantIrq);
        EXPECT_EQ(p.addr, row.wantAddr);
        EXPECT_STREQ(p.modemInit.c_str(), "AT&F");
        EXPECT_STREQ(p.dialPrefix.c_str(), "ATDT");
        EXPECT_STREQ(p.dialNumber.c_str(), "5550100");
        ASSERT_EQ(p.games.count(), 1);
        // The two values of the Chess key, the directory and the program, come back joined by a
        // backslash into one path.
        EXPECT_STREQ(p.games.at(0)->path.c_str(), "c:\\chess\\chess.exe");
    }
}
