#include "base/log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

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
    EXPECT_EQ(read_file(m_path), "first\n");
    openLog(m_path.c_str());
    logStream << "second" << std::endl;
    EXPECT_EQ(read_file(m_path), "second\n") << "reopening truncates";
    openLog("nul");
    logStream << "lost" << std::endl;
    EXPECT_EQ(read_file(m_path), "second\n");
    EXPECT_FALSE(std::ifstream("nul").good()) << "no file named nul is made";
}

TEST_F(LogTest, TraceStreamBecomesTheLog) {
    openLog(m_path.c_str());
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
    EXPECT_EQ(traceFile, stderr) << "a failed open falls back to the standard error stream";
    ASSERT_EQ(openTraceFile("nul"), 0);
    EXPECT_TRUE(is_null_device(traceFile));
}
