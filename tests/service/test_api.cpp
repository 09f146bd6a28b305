#include "api_support.h"

#include "message/Channel.h"
#include "message/QueueBus.h"
#include "service/CAWAIT.h"
#include "service/Init.h"
#include "service/Player.h"
#include "service/Session.h"
#include "service/api_internal.h"
#include "service/chunk_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
const char* const kPlayers = "ALF,SECRET\nBOB,PW\nCAT,MEOW,online\n";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Receives what the screens would: everything delivered from "A".
class Screen : public Process {
  public:
    Screen() : Process("screen"), m_channel(vkA, this) {}
    void service(Message* message) override { got.push_back(messageName(message->kind())); }
    std::vector<std::string> got;

  private:
    Channel m_channel;
};

int32_t g_turns = 0;
int32_t g_cancelAt = -1;
int32_t g_abortAt = -1;
// The blocking calls' idle turn: moves the test clock so time limits pass without waiting,
// and plays the player's cancel or Ctrl-C at a chosen turn.
int32_t idleTurn() {
    ++g_turns;
    pc_clock_advance(1);
    if (g_abortAt >= 0 && g_turns >= g_abortAt) vkAbort();
    return g_cancelAt >= 0 && g_turns >= g_cancelAt ? 1 : 0;
}

class ApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_manual(1000000);
        ASSERT_EQ(m_service.registry.loadText(kPlayers), 0);
        FakeStack::install(&m_service);
        g_turns = 0;
        g_cancelAt = g_abortAt = -1;
        vkWaitIdle = idleTurn;
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        vkErrorText = nullptr;
        ASSERT_EQ(vkOpen(), 0);
    }
    void TearDown() override {
        if (vkState.open) (void)vkClose();
        vkWaitIdle = nullptr;
        rootStack = RootStack{};
        vkState.connected = 0;
        vkErrors.clear();
        setTraceStream(nullptr);
        openLog("nul");
        (void)openTraceFile("nul");
        pc_clock_system();
    }
    void connectAndLogin(const char* nick = "alf", const char* pass = "secret") {
        ASSERT_EQ(vkConnect(), 0);
        ASSERT_EQ(vkLogin(nick, pass, nullptr), 0) << (vkErrorText ? vkErrorText : "");
    }
    // Names of the processes below Root, top down.
    std::vector<std::string> chain() {
        std::vector<std::string> out;
        if (!vkRoot) return out;
        out.push_back("Root");
        Init* init = vkRoot->child();
        if (!init) return out;
        out.push_back("Init");
        Session* session = init->child();
        if (!session) return out;
        out.push_back("Session");
        if (session->child()) out.push_back("Player");
        return out;
    }
    void settle() {
        for (int i = 0; i < 10; ++i) (void)vkPoll();
    }

    FakeService m_service;
};

using Names = std::vector<std::string>;

Names g_seen;
int32_t seenService(Message* m, Process*) {
    g_seen.push_back(messageName(m->kind()));
    return m->kind() == Pdisconnect::Kind ? 4 : 0;
}
int32_t pollThree(Process*) {
    return 3;
}
} // namespace

