#include "platform/clock.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/poll.h"
#include "platform/script.h"
#include "platform/softint.h"
#include "platform/video.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int g_exit_code = -1;
void record_exit(int code) {
    g_exit_code = code;
}

// What a client's main loop would see, one turn at a time: the mouse read as the toolkit
// reads it (status, then motion) and one key if one is waiting.
struct FakeClient {
    int x = 320, y = 240;
    int buttons = 0;
    std::vector<std::string> seen;

    void turn() {
        RealModeRegs r{};
        r.eax = 0x03;
        pc_soft_int(0x33, r);
        int now = int(uint16_t(r.ebx));
        r = RealModeRegs{};
        r.eax = 0x0B;
        pc_soft_int(0x33, r);
        int dx = int16_t(uint16_t(r.ecx)), dy = int16_t(uint16_t(r.edx));
        if (dx || dy) {
            x += dx;
            y += dy;
            seen.push_back("move " + std::to_string(x) + " " + std::to_string(y));
        }
        if (now != buttons) seen.push_back(now ? "down" : "up");
        buttons = now;
        if (pc_key_ready()) {
            int k = pc_read_key();
            if (k == 0) k = 1000 + pc_read_key();
            seen.push_back("key " + std::to_string(k));
        }
    }
    // Turns until the script has ended (at most `limit`).
    int run(int limit = 1000) {
        int turns = 0;
        while (pc_script_active() && turns < limit) {
            turn();
            ++turns;
        }
        return turns;
    }
};

class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_input_reset();
        g_exit_code = -1;
        pc_script_set_exit(record_exit);
        pc_clock_system();
    }
    void TearDown() override {
        pc_script_set_exit(nullptr);
        pc_clock_system();
        if (!m_awaited.empty()) std::remove(m_awaited.c_str());
    }
    // A file of the test's own for awaits to read, not there yet.
    const std::string& awaited(const char* name) {
        m_awaited = ::testing::TempDir() + name + std::to_string(getpid());
        std::remove(m_awaited.c_str());
        return m_awaited;
    }
    // Text written at its end, as a program writes its trace.
    void append(const char* text) {
        std::FILE* f = std::fopen(m_awaited.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }

  private:
    std::string m_awaited;
};

} // namespace

TEST_F(Script, BadLinesAreRefusedWhenLoaded) {
    const char* bad[] = {
        "jump 1 2",
        "move 1",
        "move a b",
        "click 1 2 middle",
        "press up",
        "key Nope",
        "key",
        "key scan 0",
        "wait -1",
        "wait",
        "pixel 1 2",
        "advance 5x",
        "png",
        "exit",
        "clock soon",
        "pause",
        "pause -1",
        "pause soon",
        "pause 9223372036854776",
        "type",
        "await",
        "await 5 file",
        "await 0 file text",
        "await soon file text",
        // Seconds whose milliseconds do not fit the count.
        "advance 50800000028000000",
        "advance 9223372036854776",
    };
    for (const char* line : bad) {
        std::string text = std::string("# fine\nmove 1 2\n") + line + "\n";
        EXPECT_EQ(pc_script_load_text(text.c_str()), -1) << line;
    }
    EXPECT_EQ(pc_script_load_text("\n# only a comment\n\n"), 0);
}

TEST_F(Script, InputArrivesOneStepAtATime) {
    ASSERT_EQ(pc_script_load_text("move 100 50\n"
                                  "click 200 60\n"
                                  "type hi\n"
                                  "key F12\n"
                                  "key Esc\n"
                                  "key scan 45\n"
                                  "press right\n"
                                  "release right\n"
                                  "exit 7\n"),
              0);
    FakeClient client;
    client.run();
    EXPECT_EQ(g_exit_code, 7);
    std::vector<std::string> want = {"move 100 50", "move 200 60", "down",     "up",
                                     "key 104",     "key 105",     "key 1134", "key 27",
                                     "key 1045",    "down",        "up"};
    EXPECT_EQ(client.seen, want);
}

TEST_F(Script, WaitCountsAsksWithNothingQueued) {
    ASSERT_EQ(pc_script_load_text("wait 6\nkey a\n"), 0);
    FakeClient client;
    // Each turn asks three times (status, motion, key ready).
    client.turn();
    client.turn();
    EXPECT_TRUE(client.seen.empty()) << "six asks have not passed yet";
    client.turn();
    ASSERT_EQ(client.seen.size(), 1u);
    EXPECT_EQ(client.seen[0], "key 97");
    client.run();
    EXPECT_EQ(g_exit_code, 0) << "the end of the script ends the run";
}

// A wait is for the work the last step gave the program: once the program would wait for
// something to come, so does the script, and its next step is taken.
TEST_F(Script, AWaitEndsOnceTheProgramHasNothingLeftToDo) {
    ASSERT_EQ(pc_script_load_text("key x\nwait 100000\nkey a\n"), 0);
    FakeClient client;
    int turns = 0;
    while (client.seen.size() < 2 && turns < 100) {
        client.turn();
        ++turns;
    }
    EXPECT_EQ(client.seen, (std::vector<std::string>{"key 120", "key 97"}));
    EXPECT_LT(turns, 20) << "not a hundred thousand asks";
}

