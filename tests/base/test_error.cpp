/*
 * Checks how Error ends the program: recorded exit requests, the fatal path with its close and
 * restore hooks, and running out of memory. A fatal call whose last argument is 0 records the
 * request and returns, so those tests inspect g_calls, the log and the captured error stream. With
 * 1 it ends the process, so those tests run in a child that reports through its error stream and
 * exit code. Hooks, log and armed failures are global, and the fixture resets them around each
 * test.
 */
#include "base/Error.h"
#include "base/ErrorList.h"
#include "base/String.h"
#include "base/log.h"
#include "base/mem.h"
#include "tests/base/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Names of the hooks in the order they ran. Only the tests that stay in this process can use it,
// as a child's copy is lost when it exits.
std::vector<std::string> g_calls;
void record_close() {
    g_calls.push_back("close");
}
void record_restore() {
    g_calls.push_back("restore");
}

// Death-test hooks: the child reports through the standard error stream.
void say_close() {
    std::fputs("[close]\n", stderr);
}
void say_restore() {
    std::fputs("[restore]\n", stderr);
}
// Closing the line needs memory too; with the heap gone this fails inside the fatal path.
void allocating_close() {
    std::fputs("[close]\n", stderr);
    // When every allocation is set to fail, this one enters the out-of-memory handler again while
    // the first fatal call is still running its close hook.
    mem_free(mem_alloc(64));
}
// A close hook that itself fails fatally. It goes through errorObject, so the test must set that
// pointer first.
void fatal_again() {
    std::fputs("[close]\n", stderr);
    errorObject->fatal("second failure", 1);
}

// Gives each test a log file named after the test, with no hooks installed.
class ErrorTest : public testing::Test {
  protected:
    void SetUp() override {
        // In this style the child runs the test binary again from the start, so SetUp runs there
        // too and opens the same path. That is why the parent can read the child's log lines after
        // the child has ended.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_log = testing::TempDir() + "error_test_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        std::remove(m_log.c_str());
        openLog(m_log.c_str());
        g_calls.clear();
        Error::setFatalHooks(nullptr, nullptr);
    }
    void TearDown() override {
        Error::setFatalHooks(nullptr, nullptr);
        mem_fail_next(0);
        // Moves the log off the file before the file is removed, so later tests do not write to a
        // deleted one.
        openLog("nul");
        std::remove(m_log.c_str());
    }
    std::string log() {
        // The file is read through a second handle, which sees only what the stream has already
        // flushed.
        logStream.flush();
        return read_file(m_log);
    }
    std::string m_log;
};
} // namespace

TEST_F(ErrorTest, OrderlyEndsRecordTheCallersCode) {
    // The expected logs show the layering: exit writes its own line and then goes through rawexit,
    // while rawexit writes just one.
    struct Row {
        const char* how;
        int32_t code;
        const char* logged;
    } rows[] = {
        {"exit", 3, "Error::exit called\nError::rawexit called\n"},
        {"exit", 0, "Error::exit called\nError::rawexit called\n"},
        {"rawexit", 4, "Error::rawexit called\n"},
        {"quit", 2, ""}, // runs in the break handler: no output
    };
    for (const Row& r : rows) {
        // Reopening truncates the file, so each row is compared with its own lines alone.
        openLog(m_log.c_str());
        Error e;
        EXPECT_EQ(e.exitRequested(), 0);
        EXPECT_EQ(e.code(), 0);
        std::string how = r.how;
        if (how == "exit") e.exit(r.code);
        if (how == "rawexit") e.rawexit(r.code);
        if (how == "quit") e.quit(r.code);
        EXPECT_EQ(e.exitRequested(), 1) << how;
        EXPECT_EQ(e.code(), r.code) << how << ": the caller's code is the exit code";
        EXPECT_EQ(log(), r.logged) << how;
    }
}

TEST_F(ErrorTest, TheLastRecordedCodeWins) {
    Error e;
    e.exit(3);
    e.quit(2);
    EXPECT_EQ(e.code(), 2);
    // Without an argument the code is 0, which replaces the 2 from quit; the request itself stays
    // set.
    e.rawexit();
    EXPECT_EQ(e.code(), 0);
    EXPECT_EQ(e.exitRequested(), 1) << "never reset";
}

TEST_F(ErrorTest, MsgWritesALogLine) {
    Error e;
    e.msg("look");
    EXPECT_EQ(log(), "Error::msg called: look\n");
    EXPECT_EQ(e.exitRequested(), 0);
}

TEST_F(ErrorTest, FatalLaterClosesTheLineRestoresTheScreenAndAsksToExit) {
    Error e;
    Error::setFatalHooks(record_close, record_restore);
    testing::internal::CaptureStderr();
    // The last argument 0 makes fatal return after recording the request, so the test can go on to
    // look at the results.
    e.fatal("widget missing", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "widget missing\n")
        << "the log is the null device until a traced log-on: the player needs this";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"close", "restore"}));
    EXPECT_EQ(log(), "Error::fatal called: widget missing\nError::rawexit called\n");
    EXPECT_EQ(e.exitRequested(), 1);
    EXPECT_EQ(e.code(), 0);

    g_calls.clear();
    testing::internal::CaptureStderr();
    e.fatal("again", 0);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"close", "restore"}))
        << "a second fatal path runs whole again";
}

