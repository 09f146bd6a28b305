// The whole road against the test service: the client API over the real driver, the emulated
// modem and terminal server, TCP and the real data link.
#include "base/log.h"
#include "comms/CommStack.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "platform/termserver.h"
#include "service/Init.h"
#include "service/Root.h"
#include "service/Session.h"
#include "service/api.h"
#include "tools/road.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
const char* const kPlayers = "ALF,SECRET\nBOB,PW\nCAT,MEOW,online\n";
using Names = std::vector<std::string>;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

Names chain() {
    Names out;
    if (!vkRoot) return out;
    out.push_back("Root");
    if (!vkRoot->child()) return out;
    out.push_back("Init");
    Session* session = vkRoot->child()->child();
    if (!session) return out;
    out.push_back("Session");
    if (session->child()) out.push_back("Player");
    return out;
}

bool contains(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        ASSERT_TRUE(road.ready()) << road.problem();
    }
    void TearDown() override {
        vkWaitLimits = VkWaitLimits{};
        pc_termserver_settings().drop_after = -1;
    }
    Road road{kPlayers};
};
} // namespace

TEST_F(RoadTest, LogOnThenEndTheVisit) {
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    EXPECT_TRUE(road.modem()->connected());
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    EXPECT_EQ(chain(), (Names{"Root", "Init", "Session", "Player"}));
    EXPECT_STREQ(vkState.nickname.c_str(), "ALF");
    EXPECT_TRUE(road.registry.online("ALF"));

    ASSERT_EQ(vkDisconnect(), 0);
    road.settle();
    EXPECT_EQ(chain(), (Names{"Root"}));
    RegistrySession* session = road.lastSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->visit().leaves, (Names{"User disconnected"}));
    EXPECT_EQ(session->requests(), (Names{"Pfind", "Parrive", "Pleave"}));
    EXPECT_TRUE(contains(session->received(), "Cdisconnect"));
    EXPECT_FALSE(road.modem()->connected()) << "hung up";
    ASSERT_FALSE(road.modem()->command_lines().empty());
    EXPECT_EQ(road.modem()->command_lines().back(), "ATH");
    EXPECT_FALSE(road.registry.online("ALF"));
}

TEST_F(RoadTest, RefusalsTable) {
    struct Row {
        const char* nick;
        const char* pass;
        int16_t available;
        bool refuse;
        const char* constant; // the fixed text, or null for a copy of the service's
        const char* copied;
        const char* why;
    } rows[] = {
        {"alf", "nope", 1, false, vkTextBadPassword, nullptr, "wrong password"},
        {"zed", "x", 1, false, nullptr, registryUnknownNickname, "unknown nickname"},
        {"cat", "meow", 1, false, vkTextSignedOnElsewhere, nullptr, "signed on elsewhere"},
        {"alf", "secret", 0, false, vkTextUnavailable, nullptr, "service unavailable"},
        {"alf", "secret", 1, true, vkTextConnectFailed, nullptr, "link refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        road.options.available = row.available;
        road.options.refuse_login = row.refuse;
        int r = vkConnect();
        if (row.refuse) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(vkErrorText, row.constant);
            EXPECT_FALSE(road.modem()->connected()) << "the refused line is hung up";
            continue;
        }
        ASSERT_EQ(r, 0) << vkErrorText;
        EXPECT_EQ(vkLogin(row.nick, row.pass, nullptr), -1);
        if (row.constant) {
            EXPECT_EQ(vkErrorText, row.constant) << (vkErrorText ? vkErrorText : "");
        } else {
            EXPECT_STREQ(vkErrorText, row.copied);
        }
        EXPECT_EQ(vkDisconnect(), 0);
        road.settle();
        EXPECT_FALSE(road.modem()->connected());
    }
    road.options = SessionOptions{};
    ASSERT_EQ(vkConnect(), 0) << "a clean connect after every refusal";
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0);
    ASSERT_EQ(vkDisconnect(), 0);
}

TEST_F(RoadTest, RegisterThenLogOn) {
    ASSERT_EQ(vkConnect(), 0);
    player record{};
    std::strcpy(record.nickname, "newbie");
    std::strcpy(record.password, "pw1");
    record.sendmarketing = 'N';
    ASSERT_EQ(vkRegister(&record), 0) << vkErrorText;
    ASSERT_NE(road.registry.find("NEWBIE"), nullptr);
    player me{};
    ASSERT_EQ(vkLogin("NEWBIE", "PW1", &me), 0) << vkErrorText;
    EXPECT_EQ(me.id, road.registry.find("NEWBIE")->id);
    EXPECT_EQ(vkState.playerId, me.id);
    ASSERT_EQ(vkDisconnect(), 0);
}