// A pause lets time pass: the real clock's milliseconds, waited for; the test clock's, moved
// on at once.
TEST_F(Script, PauseLetsTimePass) {
    ASSERT_EQ(pc_script_load_text("pause 200\nkey a\n"), 0);
    FakeClient client;
    const auto start = std::chrono::steady_clock::now();
    int turns = 0;
    for (;
         client.seen.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
         ++turns)
        client.turn();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(client.seen, std::vector<std::string>{"key 97"});
    EXPECT_GE(took, std::chrono::milliseconds(200));
    // Each ask waits at most the wait's step (kPcTickWaitNs), so the pause is about ten turns,
    // and one twice as long would be twenty; a slow machine only makes each turn longer.
    EXPECT_LT(turns, 20) << "turns through the pause";

    ASSERT_EQ(pc_script_load_text("clock 1800000000\npause 2500\nkey b\n"), 0);
    client.turn();
    EXPECT_EQ(pc_ticks_ms(), 1'800'000'002'500u);
    client.run();
    EXPECT_EQ(client.seen.back(), "key 98");
    EXPECT_EQ(g_exit_code, 0);
}

TEST_F(Script, AwaitHoldsTheScriptUntilItsTextIsInTheFile) {
    const std::string file = awaited("vk-await-");
    const std::string script =
        "await 60 " + file + " board  shown\nkey a\nawait 60 " + file + " board  shown\nkey b\n";
    ASSERT_EQ(pc_script_load_text(script.c_str()), 0);
    FakeClient client;
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_TRUE(client.seen.empty()) << "no file yet";
    append("the board shown\n");
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_TRUE(client.seen.empty()) << "the text's two blanks are its own";
    append("the board  shown\n");
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_EQ(client.seen, std::vector<std::string>{"key 97"});
    // The second await wants a second appearance, here written in two pieces.
    append("board  sh");
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_EQ(client.seen.size(), 1u) << "found once only";
    append("own");
    client.run();
    EXPECT_EQ(client.seen, (std::vector<std::string>{"key 97", "key 98"}));
    EXPECT_EQ(g_exit_code, 0);

    // Text that never comes ends the run at the limit, naming what it waited for.
    ASSERT_EQ(pc_script_load_text(("await 1 " + file + " never written\n").c_str()), 0);
    ::testing::internal::CaptureStderr();
    while (pc_script_active()) client.turn();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_exit_code, kScriptFailed);
    EXPECT_NE(said.find("waited 1 s for \"never written\" in " + file), std::string::npos) << said;
}

// Two notices queued before either is delivered: each delivery, the line that begins with the
// notice, is found in turn, never its queueing ("A<<" before it), nor text inside a line.
TEST_F(Script, AnAwaitAtALinesStartSkipsTheSameTextWithinALine) {
    const std::string file = awaited("vk-await-start-");
    const std::string script = "await 60 " + file + " ^Aarrived[\nkey a\nawait 60 " + file +
                               " ^Aoffer[\nkey b\nawait 60 " + file + " ^first\nkey c\n";
    append("first\nA<<Aarrived[CYRIL]\nA<<Aoffer[CYRIL]\n");
    ASSERT_EQ(pc_script_load_text(script.c_str()), 0);
    FakeClient client;
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_TRUE(client.seen.empty()) << "only queued so far";
    append("Aarrived[CYRIL]\n");
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_EQ(client.seen, std::vector<std::string>{"key 97"});
    append("Aoffer[CYRIL]\nnot first\n");
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_EQ(client.seen, (std::vector<std::string>{"key 97", "key 98"}))
        << "the file's first line was before the last text found";
    append("fir");
    for (int i = 0; i < 5; ++i) client.turn();
    EXPECT_EQ(client.seen.size(), 2u);
    append("st\n");
    client.run();
    EXPECT_EQ(client.seen, (std::vector<std::string>{"key 97", "key 98", "key 99"}));
    EXPECT_EQ(g_exit_code, 0);

    // From the file's start, its first line begins at the start.
    std::remove(file.c_str());
    append("Aclose[1]\n");
    ASSERT_EQ(pc_script_load_text(("await 60 " + file + " ^Aclose[\nkey d\n").c_str()), 0);
    client.run();
    EXPECT_EQ(client.seen.back(), "key 100");
    EXPECT_EQ(g_exit_code, 0);
}

TEST_F(Script, ClockAndAdvance) {
    ASSERT_EQ(pc_script_load_text("clock 1800000000\nadvance 11\nadvance 500ms\nwait 1\n"), 0);
    FakeClient client;
    client.turn();
    EXPECT_EQ(pc_time(), 1800000011);
    EXPECT_EQ(pc_ticks_ms() % 1000, 500u);
    client.run();
    EXPECT_EQ(g_exit_code, 0);

    pc_clock_system();
    ASSERT_EQ(pc_script_load_text("advance 1\n"), 0);
    client.run();
    EXPECT_EQ(g_exit_code, kScriptFailed) << "advance without the test clock";
}

TEST_F(Script, PngAndPixelChecks) {
    ASSERT_EQ(pc_video_install(*pc_video_profile("standard")), 0);
    RealModeRegs r{};
    r.eax = 0x4F02;
    r.ebx = 0x101;
    pc_soft_int(0x10, r);
    pc_video_memory()[479 * 640 + 639] = 42;
    std::string png = std::string(VK_BINARY_DIR) + "/script-check.png";
    std::string text = "pixel 639 479 42\npixel 0 0 0\npng " + png + "\n";
    ASSERT_EQ(pc_script_load_text(text.c_str()), 0);
    FakeClient client;
    client.run();
    EXPECT_EQ(g_exit_code, 0);
    std::FILE* f = std::fopen(png.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    std::remove(png.c_str());

    struct Case {
        const char* line;
        const char* why;
    } failing[] = {
        {"pixel 639 479 41", "wrong colour"},
        {"pixel 640 0 0", "off the screen"},
        {"png /nonexistent-dir/x.png", "cannot be written"},
    };
    for (const Case& c : failing) {
        g_exit_code = -1;
        ASSERT_EQ(pc_script_load_text(c.line), 0);
        client.run();
        EXPECT_EQ(g_exit_code, kScriptFailed) << c.why;
    }
}