TEST_F(ErrorTest, FatalBeforeTheDisplayStartedStillClosesTheLine) {
    Error e;
    // Sets the close hook alone. The restore hook is still null from SetUp, and fatal must pass
    // over it.
    Error::setCloseApiHook(record_close);
    testing::internal::CaptureStderr();
    e.fatal("early", 0);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"close"}));
}

TEST_F(ErrorTest, FatalWithAnErrorListDrainsItAndLeavesTheLineOpen) {
    Error e;
    Error::setFatalHooks(record_close, record_restore);
    ErrorList errors;
    (void)errors.report(5, "read failed");
    (void)errors.report(12, "odd");
    testing::internal::CaptureStderr();
    e.fatal("stack gone", errors, 0);
    (void)testing::internal::GetCapturedStderr();
    // Unlike the plain overload, this one restores the screen without calling the close hook.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"restore"}));
    EXPECT_EQ(log(), "Error::fatal called: stack gone\n"
                     "[Communication failure: `read failed']\n"
                     "[unknown error code, msg = 'odd']\n"
                     "Error::rawexit called\n");
    String rest;
    // A result of 0 means the list is empty: fatal took out both reports when it logged them.
    EXPECT_EQ(errors.popMessage(rest), 0);
}

TEST_F(ErrorTest, FatalNowEndsWithCodeOneAfterClosingAndRestoring) {
    // The last argument 1 ends the child at once with code 1. The pattern also fixes the order:
    // the line is closed and the screen restored before the message is written, so the message
    // lands on the restored screen.
    EXPECT_EXIT(
        {
            Error e;
            errorObject = &e;
            Error::setFatalHooks(say_close, say_restore);
            e.fatal("cannot load bconnup", 1);
        },
        testing::ExitedWithCode(1), "\\[close\\]\n\\[restore\\]\ncannot load bconnup\n");
    EXPECT_EQ(log(), "Error::fatal called: cannot load bconnup\n")
        << "the normal exit flushes the log";
}

TEST_F(ErrorTest, OutOfMemoryEndsThroughTheFatalPath) {
    // The pattern is anchored at both ends, so "allocation returned" would make it fail. This
    // proves that the failed allocation inside String never comes back to its caller.
    EXPECT_EXIT(
        {
            Error e;
            errorObject = &e;
            Error::setFatalHooks(say_close, say_restore);
            mem_fail_next(1);
            String s("never null");
            std::fputs("allocation returned\n", stderr);
        },
        testing::ExitedWithCode(1), "^\\[close\\]\n\\[restore\\]\nNo memory\n$");
    EXPECT_EQ(log(), "Error::fatal called: No memory\n");
}

TEST_F(ErrorTest, OutOfMemoryWithoutTheGlobalPointerUsesTheInstalledObject) {
    // With errorObject null, the handler has to find the object through what the constructor of e
    // installed. No close hook is set, so the pattern expects the restore alone.
    EXPECT_EXIT(
        {
            Error e;
            errorObject = nullptr;
            Error::setRestoreScreenHook(say_restore);
            mem_fail_next(1);
            String s("x");
        },
        testing::ExitedWithCode(1), "\\[restore\\]\nNo memory\n");
}

TEST_F(ErrorTest, OutOfMemoryInsideTheFatalPathDoesNotStartItOver) {
    // Every allocation fails from here on, also the one the line's close makes.
    EXPECT_EXIT(
        {
            Error e;
            errorObject = &e;
            Error::setFatalHooks(allocating_close, say_restore);
            mem_fail_next(1 << 30);
            String s("x");
        },
        testing::ExitedWithCode(1), "^\\[close\\]\n\\[restore\\]\nNo memory\n$");
}

TEST_F(ErrorTest, FatalFromInsideTheFatalPathEndsAtOnce) {
    // The outer call passes 0 and would return, but the nested one passes 1 and ends the process.
    // Its message is the one printed; "first failure" does not appear, and the close hook is not
    // entered twice.
    EXPECT_EXIT(
        {
            Error e;
            errorObject = &e;
            Error::setFatalHooks(fatal_again, say_restore);
            e.fatal("first failure", 0);
        },
        testing::ExitedWithCode(1), "^\\[close\\]\n\\[restore\\]\nsecond failure\n$");
}

TEST_F(ErrorTest, TheHandlersAreInstalledForTheObjectsLife) {
    // Whatever was installed before is kept for comparison, because the destructor must put back
    // the earlier handlers and not just clear them.
    OutOfMemoryHandler before = mem_handler();
    std::new_handler new_before = std::get_new_handler();
    {
        // The inner scope bounds the object's life, so the checks after it see the state its
        // destructor leaves.
        Error e;
        EXPECT_EQ(mem_handler(), onOutOfMemory);
        EXPECT_NE(std::get_new_handler(), nullptr);
        EXPECT_NE(std::get_new_handler(), new_before);
    }
    EXPECT_EQ(mem_handler(), before);
    EXPECT_EQ(std::get_new_handler(), new_before);
    mem_fail_next(1);
    EXPECT_EQ(mem_alloc(8), nullptr) << "without the object a failure returns null";
}