TEST_F(RoadTest, ReconnectAfterALostLine) {
    // The line drops with the fifth frame, the Clogin sent once the sign-on is through.
    road.options.faults.drop_line_after = 4;
    ASSERT_EQ(vkConnect(), 0);
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0);
    int bits = 0;
    for (int i = 0; i < 20000 && !(bits & 1); ++i) bits = vkPoll();
    EXPECT_EQ(bits & 1, 1) << "the end of the link is seen";
    EXPECT_EQ(vkDisconnect(), 0);
    road.settle();
    EXPECT_EQ(chain(), (Names{"Root"}));

    road.options = SessionOptions{};
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    EXPECT_EQ(vkPoll() & 1, 0) << "the new link is not at its end";
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    ASSERT_EQ(vkDisconnect(), 0);
    EXPECT_EQ(road.connections(), 2);
}

namespace {
DialupStackDesc* description() {
    return static_cast<DialupStackDesc*>(comm_stack_desc);
}

// How far a log-on got on a line that ends under it, and how long each call took on the test
// clock.
struct LogOn {
    int connect = 1, login = 1; // results; 1: not reached
    const char* connectText = nullptr;
    std::string loginText;
    uint64_t connectMs = 0, loginMs = 0;
};

LogOn logOn() {
    LogOn out;
    uint64_t started = pc_ticks_ms();
    vkServerTime = 0;
    out.connect = vkConnect();
    out.connectMs = pc_ticks_ms() - started;
    out.connectText = vkErrorText;
    if (out.connect != 0) return out;
    started = pc_ticks_ms();
    out.login = vkLogin("alf", "secret", nullptr);
    out.loginMs = pc_ticks_ms() - started;
    out.loginText = vkErrorText ? vkErrorText : "";
    return out;
}

// A log-on that the line's end cut short: the call it had reached failed with its words, in
// the time a whole one takes, not after its limit; a cut visit is ended.
void expectCutShort(const LogOn& got, const LogOn& clean) {
    if (got.connect != 0) {
        EXPECT_EQ(got.connect, -1);
        EXPECT_EQ(got.connectText, vkTextConnectFailed) << (got.connectText ? got.connectText : "");
        EXPECT_LT(got.connectMs, clean.connectMs + 1000) << "at once on the test clock";
        return;
    }
    EXPECT_EQ(got.login, -1);
    EXPECT_EQ(got.loginText, "Connection Lost");
    EXPECT_LT(got.loginMs, clean.loginMs + 1000) << "at once on the test clock";
    EXPECT_EQ(vkDisconnect(), 0);
}
} // namespace

TEST_F(RoadTest, ALineThatDropsAtAnyByteOfTheLogOnEndsTheCallAtOnce) {
    // The terminal server drops the call after n bytes of the service's side have reached
    // the client, for every n until the log-on is through: before the link's log-on is
    // answered, inside its answer, before and inside the hello, the find's answer and the
    // sign-on's. Once the carrier goes the modem is back in command mode, and with its echo
    // on our own frames come back to us as a real one's do; the rows run with it on and off.
    // Each call fails with its words in the time its work takes, not after its limit.
    for (const char* init : {"atz", "ate0"}) {
        SCOPED_TRACE(init);
        description()->init = String(init);
        pc_termserver_settings().drop_after = -1;
        const LogOn clean = logOn();
        ASSERT_EQ(clean.login, 0) << clean.loginText;
        ASSERT_EQ(vkDisconnect(), 0);
        road.settle();

        int beforeAnswer = 0, beforeHello = 0, inLogin = 0;
        long n = 0;
        for (; n < 1000; ++n) {
            SCOPED_TRACE("dropped after " + std::to_string(n) + " bytes");
            pc_termserver_settings().drop_after = n;
            const LogOn got = logOn();
            if (got.login == 0) break; // the sign-on's answer got through: the rest is the visit's
            expectCutShort(got, clean);
            ++(got.connect == 0 ? inLogin : vkServerTime == 0 ? beforeAnswer : beforeHello);
            EXPECT_EQ(vkC, nullptr) << "the stack is stopped";
            road.settle();
            EXPECT_EQ(chain(), (Names{"Root"}));
            EXPECT_FALSE(road.modem()->connected());
        }
        EXPECT_GT(beforeAnswer, 0);
        EXPECT_GT(beforeHello, 0) << "acknowledged, the hello cut off";
        EXPECT_GT(inLogin, 0) << "connected, the find's or the sign-on's answer cut off";
        ASSERT_LT(n, 1000) << "some log-on got through";
        // Cut just behind the sign-on's answer: the visit sees its end.
        int bits = 0;
        for (int i = 0; i < 20000 && !(bits & 1); ++i) bits = vkPoll();
        EXPECT_EQ(bits & 1, 1) << "the end of the link is seen";
        EXPECT_EQ(vkDisconnect(), 0);
        road.settle();

        // The call is not dropped any more: the next player's log-on works.
        pc_termserver_settings().drop_after = -1;
        ASSERT_EQ(logOn().login, 0) << vkErrorText;
        ASSERT_EQ(vkDisconnect(), 0);
        road.settle();
    }
    description()->init = String("atz");
}