TEST(ApiClosed, EveryGuardedCallFailsWithTheFixedText) {
    struct Row {
        const char* name;
        int (*call)();
    } rows[] = {
        {"vkConnect", [] { return vkConnect(); }},
        {"vkDisconnect", [] { return vkDisconnect(); }},
        {"vkLogin", [] { return vkLogin("a", "b", nullptr); }},
        {"vkRegister",
         [] {
             player p{};
             return vkRegister(&p);
         }},
        {"vkFind",
         [] {
             player p{};
             return vkFind(RECORD_player, &p);
         }},
        {"vkCreate",
         [] {
             player p{};
             return vkCreate(RECORD_player, &p);
         }},
        {"vkClose", [] { return vkClose(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vkErrorText = nullptr;
        EXPECT_EQ(row.call(), -1);
        EXPECT_EQ(vkErrorText, vkTextOperationFailed) << "the constant itself, not a copy";
    }
    EXPECT_EQ(vkPoll(), 0);
}

TEST_F(ApiTest, OpenTwiceMakesNothingTwice) {
    QueueBus* a = vkA;
    Root* root = vkRoot;
    EXPECT_EQ(vkOpen(), -1);
    EXPECT_EQ(vkErrorText, vkTextOperationFailed);
    EXPECT_EQ(vkA, a);
    EXPECT_EQ(vkRoot, root);
}

TEST_F(ApiTest, TheWholeVisit) {
    ASSERT_EQ(vkConnect(), 0);
    EXPECT_EQ(vkState.connected, 1);
    EXPECT_EQ(vkServerTime, 777);
    EXPECT_EQ(chain(), (Names{"Root", "Init", "Session"}));
    EXPECT_EQ(m_service.received, (Names{"Clogin_begin", "Chello"}));

    player record{};
    ASSERT_EQ(vkLogin("alf", "secret", &record), 0);
    EXPECT_EQ(chain(), (Names{"Root", "Init", "Session", "Player"}));
    EXPECT_STREQ(record.nickname, "ALF");
    EXPECT_EQ(record.id, m_service.registry.find("ALF")->id);
    EXPECT_EQ(vkState.playerId, record.id);
    EXPECT_STREQ(vkState.nickname.c_str(), "ALF");
    EXPECT_TRUE(m_service.registry.online("ALF"));
    EXPECT_EQ(m_service.requests, (Names{"Pfind", "Parrive"}));
    EXPECT_EQ(m_service.received.back(), "Clogin");

    ASSERT_EQ(vkDisconnect(), 0);
    EXPECT_EQ(vkState.connected, 0);
    // Over when the call returns: the chain has ended and the line is hung up.
    EXPECT_EQ(chain(), (Names{"Root"}));
    EXPECT_EQ(vkC, nullptr);
    EXPECT_EQ(FakeStack::stops, 1);
    EXPECT_EQ(m_service.visit.leaves, (Names{"User disconnected"}));
    EXPECT_FALSE(m_service.registry.online("ALF"));
    EXPECT_EQ(m_service.received.back(), "Cdisconnect");
    // Neither the leave's Adisconnect nor Root's own is left for a screen.
    settle();
    Screen screen;
    vkDispatch();
    EXPECT_TRUE(screen.got.empty()) << screen.got.front();
    EXPECT_EQ(vkSetAsideCount(), 0);
}

// Whatever process the visit has reached, the call returns once the line is down, with
// nothing of the ending left for the screens; another kind waiting stays theirs.
TEST_F(ApiTest, DisconnectEndsTheVisitFromEveryDepth) {
    struct Row {
        int depth; // 0 not connected, 1 connected, 2 signed on
        bool notice;
    } rows[] = {{0, false}, {1, false}, {2, false}, {2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        FakeStack::stops = 0;
        if (row.depth >= 1) {
            ASSERT_EQ(vkConnect(), 0);
        }
        if (row.depth >= 2) {
            ASSERT_EQ(vkLogin("bob", "pw", nullptr), 0);
        }
        if (row.notice) vkA->write(Amessage(String("CAT"), String("hello")));
        EXPECT_EQ(vkDisconnect(), 0);
        EXPECT_EQ(chain(), (Names{"Root"}));
        EXPECT_EQ(vkC, nullptr);
        EXPECT_EQ(FakeStack::stops, row.depth >= 1 ? 1 : 0);
        settle();
        Screen screen;
        for (int i = 0; i < 4; ++i) vkDispatch();
        EXPECT_EQ(screen.got, row.notice ? Names{"Amessage"} : Names{});
    }
}

TEST_F(ApiTest, LoginRefusalsTable) {
    struct Row {
        const char* nick;
        const char* pass;
        int16_t available;
        const char* constant; // the fixed text expected, or null for a copied one
        const char* copied;
        const char* why;
    } rows[] = {
        {"alf", "wrong", 1, vkTextBadPassword, nullptr, "wrong password"},
        {"alf", "secretxx9", 1, vkTextBadPassword, nullptr, "a longer password is no match"},
        {"zed", "x", 1, nullptr, registryUnknownNickname, "unknown nickname"},
        {"cat", "meow", 1, vkTextSignedOnElsewhere, nullptr, "signed on elsewhere"},
        {"alf", "secret", 0, vkTextUnavailable, nullptr, "service unavailable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_service.options.available = row.available;
        ASSERT_EQ(vkConnect(), 0);
        EXPECT_EQ(vkLogin(row.nick, row.pass, nullptr), -1);
        if (row.constant) {
            EXPECT_EQ(vkErrorText, row.constant) << (vkErrorText ? vkErrorText : "null");
        } else {
            EXPECT_EQ(vkErrorText, vkServiceError.c_str());
            EXPECT_STREQ(vkErrorText, row.copied);
        }
        EXPECT_EQ(chain().size(), 3u) << "no Player";
        EXPECT_EQ(vkDisconnect(), 0);
        settle();
        EXPECT_EQ(chain(), (Names{"Root"}));
    }
}

// What the service says reaches the screens unchanged, as the API's copy, also where it reads
// like one of the API's own texts; only a sign-on refused as "already signed on elsewhere"
// is that constant.
TEST_F(ApiTest, ServiceTextsPassUnchanged) {
    struct Row {
        const char* text;
        bool atSignOn;        // refused at the sign-on, not at the find
        const char* constant; // the API's constant it becomes, or null for the copy
    } rows[] = {
        {"protocol error", false, nullptr},
        {"connection to vornakel failed", false, nullptr},
        {"operation timed out", false, nullptr},
        {"already signed on elsewhere", false, nullptr},
        {"protocol error", true, nullptr},
        {"Unable to Login", true, nullptr},
        {"already signed on elsewhere", true, vkTextSignedOnElsewhere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + (row.atSignOn ? " at the sign-on" : " at the find"));
        m_service.options = FakeOptions{};
        (row.atSignOn ? m_service.options.refuseArriveWith : m_service.options.refuseFindWith) =
            row.text;
        ASSERT_EQ(vkConnect(), 0);
        EXPECT_EQ(vkLogin("alf", "secret", nullptr), -1);
        if (row.constant) {
            EXPECT_EQ(vkErrorText, row.constant);
        } else {
            EXPECT_EQ(vkErrorText, vkServiceError.c_str());
            EXPECT_STREQ(vkErrorText, row.text);
        }
        EXPECT_EQ(vkDisconnect(), 0);
    }
}

TEST_F(ApiTest, LoginUpperCasesCopiesAndLeavesTheCallersTexts) {
    ASSERT_EQ(vkConnect(), 0);
    char nick[] = "bob";
    char pass[] = "pw";
    ASSERT_EQ(vkLogin(nick, pass, nullptr), 0);
    EXPECT_STREQ(nick, "bob");
    EXPECT_STREQ(pass, "pw");
    EXPECT_STREQ(vkState.nickname.c_str(), "BOB");
}

TEST_F(ApiTest, RefusedLinkStopsTheStackAndTheNextConnectStartsClean) {
    m_service.options.refuse = true;
    EXPECT_EQ(vkConnect(), -1);
    EXPECT_EQ(vkErrorText, vkTextConnectFailed);
    EXPECT_EQ(vkC, nullptr);
    EXPECT_EQ(FakeStack::stops, 1);
    m_service.options.refuse = false;
    connectAndLogin();
    EXPECT_EQ(FakeStack::starts, 2);
}

TEST_F(ApiTest, FailedStartGivesTheStacksTextAndANewRoot) {
    // The dialler's texts reach the screens as they were: even one that reads like the API's
    // "connection to vornakel failed" is not that constant, which only a refusal of the link
    // gives.
    for (const char* text :
         {"No dial-tone, check modem telephone line", "Sorry, Vornakel is busy - please try later",
          "connection to vornakel failed", "Serial port in use"}) {
        SCOPED_TRACE(text);
        std::string own = text; // the stack's text is not the API's pointer
        FakeStack::failWith = own.c_str();
        EXPECT_EQ(vkConnect(), -1);
        EXPECT_EQ(vkErrorText, vkServiceError.c_str());
        EXPECT_STREQ(vkErrorText, text);
        EXPECT_NE(vkRoot, nullptr);
        EXPECT_EQ(vkState.connected, 0);
    }
    FakeStack::failWith = nullptr;
    connectAndLogin();
}

TEST_F(ApiTest, SilentServiceTable) {
    // Each wait gives up with the fixed time-out text instead of hanging.
    struct Row {
        int silentAfter; // messages the service still answers
        bool login;      // the time-out is met by the log-on, not the connect
        const char* why;
    } rows[] = {
        {0, false, "silent from the start: no acknowledgement"},
        {2, true, "silent after the hello: the find goes unanswered"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_service.options.silentAfter = row.silentAfter;
        if (!row.login) {
            EXPECT_EQ(vkConnect(), -1);
            EXPECT_EQ(vkErrorText, vkTextTimedOut);
        } else {
            ASSERT_EQ(vkConnect(), 0);
            EXPECT_EQ(vkLogin("alf", "secret", nullptr), -1);
            EXPECT_EQ(vkErrorText, vkTextTimedOut);
            EXPECT_EQ(vkDisconnect(), 0);
            settle();
        }
        m_service.options.silentAfter = -1;
        m_service.received.clear();
        connectAndLogin();
        ASSERT_EQ(vkDisconnect(), 0);
        settle();
    }
}

TEST_F(ApiTest, SilentSignOnTimesOutInsideTheProcess) {
    ASSERT_EQ(vkConnect(), 0);
    // The find is answered, the sign-on is not: Session's own wait on "C" runs out.
    m_service.options.silentAfter = 3;
    EXPECT_EQ(vkLogin("alf", "secret", nullptr), -1);
    EXPECT_EQ(vkErrorText, vkTextTimedOut);
    EXPECT_EQ(chain().size(), 3u);
}

TEST_F(ApiTest, SilentHelloEndsTheChain) {
    m_service.options.hello = false;
    EXPECT_EQ(vkConnect(), -1) << "acknowledged, but without a hello there is no visit";
    EXPECT_EQ(vkErrorText, vkTextTimedOut);
    EXPECT_EQ(vkState.connected, 0);
    settle();
    EXPECT_EQ(chain(), (Names{"Root"})) << "Init gave up on the hello and the visit ended";
    EXPECT_EQ(vkC, nullptr);
    EXPECT_EQ(vkLogin("alf", "secret", nullptr), -1);
    EXPECT_EQ(vkErrorText, vkTextOperationFailed) << "no link to send the find on";
}

TEST_F(ApiTest, AbortAndCancelTable) {
    struct Row {
        int abortAt, cancelAt; // idle turns
        int phase;             // 0 connect, 1 login find, 2 login sign-on
        int result;
        const char* why;
    } rows[] = {
        {1, -1, 0, 1, "Ctrl-C during the connect"}, {-1, 1, 0, -1, "cancel during the connect"},
        {1, -1, 1, -1, "Ctrl-C during the find"},   {-1, 1, 1, -1, "cancel during the find"},
        {1, -1, 2, 1, "Ctrl-C during the sign-on"}, {-1, 1, 2, -1, "cancel during the sign-on"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        (void)vkClose();
        m_service.options = FakeOptions{};
        m_service.registry.endVisit(m_service.visit);
        vkWaitLimits = VkWaitLimits{};
        g_abortAt = g_cancelAt = -1;
        ASSERT_EQ(vkOpen(), 0);
        if (row.phase == 0) {
            m_service.options.silentAfter = 0;
        } else if (row.phase == 1) {
            ASSERT_EQ(vkConnect(), 0);
            m_service.options.silentAfter = 2;
        } else {
            ASSERT_EQ(vkConnect(), 0);
            m_service.options.silentAfter = 3;
            vkWaitLimits.reply = 1000; // Session's wait must not end first
            // The sign-on's wait runs inside Session, on the link: the break and the cancel
            // come through the stack's idle routine there.
            FakeStack::stream->cancel = [] { return idleTurn() != 0; };
        }
        g_turns = 0;
        g_abortAt = row.abortAt;
        g_cancelAt = row.cancelAt;
        int result = row.phase == 0 ? vkConnect() : vkLogin("alf", "secret", nullptr);
        EXPECT_EQ(result, row.result);
        EXPECT_NE(result, 0) << "never a success";
        if (row.cancelAt >= 0) {
            EXPECT_EQ(vkErrorText, vkTextCancelled);
        }
        if (row.phase == 0 && row.cancelAt >= 0) {
            EXPECT_EQ(vkC, nullptr) << "the half-made line is hung up";
        }
        EXPECT_LT(g_turns, 10) << "ended at once";
        if (row.abortAt >= 0) {
            EXPECT_EQ(vkPoll() & 2, 2);
            Screen screen;
            vkU->write(Merror(String("late")));
            vkDispatch();
            EXPECT_TRUE(screen.got.empty()) << "nothing is delivered once abort is set";
        }
    }
}

TEST_F(ApiTest, StaleMessagesAreSetAsideForTheScreens) {
    // Something for a screen is waiting on "A" before the connect starts.
    vkA->write(AloadFile(String("x.txt"), Block("ab", 2), 2));
    ASSERT_EQ(vkConnect(), 0) << "the stale message does not end the call";
    EXPECT_EQ(vkSetAsideCount(), 1);
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0);
    ASSERT_EQ(vkDisconnect(), 0);
    settle();
    // A second visit begins; the ending of the first left nothing behind for the screens.
    vkA->write(Amessage(String("CAT"), String("hi")));
    connectAndLogin();
    Screen screen;
    for (int i = 0; i < 5; ++i) vkDispatch();
    EXPECT_EQ(screen.got, (Names{"AloadFile", "Amessage"})) << "in the order they came";
}

TEST_F(ApiTest, ALineClosedDuringTheConnectEndsTheCallAtOnce) {
    // The service closes its end at a point of the connect; what it sent before the close is
    // read first. Nothing more can come, so the call does not sit out its two minutes.
    struct Row {
        bool ack, hello;
        const char* reason; // a Pdisconnect's, sent before the close; null for none
        int result;
        const char* constant; // the fixed text, or null for a copy of the reason
        const char* why;
    } rows[] = {
        {false, false, nullptr, -1, vkTextConnectFailed, "closed before the log-on is answered"},
        {true, false, nullptr, -1, vkTextConnectFailed,
         "closed after the answer, before the hello"},
        {false, false, "no slot is free", -1, nullptr, "the reason comes in place of an answer"},
        {true, false, "no slot is free", -1, nullptr, "the reason comes in place of the hello"},
        {true, true, nullptr, 0, nullptr, "the hello came first: connected, the end seen after"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_service.options = FakeOptions{};
        m_service.options.ack = row.ack;
        m_service.options.hello = row.hello;
        m_service.options.disconnectWith = row.reason ? row.reason : "";
        m_service.options.closeAfterLogOn = true;
        g_turns = 0;
        const std::time_t started = pc_time();
        EXPECT_EQ(vkConnect(), row.result);
        // A turn or two of the wait: the close is met by the poll after the one that read
        // the last byte. The limit is 120 seconds.
        EXPECT_LE(g_turns, 2);
        EXPECT_LE(pc_time() - started, 3) << "at once on the test clock";
        EXPECT_EQ(vkState.connected, row.result == 0 ? 1 : 0);
        if (row.result == 0) {
            int bits = 0;
            for (int i = 0; i < 3; ++i) bits |= vkPoll();
            EXPECT_EQ(bits & 1, 1) << "the end of the link is seen";
            EXPECT_EQ(vkDisconnect(), 0);
        } else if (row.constant) {
            EXPECT_EQ(vkErrorText, row.constant);
        } else {
            EXPECT_EQ(vkErrorText, vkServiceError.c_str());
            EXPECT_STREQ(vkErrorText, row.reason);
        }
        settle();
        EXPECT_EQ(chain(), (Names{"Root"}));
        EXPECT_EQ(vkC, nullptr) << "the stack is stopped";
        Screen screen;
        for (int i = 0; i < 5; ++i) vkDispatch();
        EXPECT_EQ(std::count(screen.got.begin(), screen.got.end(), "Merror"), 0)
            << "the reason was the call's answer, not a screen's";

        // The end of that link does not end the next connect before its line is up.
        m_service.options = FakeOptions{};
        m_service.received.clear();
        connectAndLogin();
        ASSERT_EQ(vkDisconnect(), 0);
        settle();
    }
}

TEST_F(ApiTest, LostLineThenReconnect) {
    connectAndLogin();
    FakeStack::stream->drop();
    testing::internal::CaptureStderr();
    std::string logName =
        std::string(::testing::TempDir()) + "vk-lost." + std::to_string(getpid()) + ".log";
    openLog(logName.c_str());
    // The stream marks its end when the poll reads it: reported by the next poll at the latest.
    EXPECT_EQ((vkPoll() | vkPoll()) & 1, 1);
    EXPECT_EQ(vkPoll() & 1, 1);
    logStream.flush();
    std::string log = slurp(logName);
    size_t first = log.find("Detected EOF on C");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Detected EOF on C", first + 1), std::string::npos) << "logged once";
    EXPECT_EQ(vkDisconnect(), 0);
    settle();
    EXPECT_EQ(chain(), (Names{"Root"}));
    (void)testing::internal::GetCapturedStderr();
    openLog("nul");
    std::remove(logName.c_str());

    // The service noticed the line go: the player may sign on again on a new line.
    m_service.registry.endVisit(m_service.visit);
    connectAndLogin();
    EXPECT_EQ(vkPoll() & 1, 0) << "a new link is not at its end";
}

TEST_F(ApiTest, ErrorsOnTheLinkDoNotSilenceTheNextOne) {
    m_service.options.unknownKindAfterAck = true;
    ASSERT_EQ(vkConnect(), 0);
    settle();
    EXPECT_NE(vkRoot->errors().lastResult(), 0) << "the unknown kind was reported";
    (void)vkDisconnect();
    settle();
    m_service.options.unknownKindAfterAck = false;
    connectAndLogin();
}

TEST_F(ApiTest, RegisterThenLogOn) {
    ASSERT_EQ(vkConnect(), 0);
    player record{};
    std::strcpy(record.nickname, "newbie");
    std::strcpy(record.password, "pass1");
    ASSERT_EQ(vkRegister(&record), 0) << (vkErrorText ? vkErrorText : "");
    EXPECT_STREQ(record.nickname, "NEWBIE") << "changed in place";
    EXPECT_STREQ(record.password, "PASS1");
    ASSERT_NE(m_service.registry.find("NEWBIE"), nullptr);

    player again{};
    std::strcpy(again.nickname, "NEWBIE");
    EXPECT_EQ(vkRegister(&again), -1);
    EXPECT_EQ(vkErrorText, vkTextRegistrationFailed);

    ASSERT_EQ(vkLogin("Newbie", "Pass1", nullptr), 0);
    EXPECT_STREQ(vkState.nickname.c_str(), "NEWBIE");
}

TEST_F(ApiTest, FoundRecordMustBeThePlayerAskedFor) {
    m_service.options.findAnswersAs = "BOB";
    ASSERT_EQ(vkConnect(), 0);
    player record{};
    EXPECT_EQ(vkLogin("alf", "pw", &record), -1) << "BOB's password must not let ALF in";
    EXPECT_EQ(vkErrorText, vkTextProtocolError);
    EXPECT_EQ(record.id, 0) << "nothing copied";
    EXPECT_EQ(m_service.requests, (Names{"Pfind"})) << "no sign-on sent";
}

TEST_F(ApiTest, CloseDuringAVisitTakesTheChainDown) {
    connectAndLogin();
    ASSERT_EQ(vkClose(), 0);
    EXPECT_EQ(vkC, nullptr);
    EXPECT_EQ(FakeStack::stops, 1);
    EXPECT_EQ(vkRoot, nullptr);
    ASSERT_EQ(vkOpen(), 0);
    m_service.registry.endVisit(m_service.visit);
    connectAndLogin();
}

TEST_F(ApiTest, CloseLogsQueuedErrorsInOrder) {
    std::string logName =
        std::string(::testing::TempDir()) + "vk-close." + std::to_string(getpid()) + ".log";
    openLog(logName.c_str());
    (void)vkErrors.report(5, "first");
    (void)vkErrors.report(7, "second");
    ASSERT_EQ(vkClose(), 0);
    logStream.flush();
    std::string log = slurp(logName);
    size_t a = log.find("Error: ");
    ASSERT_NE(a, std::string::npos);
    size_t b = log.find("Error: ", a + 1);
    ASSERT_NE(b, std::string::npos);
    EXPECT_NE(log.find("first", a), std::string::npos);
    EXPECT_LT(log.find("first"), log.find("second"));
    EXPECT_EQ(log.find("Error: ", b + 1), std::string::npos);
    openLog("nul");
    std::remove(logName.c_str());
}

TEST_F(ApiTest, TracedLogOnKeepsPasswordsOutOfTheFiles) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    std::string dir = std::string(::testing::TempDir()) + "vk-trace-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::remove("api.log");
    std::remove("api.err");

    // Signing on as another name than the hello's leaves the files alone.
    m_service.options.traceNick = "ALF";
    ASSERT_EQ(vkConnect(), 0);
    ASSERT_EQ(vkLogin("bob", "pw", nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists("api.log"));
    ASSERT_EQ(vkDisconnect(), 0);
    settle();

    connectAndLogin("alf", "secret");
    ASSERT_TRUE(std::filesystem::exists("api.log"));
    ASSERT_TRUE(std::filesystem::exists("api.err"));
    player key{};
    std::strcpy(key.nickname, "ALF");
    ASSERT_EQ(vkFind(RECORD_player, &key), 0);
    settle();
    vkU->write(Ulogin(String("ALF"), String("SECRET"), 5));
    settle();
    ASSERT_EQ(vkDisconnect(), 0);
    settle();
    logStream.flush();
    std::string log = slurp("api.log");
    EXPECT_NE(log.find("Player"), std::string::npos) << "log lines go to api.log";
    EXPECT_NE(log.find("Adisconnect"), std::string::npos) << "so does the message trace";
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    EXPECT_EQ(slurp("api.err").find("SECRET"), std::string::npos);
    setTraceStream(nullptr);
    openLog("nul");
    ASSERT_EQ(chdir(old), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(ApiTest, CawaitTable) {
    ASSERT_EQ(vkConnect(), 0);
    ASSERT_NE(vkC, nullptr);
    g_seen.clear();
    m_service.send(Merror(String("j"))); // never the service's: dropped from the line
    m_service.send(PloadFile(String("f"), Block("j", 1), 1));
    m_service.send(Phello(1, String("k")));
    EXPECT_EQ(CAWAIT(Phello::Kind, nullptr, nullptr, seenService), 0);
    EXPECT_EQ(g_seen, (Names{"PloadFile"}));
    ASSERT_NE(cawait_message(), nullptr);
    EXPECT_EQ(cawait_message()->kind(), Phello::Kind);

    EXPECT_EQ(CAWAIT(Phello::Kind, nullptr, pollThree, nullptr), 3) << "poll stops the wait";
    EXPECT_EQ(cawait_message(), nullptr) << "the kept message went with the next wait";

    m_service.send(Pdisconnect(String("bye")));
    EXPECT_EQ(CAWAIT(Phello::Kind, nullptr, nullptr, seenService), 4);
    ASSERT_NE(cawait_message(), nullptr);
    EXPECT_EQ(cawait_message()->kind(), Pdisconnect::Kind) << "the message aservice stopped on";

    vkWaitLimits.reply = 5;
    EXPECT_EQ(CAWAIT(Phello::Kind, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(cawait_timed_out());
    EXPECT_EQ(vkErrorText, vkTextTimedOut);

    FakeStack::stream->drop();
    EXPECT_EQ(CAWAIT(Phello::Kind, nullptr, nullptr, nullptr), -1) << "the link ended";
    FramedBus* link = vkC;
    vkC = nullptr;
    EXPECT_EQ(CAWAIT(Phello::Kind, nullptr, nullptr, nullptr), -1) << "no link";
    vkC = link;
}

TEST_F(ApiTest, ChunksFormsAndFilesAreHandedOn) {
    connectAndLogin();
    static std::vector<std::pair<int32_t, int32_t>> chunks;
    chunks.clear();
    html_set_chunk_hook([](int32_t n, const uint8_t* data, int32_t length) {
        chunks.emplace_back(n, data ? length : -1);
    });
    m_service.send(PloadChunk(4, Block("abcd", 4), 4));
    m_service.send(PloadChunk(4, Block("ab", 2), 9)); // claims more than it carries
    m_service.send(PloadChunk(4, Block(), 0));
    m_service.send(PloadFile(String("f.zip"), Block("xyz", 3), 3));
    settle();
    html_set_chunk_hook(nullptr);
    EXPECT_EQ(chunks, (std::vector<std::pair<int32_t, int32_t>>{{4, 4}, {4, 2}, {4, -1}}));
    Screen screen;
    vkDispatch();
    EXPECT_EQ(screen.got, (Names{"AloadFile"}));

    vkU->write(UrequestChunk(String("http:///news.htm"), 12));
    vkU->write(UsubmitForm(String("act"), String("a=1")));
    settle();
    ASSERT_GE(m_service.received.size(), 2u);
    EXPECT_EQ(m_service.received[m_service.received.size() - 2], "CrequestChunk");
    EXPECT_EQ(m_service.received.back(), "CsubmitForm");
}

// A form is sent whole or not at all: one the link cannot carry in a frame, or "U" cannot
// hold, fails the call with its own text, and nothing of it is queued, so the visit goes on.
TEST_F(ApiTest, AFormTooLongToGoFailsAloneAndTheVisitGoesOn) {
    // UsubmitForm and CsubmitForm share their body: header 6, "act" 5, then 2 + the text.
    const int frameRoom = FramedBus::maxFrame - FramedBus::headerSize;
    struct Row {
        int length; // of the form's text
        bool sent;
        const char* why;
    } rows[] = {
        {100, true, "an ordinary form"},
        {frameRoom - 13, true, "the longest that fits one frame"},
        {frameRoom - 12, false, "fits \"U\", not a frame of the link"},
        {QueueBus::queueSize, false, "larger than \"U\" itself"},
        {8191, false, "the page's own limit"},
    };
    connectAndLogin();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const size_t before = m_service.received.size();
        vkErrorText = nullptr;
        Screen screen;
        EXPECT_EQ(vkSubmitForm("act", std::string(size_t(r.length), 'f').c_str()), r.sent ? 0 : -1);
        EXPECT_EQ(vkErrorText, r.sent ? nullptr : vkTextBadOutput);
        EXPECT_EQ(vkU->queued() > 0, r.sent);
        settle();
        vkDispatch();
        EXPECT_EQ(screen.got, r.sent ? Names{"AsubmitForm"} : Names{})
            << "the screen hears only of a form that went";
        EXPECT_EQ(m_service.received.size() > before && m_service.received.back() == "CsubmitForm",
                  r.sent);
        EXPECT_EQ(vkErrors.lastResult(), 0);
        ASSERT_NE(vkC, nullptr);
        EXPECT_EQ(vkC->errors()->lastResult(), 0) << "the link is still read";
    }
    // Close ends the visit, and the next connect gets through.
    ASSERT_EQ(vkDisconnect(), 0);
    EXPECT_EQ(m_service.received.back(), "Cdisconnect");
    connectAndLogin();
    EXPECT_EQ(chain(), (Names{"Root", "Init", "Session", "Player"}));
}

// Every request that goes by "U" is refused alone when it cannot be queued whole.
TEST_F(ApiTest, RequestsThatCannotBeQueuedWholeFailWithTheirOwnText) {
    const std::string big(QueueBus::queueSize, 'x');
    struct Row {
        const char* name;
        int (*call)(const char* text);
    } rows[] = {
        {"vkRequestChunk", [](const char* t) { return vkRequestChunk(t, 3); }},
        {"vkSubmitForm", [](const char* t) { return vkSubmitForm(t, ""); }},
        {"vkMessage", [](const char* t) { return vkMessage("BOB", t); }},
        {"vkSetParam", [](const char* t) { return vkSetParam(t, "v"); }},
        {"vkAccept", [](const char* t) { return vkAccept(4, t); }},
    };
    connectAndLogin();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        vkErrorText = nullptr;
        EXPECT_EQ(r.call(big.c_str()), -1);
        EXPECT_EQ(vkErrorText, vkTextBadOutput);
        EXPECT_EQ(vkU->queued(), 0);
        EXPECT_EQ(vkA->queued(), 0);
        EXPECT_EQ(vkErrors.lastResult(), 0);
    }
    // The next request goes.
    ASSERT_EQ(vkRequestChunk("http:///news.htm", 12), 0);
    settle();
    EXPECT_EQ(m_service.received.back(), "CrequestChunk");
}

// Kinds that only the client's own parts make are never taken from the line: the visit, the
// chain and the screens stay as they were, and what the service does send still arrives.
TEST_F(ApiTest, KindsTheServiceNeverSendsAreDroppedFromTheLine) {
    const uint16_t hostile[] = {
        Udisconnect::Kind,  Mroom_end::Kind,   Mplayer_end::Kind, Msession_end::Kind,
        Minit_end::Kind,    Uconnect::Kind,    Ulogin::Kind,      Adisconnect::Kind,
        Aplay::Kind,        Merror::Kind,      Mproto::Kind,      Malarm::Kind,
        Mkey::Kind,         Mmouse_lup::Kind,  Mboot_end::Kind,   Mnotice_end::Kind,
        Clogin_begin::Kind, CsubmitForm::Kind, A2V::Kind,         Munknown::Kind,
    };
    connectAndLogin();
    Screen screen;
    for (uint16_t kind : hostile) {
        SCOPED_TRACE(messageName(kind));
        ErrorList errors;
        std::unique_ptr<Message> message(newMessage(kind, &errors));
        ASSERT_TRUE(message);
        m_service.send(*message);
        const size_t before = m_service.received.size();
        settle();
        vkDispatch();
        EXPECT_TRUE(screen.got.empty()) << screen.got.front();
        EXPECT_EQ(chain(), (Names{"Root", "Init", "Session", "Player"}));
        ASSERT_NE(vkC, nullptr);
        EXPECT_EQ(vkState.connected, 1);
        EXPECT_EQ(m_service.received.size(), before) << "the client said nothing back";
    }
    // Also while a process waits on the line for its reply.
    m_service.send(Udisconnect());
    m_service.send(Phello(1, String("")));
    EXPECT_EQ(CAWAIT(Phello::Kind, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(chain(), (Names{"Root", "Init", "Session", "Player"}));

    m_service.send(PloadFile(String("f.zip"), Block("xyz", 3), 3));
    settle();
    vkDispatch();
    EXPECT_EQ(screen.got, (Names{"AloadFile"}));
    ASSERT_EQ(vkDisconnect(), 0);
    EXPECT_EQ(m_service.received.back(), "Cdisconnect");
}

TEST(ServiceKinds, OnlyTheServicesOwnKindsAreTakenFromTheLine) {
    for (uint16_t kind = 1000; kind < 5200; ++kind) {
        if (!messageName(kind)) continue;
        const std::string name = messageName(kind);
        // P kinds and V2A come from the service; every other kind is the client's own.
        const bool service = name[0] == 'P' || name == "V2A";
        EXPECT_EQ(serviceSends(kind), service) << name;
    }
}

// The line ends, or its last message is one the link cannot take (a kind the catalogue does not
// hold, a frame whose checksum fails, our own frame echoed by a modem back in command mode),
// in place of the answer a call waits for. Either way nothing more will be read: the call ends
// at once with the words of a line that closed, and the next connect logs on. The stream
// marks its end only when it is read, as the real one does.
TEST_F(ApiTest, ALinkThatStopsInPlaceOfAnAnswerEndsTheWaitAtOnce) {
    using Spoil = FakeOptions::Spoil;
    enum Call { ConnectAck, ConnectHello, LoginFind, LoginSignOn, Register };
    struct Row {
        Call call;
        Spoil spoil;
        bool closed; // the line closes behind it
        const char* why;
    } rows[] = {
        {ConnectAck, Spoil::None, true, "closed in place of the acknowledgement"},
        {ConnectAck, Spoil::UnknownKind, true, "an unknown kind, then the close"},
        {ConnectAck, Spoil::BadChecksum, false, "a spoiled acknowledgement, the line holding"},
        {ConnectAck, Spoil::Echo, true, "our own log-on echoed, then the close"},
        {ConnectHello, Spoil::None, true, "closed in place of the hello"},
        {ConnectHello, Spoil::UnknownKind, false, "an unknown kind for a hello, the line holding"},
        {ConnectHello, Spoil::BadChecksum, true, "a spoiled hello, then the close"},
        {ConnectHello, Spoil::Echo, true, "our own log-on echoed for a hello, then the close"},
        {LoginFind, Spoil::None, true, "closed in place of the find's answer"},
        {LoginFind, Spoil::UnknownKind, true, "an unknown kind for the find, then the close"},
        {LoginFind, Spoil::BadChecksum, false, "a spoiled find's answer, the line holding"},
        {LoginFind, Spoil::Echo, true, "our own find echoed, then the close"},
        {LoginSignOn, Spoil::None, true, "closed in place of the sign-on's answer"},
        {LoginSignOn, Spoil::UnknownKind, true, "an unknown kind for the sign-on, then the close"},
        {LoginSignOn, Spoil::UnknownKind, false, "an unknown kind for the sign-on, holding"},
        {LoginSignOn, Spoil::BadChecksum, true, "a spoiled sign-on's answer, then the close"},
        {LoginSignOn, Spoil::Echo, true, "our own sign-on echoed, then the close"},
        {Register, Spoil::None, true, "closed in place of the create's answer"},
        {Register, Spoil::UnknownKind, true, "an unknown kind for the create, then the close"},
        {Register, Spoil::BadChecksum, false, "a spoiled create's answer, the line holding"},
        {Register, Spoil::Echo, true, "our own create echoed, then the close"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_service.options = FakeOptions{};
        m_service.registry.endVisit(m_service.visit);
        const bool connect = row.call == ConnectAck || row.call == ConnectHello;
        if (!connect) {
            ASSERT_EQ(vkConnect(), 0);
        }
        const int answers[] = {1, 2, 3, 4, 3}; // which of the service's messages is spoiled
        m_service.options.spoil = row.spoil;
        m_service.options.spoilAt = answers[row.call];
        m_service.options.closeWithSpoil = row.closed;
        g_turns = 0;
        const std::time_t started = pc_time();
        player record{};
        std::strcpy(record.nickname, "newbie");
        std::strcpy(record.password, "pw");
        const int result = connect                ? vkConnect()
                           : row.call == Register ? vkRegister(&record)
                                                  : vkLogin("alf", "secret", nullptr);
        EXPECT_EQ(result, -1);
        if (connect) {
            EXPECT_EQ(vkErrorText, vkTextConnectFailed) << (vkErrorText ? vkErrorText : "");
        } else {
            EXPECT_STREQ(vkErrorText, "Connection Lost");
        }
        // A turn to read what came, one to meet the end, one to see it: here each turn is a
        // second of the test clock, and the limits are a minute and more.
        EXPECT_LE(g_turns, 3);
        EXPECT_LE(pc_time() - started, 3) << "at once on the test clock, not after its limit";
        if (!connect) {
            EXPECT_EQ(vkPoll() & 1, 1) << "the screens see the link over";
        }
        EXPECT_EQ(vkDisconnect(), 0);
        EXPECT_EQ(chain(), (Names{"Root"}));
        EXPECT_EQ(vkC, nullptr);

        m_service.options = FakeOptions{};
        m_service.registry.endVisit(m_service.visit);
        connectAndLogin();
        ASSERT_EQ(vkDisconnect(), 0);
        settle();
    }
}

// The same for what a visit waits for in the main loop (records, lists, offers, a page in
// transit): the poll reports the link over at once, as for a line that closed, and the screens
// end the visit instead of sitting out their time limits.
TEST_F(ApiTest, AVisitsRequestsSeeTheLinkOverWhateverItCarriedLast) {
    using Spoil = FakeOptions::Spoil;
    static player key;
    std::memset(&key, 0, sizeof key);
    std::strcpy(key.nickname, "BOB");
    struct Request {
        const char* name;
        int (*send)();
    } requests[] = {
        {"find", [] { return vkFind(RECORD_player, &key); }},
        {"create", [] { return vkCreate(RECORD_player, &key); }},
        {"update", [] { return vkUpdate(RECORD_player, &key); }},
        {"delete", [] { return vkDelete(RECORD_player, &key); }},
        {"offer", [] { return vkOffer(5); }},
        {"list", [] { return vkFileOpen(0, 1, "club", ""); }},
        {"page", [] { return vkRequestChunk("welcome.htm", 1); }},
    };
    const struct {
        Spoil spoil;
        bool closed;
    } ends[] = {{Spoil::None, true},
                {Spoil::UnknownKind, true},
                {Spoil::BadChecksum, true},
                {Spoil::Echo, true},
                {Spoil::UnknownKind, false}};
    html_set_chunk_hook([](int32_t, const uint8_t*, int32_t) {});
    for (const Request& request : requests) {
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(request.name) + " spoil " + std::to_string(int(end.spoil)) +
                         (end.closed ? " closed" : " holding"));
            m_service.options = FakeOptions{};
            m_service.registry.endVisit(m_service.visit);
            connectAndLogin();
            m_service.options.spoil = end.spoil;
            m_service.options.spoilAt = m_service.sent() + 1;
            m_service.options.closeWithSpoil = end.closed;
            const std::time_t started = pc_time();
            ASSERT_EQ(request.send(), 0) << (vkErrorText ? vkErrorText : "");
            int bits = 0;
            int polls = 0;
            while (!(bits & 1) && polls < 50) {
                bits = vkPoll();
                ++polls;
            }
            EXPECT_EQ(m_service.sent(), m_service.options.spoilAt) << "an answer was spoiled";
            EXPECT_EQ(bits & 1, 1);
            // The request goes, what came back is read (an echo of ours may pass as a message
            // of a kind the service never sends, and be dropped), the end is met, and seen.
            EXPECT_LE(polls, 4) << "seen at once";
            EXPECT_LE(pc_time() - started, 1);
            EXPECT_EQ(vkDisconnect(), 0);
            EXPECT_EQ(chain(), (Names{"Root"}));
            settle();
        }
    }
    html_set_chunk_hook(nullptr);
    m_service.options = FakeOptions{};
    m_service.registry.endVisit(m_service.visit);
    connectAndLogin();
    ASSERT_EQ(vkDisconnect(), 0);
}
