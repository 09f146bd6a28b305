/*
 * Checks the three trace outputs: the log stream, the C trace file, and the message trace pointer,
 * which may point at the log. The name "nul" sends an output to the null device, where the log and
 * the trace file also start. Further tests cover truncation on reopening, the fallback after a
 * failed open, and the refusal to write through links or pipes. The outputs are global, so the
 * fixture puts them back after each test.
 */
#include "base/log.h"
#include "tests/base/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {
// Compares device numbers, so it does not matter by which name the file was opened. The
// character-device check is needed because st_rdev has meaning only for device files. A null file
// gives false.
bool is_null_device(FILE* f) {
    struct stat a {
    }, b{};
    return f && fstat(fileno(f), &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev &&
           S_ISCHR(a.st_mode);
}

class LogTest : public testing::Test {
  protected:
    void SetUp() override {
        m_path = testing::TempDir() + "log_test_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        std::remove(m_path.c_str());
    }
    // The outputs leave the test's file before it is removed, and the next test finds them as they
    // are at program start.
    void TearDown() override {
        openLog("nul");
        (void)openTraceFile("nul");
        setTraceStream(nullptr);
        std::remove(m_path.c_str());
    }
    std::string m_path;
};
} // namespace

TEST_F(LogTest, OutputsStartOnTheNullDevice) {
    EXPECT_TRUE(logStream.is_open());
    EXPECT_TRUE(is_null_device(traceFile));
    EXPECT_EQ(traceStream, nullptr) << "no message trace until the switch";
    logStream << "nowhere" << std::endl;
    EXPECT_TRUE(logStream.good());
}

TEST_F(LogTest, OpenLogTruncatesAndNulSendsLinesNowhere) {
    openLog(m_path.c_str());
    logStream << "first" << std::endl;
    // The file can be read while the log is still open because std::endl flushes each line.
    EXPECT_EQ(read_file(m_path), "first\n");
    openLog(m_path.c_str());
    logStream << "second" << std::endl;
    EXPECT_EQ(read_file(m_path), "second\n") << "reopening truncates";
    openLog("nul");
    logStream << "lost" << std::endl;
    EXPECT_EQ(read_file(m_path), "second\n");
    // The name is handled by openLog itself; passed on to the file system, it would make a file in
    // the current directory.
    EXPECT_FALSE(std::ifstream("nul").good()) << "no file named nul is made";
}

TEST_F(LogTest, TraceStreamBecomesTheLog) {
    openLog(m_path.c_str());
    // Both names now lead to one stream object with one buffer, so traced and logged lines keep
    // the order in which they were written.
    setTraceStream(&logStream);
    ASSERT_EQ(traceStream, &logStream);
    *traceStream << "traced" << std::endl;
    logStream << "logged" << std::endl;
    EXPECT_EQ(read_file(m_path), "traced\nlogged\n");
}

TEST_F(LogTest, TraceFileReopens) {
    ASSERT_EQ(openTraceFile(m_path.c_str()), 0);
    std::fputs("REP_ACK 3\n", traceFile);
    std::fflush(traceFile);
    EXPECT_EQ(read_file(m_path), "REP_ACK 3\n");
    EXPECT_EQ(openTraceFile("/nonexistent-dir/api.err"), -1);
    // traceFile stays usable after the failure, so code that prints to it needs no null check.
    EXPECT_EQ(traceFile, stderr) << "a failed open falls back to the standard error stream";
    ASSERT_EQ(openTraceFile("nul"), 0);
    EXPECT_TRUE(is_null_device(traceFile));
}

namespace {
// Uses lstat, so a link would be reported as a link and not as the file behind it. Gives 0 when
// the path does not exist.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The two named outputs, each opened the way the trace switch opens it; true when it is open.
struct NamedOutput {
    const char* name;
    // Plain function pointers are enough, as the lambdas in the table capture nothing.
    bool (*open)(const std::string& path);
    void (*write)(const char* text);
};
// Both write functions flush, so text that reached a wrong file would be visible when the test
// reads it back.
const NamedOutput kOutputs[] = {
    {"log",
     [](const std::string& path) {
         openLog(path.c_str());
         return logStream.is_open();
     },
     [](const char* text) { logStream << text << std::flush; }},
    {"trace file", [](const std::string& path) { return openTraceFile(path.c_str()) == 0; },
     [](const char* text) {
         std::fputs(text, traceFile);
         std::fflush(traceFile);
     }},
};
} // namespace

TEST_F(LogTest, OutputsNeverFollowALinkAndAreTheOwnersAlone) {
    const std::string victim = m_path + ".victim";
    for (const NamedOutput& output : kOutputs) {
        SCOPED_TRACE(output.name);
        // A link in the output's place: the file it points to keeps what it held.
        std::remove(m_path.c_str());
        { std::ofstream(victim) << "keep me\n"; }
        ASSERT_EQ(symlink(victim.c_str(), m_path.c_str()), 0);
        EXPECT_FALSE(output.open(m_path));
        // Writing after the refused open is part of the check: the text may go elsewhere, but not
        // into the linked file.
        output.write("traced\n");
        EXPECT_EQ(read_file(victim), "keep me\n");
        std::remove(m_path.c_str());

        // A new file, and an old one readable by everybody: both end up owner-only.
        mode_t old_mask = umask(022);
        // Under mask 022 a file created with the usual 0666 would come out as 0644, so the 0600
        // found below must come from the open itself.
        EXPECT_TRUE(output.open(m_path));
        // The mask belongs to the whole process, so it is put back before the checks that follow.
        umask(old_mask);
        EXPECT_EQ(mode_of(m_path) & 0777, 0600u);
        { std::ofstream(m_path) << "old lines\n"; }
        // The file now exists with wider permissions. A mode given at creation does not affect an
        // existing file, so the open has to narrow it explicitly.
        ASSERT_EQ(chmod(m_path.c_str(), 0644), 0);
        EXPECT_TRUE(output.open(m_path));
        output.write("new\n");
        EXPECT_EQ(mode_of(m_path) & 0777, 0600u);
        EXPECT_EQ(read_file(m_path), "new\n") << "truncated";
        std::remove(m_path.c_str());

        // A pipe in its place neither holds the program up nor is written.
        ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
        // Opening a pipe for writing normally blocks until a reader appears, and there is none
        // here. A plain blocking open would hang the test at this line.
        EXPECT_FALSE(output.open(m_path));
        std::remove(m_path.c_str());
    }
    std::remove(victim.c_str());
    // The trace file is the last entry in the table and its last open was the refused pipe, so the
    // fallback is still in force.
    EXPECT_EQ(traceFile, stderr) << "the trace file falls back to the standard error stream";
}