TEST_F(RoadTest, ALineThatEndsBehindWhatTheLinkCannotTakeEndsTheCallAtOnce) {
    // The service's message that a call waits for goes out as a kind the client does not know,
    // or with its frame spoiled, and the line ends behind it: the link stops at that message
    // and is read no more, but the call still ends as for a line that simply closed.
    using Spoil = SessionOptions::Spoil;
    const LogOn clean = logOn();
    ASSERT_EQ(clean.login, 0) << clean.loginText;
    ASSERT_EQ(vkDisconnect(), 0);
    road.settle();
    struct Row {
        int spoilAt; // which of the service's messages: the acknowledgement, the hello ...
        bool inLogin;
        const char* why;
    } rows[] = {
        {1, false, "in place of the acknowledgement"},
        {2, false, "in place of the hello"},
        {3, true, "in place of the find's answer"},
        {4, true, "in place of the sign-on's answer"},
    };
    for (const char* init : {"atz", "ate0"}) {
        description()->init = String(init);
        for (Spoil spoil : {Spoil::UnknownKind, Spoil::BadChecksum}) {
            for (const Row& row : rows) {
                SCOPED_TRACE(
                    std::string(row.why) +
                    (spoil == Spoil::UnknownKind ? ", an unknown kind, " : ", a spoiled frame, ") +
                    init);
                road.options.spoil_at = row.spoilAt;
                road.options.spoil = spoil;
                const LogOn got = logOn();
                EXPECT_EQ(got.connect, row.inLogin ? 0 : -1);
                expectCutShort(got, clean);
                road.settle();
                EXPECT_EQ(vkC, nullptr);
                EXPECT_EQ(chain(), (Names{"Root"}));
                EXPECT_FALSE(road.modem()->connected());
                road.options = SessionOptions{};
                ASSERT_EQ(logOn().login, 0) << "the next log-on: " << vkErrorText;
                ASSERT_EQ(vkDisconnect(), 0);
                road.settle();
            }
        }
    }
    description()->init = String("atz");
}

TEST_F(RoadTest, SilentServiceTimesOut) {
    vkWaitLimits.login = 5;
    road.options.faults.silent_after = 2; // the log-on and the hello, then nothing
    ASSERT_EQ(vkConnect(), 0);
    EXPECT_EQ(vkLogin("alf", "secret", nullptr), -1);
    EXPECT_EQ(vkErrorText, vkTextTimedOut);
    EXPECT_EQ(vkDisconnect(), 0) << "the visit still ends";
    road.settle();
    EXPECT_EQ(vkC, nullptr);
    EXPECT_EQ(chain(), (Names{"Root"}));
    EXPECT_FALSE(road.modem()->connected());

    road.options = SessionOptions{};
    vkWaitLimits = VkWaitLimits{};
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    ASSERT_EQ(vkDisconnect(), 0);
}

TEST_F(RoadTest, TracedLogOnWritesNoPassword) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // A folder of this process's own: runs side by side (other trees' tests) would share api.log.
    std::string dir =
        std::string(::testing::TempDir()) + "vk-road-trace-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::remove("api.log");
    std::remove("api.err");

    road.options.trace_nickname = "ALF";
    ASSERT_EQ(vkConnect(), 0);
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0);
    // A record with the password travels in the trace once tracing is on.
    player key{};
    std::strcpy(key.nickname, "ALF");
    ASSERT_EQ(vkFind(RECORD_player, &key), 0);
    // The reply crosses a real TCP connection: keep polling until the trace shows it. The bound
    // counts rounds, never real time (a busy machine takes longer over each); it takes one.
    int rounds = 0;
    do {
        road.settle(20);
        logStream.flush();
    } while (slurp("api.log").find("Rfind") == std::string::npos && ++rounds < 1000);
    ASSERT_EQ(vkDisconnect(), 0);
    road.settle();
    logStream.flush();
    std::string log = slurp("api.log");
    EXPECT_NE(log.find("Player"), std::string::npos);
    EXPECT_NE(log.find("Pleave"), std::string::npos) << "the message trace shows the leave";
    EXPECT_NE(log.find("Rfind"), std::string::npos) << "and the found record";
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
    EXPECT_EQ(slurp("api.err").find("SECRET"), std::string::npos);

    setTraceStream(nullptr);
    openLog("nul");
    (void)openTraceFile("nul");
    ASSERT_EQ(chdir(old), 0);
    std::filesystem::remove_all(dir);
}
