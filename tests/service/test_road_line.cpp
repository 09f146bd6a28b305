// The blocking calls and the game data as the screens will use them, over the whole road to
// the test service: the real driver, the emulated modem and terminal server, TCP and the data
// link, on the test clock.
#include "comms/CommStack.h"
#include "comms/clientio/clientio.h"
#include "message/Channel.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "modem_checks.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "platform/serial.h"
#include "service/Browser.h"
#include "service/Init.h"
#include "service/Root.h"
#include "service/api.h"
#include "tools/road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
const char* const kPlayers = "ALF,SECRET\nBOB,PW\n";
using Bytes = std::vector<uint8_t>;

DialupStackDesc* description() {
    return static_cast<DialupStackDesc*>(comm_stack_desc);
}

// Polls both ends until the condition holds; false after 20000 passes. The bound counts
// passes, never real time: a busy machine takes longer over each pass (the far end is across
// a real socket), but the waits here take under a thousand of them.
bool until(Road& road, const std::function<bool()>& done) {
    for (int pass = 0; pass < 20000; ++pass) {
        if (done()) return true;
        road.settle(1);
    }
    return done();
}

class RoadLine : public ::testing::Test {
  protected:
    void SetUp() override {
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        ASSERT_TRUE(road.ready()) << road.problem();
    }
    void TearDown() override {
        vkWaitLimits = VkWaitLimits{};
        vkWaitIdle = nullptr;
        if (description()) description()->idle = nullptr;
        gameMode = 0;
        pc_serial_set_paced(false);
    }
    Road road{kPlayers};
};

// The stack's idle routine while the modem dials: each turn takes a fifth of a second of the
// clock, so the dial with its retries lasts longer than the connect's own time limit.
Modem* g_modem = nullptr;
int32_t slowDial() {
    if (g_modem && !g_modem->connected()) pc_clock_advance_ms(200);
    return 0;
}
} // namespace

TEST_F(RoadLine, DisconnectReturnsWithTheLineDownAndNothingLeftForTheScreens) {
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    ASSERT_EQ(vkDisconnect(), 0);
    // No polls in between: the call itself has seen the visit to its end.
    EXPECT_EQ(vkC, nullptr);
    ASSERT_NE(vkRoot, nullptr);
    EXPECT_EQ(vkRoot->child(), nullptr);
    EXPECT_FALSE(road.modem()->connected()) << "hung up";
    EXPECT_EQ(road.modem()->command_lines().back(), "ATH");
    EXPECT_FALSE(road.registry.online("ALF"));
    road.settle();
    EXPECT_EQ(vkA->ready(), 0) << "no second Adisconnect";
    EXPECT_EQ(vkSetAsideCount(), 0);
}

TEST_F(RoadLine, ASlowDialWithRetriesIsNotTimedOut) {
    g_modem = road.modem();
    road.modem()->set_dial_results(
        "*", {DialResult::NoCarrier, DialResult::NoCarrier, DialResult::Connect});
    description()->idle = slowDial;
    vkWaitLimits.connect = 3;
    const std::time_t before = pc_time();
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    EXPECT_GT(pc_time() - before, vkWaitLimits.connect) << "the dial alone took longer";
    EXPECT_EQ(road.modem()->dialled().size(), 3u);
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    ASSERT_EQ(vkDisconnect(), 0);
    g_modem = nullptr;
}

// A call that came up but whose terminal server never prompted is hung up, and its carrier's
// drop is that call's: the next try on the same open port dials afresh and signs on. Each
// number rings for a few seconds before it answers, as a real one does, so the dialler waits
// on a quiet line.
TEST_F(RoadLine, ATryWhosePromptNeverCameIsHungUpAndTheNextTryDialsAndSignsOn) {
    using R = DialResult;
    struct Row {
        std::vector<DialResult> results;
        int32_t connect;
        size_t dials;
        size_t hangUps; // the dialler's own, between and after its tries
        long speed;     // 0 a free line; paced, the modem's answers come a byte at a time
        const char* why;
    };
    const Row rows[] = {
        {{R::NoPrompt, R::Connect}, 0, 2, 1, 0, "the retry after a silent server"},
        {{R::NoPrompt, R::Connect}, 0, 2, 1, 9600, "the same at 9600 bit/s"},
        {{R::NoPrompt, R::NoPrompt, R::Connect}, 0, 3, 2, 9600, "two silent servers in a row"},
        {{R::NoPrompt, R::NoCarrier, R::Connect}, 0, 3, 1, 9600, "a drop, then a try with no call"},
        {{R::NoPrompt}, -1, 3, 3, 9600, "never a prompt: each call is hung up, the last too"},
    };
    Modem& modem = *road.modem();
    modem.set_ring_ms(3000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        pc_serial_set_paced(row.speed != 0);
        description()->speed = row.speed ? int32_t(row.speed) : 115200;
        modem.set_dial_results("*", row.results);
        const size_t dials = modem.dialled().size();
        const size_t escapes = modem.escapes().size();
        EXPECT_EQ(vkConnect(), row.connect) << vkErrorText;
        EXPECT_EQ(modem.dialled().size() - dials, row.dials) << "every try dialled";
        EXPECT_EQ(modem.escapes().size() - escapes, row.hangUps);
        if (row.connect == 0) {
            EXPECT_TRUE(modem.server().relaying()) << "the last call reached the service";
            ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
            ASSERT_EQ(vkDisconnect(), 0);
        } else {
            EXPECT_STREQ(vkErrorText, "connection to vornakel failed");
        }
        EXPECT_FALSE(modem.off_hook()) << "on hook at the end";
        EXPECT_EQ(modem.sent_after_drop(), 0u) << "nothing went to a line that was gone";
    }
    pc_serial_set_paced(false);
    description()->speed = 115200;
}

// The player's cancel fails the wait with its text, at either wait of the log-on: the find,
// which the API waits for itself, and the sign-on, which Session waits for on the link with the
// stack's idle routine. Only the break handler's abort gives 1, and only at the sign-on.
namespace {
bool g_abort = false;
bool g_armed = false; // the idle turn stops the wait only once the log-on has begun
int32_t idleStop() {
    if (!g_armed) return 0;
    if (g_abort) {
        vkAbort();
        return 0;
    }
    return 1;
}
} // namespace

TEST_F(RoadLine, CancelAndAbortAgainstASilentService) {
    struct Row {
        int silentAfter; // frames the service still answers
        bool stackIdle;  // the idle turn that stops it is the stack's, not the API's
        bool abort;
        int result;
        const char* why;
    } rows[] = {
        {2, false, false, -1, "cancel while the find goes unanswered"},
        {2, false, true, -1, "Ctrl-C while the find goes unanswered"},
        {3, true, false, -1, "cancel while the sign-on goes unanswered"},
        {3, true, true, 1, "Ctrl-C while the sign-on goes unanswered"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        road.options.faults.silent_after = row.silentAfter;
        g_abort = row.abort;
        g_armed = false;
        // The stack takes its idle routine when it starts.
        description()->idle = row.stackIdle ? idleStop : nullptr;
        ASSERT_EQ(vkConnect(), 0) << vkErrorText;
        if (!row.stackIdle) vkWaitIdle = idleStop;
        g_armed = true;
        const std::time_t before = pc_time();
        EXPECT_EQ(vkLogin("alf", "secret", nullptr), row.result);
        EXPECT_LT(pc_time() - before, 10) << "ended at once, not by a time limit";
        if (!row.abort) {
            EXPECT_EQ(vkErrorText, vkTextCancelled);
        }
        g_armed = false;
        vkWaitIdle = nullptr;
        description()->idle = nullptr;
        if (row.abort) {
            EXPECT_EQ(vkPoll() & 2, 2);
            ASSERT_EQ(vkClose(), 0); // the abort flag lasts until the API opens again
            ASSERT_EQ(vkOpen(), 0);
        } else {
            EXPECT_EQ(vkDisconnect(), 0);
        }
        EXPECT_FALSE(road.modem()->connected());
    }
    road.options = SessionOptions{};
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    ASSERT_EQ(vkDisconnect(), 0);
}

// A browser the service refuses, or one still open when the visit ends, gives the screen its
// Aclose after the Merror, as a table read to its end would.
namespace {
class Screen : public Process {
  public:
    Screen() : Process("screen"), m_channel(vkA, this) {}
    void service(Message* message) override {
        std::string name = messageName(message->kind());
        if (auto* close = message_cast<Aclose>(message)) name += " " + std::to_string(close->fid);
        if (auto* error = message_cast<Merror>(message)) errors.push_back(error->text.c_str());
        got.push_back(name);
    }
    std::vector<std::string> got;
    std::vector<std::string> errors; // the texts of the Merrors, in order

  private:
    Channel m_channel;
};
} // namespace

TEST_F(RoadLine, ABrowserEndedWithoutItsCloseStillClosesForTheScreen) {
    // The line drops with the eighth frame from the client: the read of the second browser.
    road.options.faults.drop_line_after = 7;
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    Screen screen;
    ASSERT_EQ(vkFileOpen(4, 3, "nosuch", ""), 0) << vkErrorText;
    ASSERT_TRUE(until(road, [&] {
        vkDispatch();
        return !screen.got.empty() && screen.got.back() == "Aclose 3";
    }));
    EXPECT_EQ(screen.got, (std::vector<std::string>{"Merror", "Aclose 3"}));
    EXPECT_EQ(fidTable[3], nullptr);

    screen.got.clear();
    ASSERT_EQ(vkFileOpen(4, 5, "", ""), 0) << vkErrorText;
    ASSERT_TRUE(until(road, [&] {
        vkDispatch();
        return !screen.got.empty();
    }));
    EXPECT_EQ(screen.got, (std::vector<std::string>{"Aopen"}));
    screen.got.clear();
    ASSERT_EQ(vkFileNext(5), 0);
    ASSERT_TRUE(until(road, [&] { return (vkPoll() & 1) != 0; })) << "the line is lost";
    // The read still waiting is told at once, before the visit ends, and its fid is free.
    for (int i = 0; i < 5; ++i) vkDispatch();
    EXPECT_EQ(screen.got, (std::vector<std::string>{"Merror", "Aclose 5"}))
        << "the open browser ends too";
    EXPECT_EQ(screen.errors.back(), "Connection Lost");
    EXPECT_EQ(fidTable[5], nullptr);
    ASSERT_EQ(vkDisconnect(), 0);
    for (int i = 0; i < 5; ++i) vkDispatch();
    EXPECT_EQ(screen.got.size(), 2u) << "nothing more once the visit has ended";
}

// Game data on the stream the connect remembered: nothing in the test sets it by hand.
TEST_F(RoadLine, GameDataBothWays) {
    EXPECT_EQ(aget_stream(), nullptr);
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(aget_stream(), comm_stack.streamHandle()->stream);
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    RegistrySession* session = road.lastSession();
    ASSERT_NE(session, nullptr);

    gameMode = 1; // as the service's Aplay leaves it
    const uint8_t move[] = {'e', '2', 'e', '4'};
    ASSERT_EQ(vkGameSend(move, 4, 2), 0);
    ASSERT_EQ(vkGameSendEmpty(), 0);
    vkEvent event{};
    ASSERT_TRUE(until(road, [&] {
        (void)vkGetEvent(&event); // the client's end of the line turns here in game mode
        return session->gamePackets().size() >= 2;
    }));
    EXPECT_EQ(session->gamePackets()[0], (Bytes{10, 0, 2, 0, 0, 0, 'e', '2', 'e', '4'}));
    EXPECT_EQ(session->gamePackets()[1], (Bytes{6, 0, 0, 0, 0, 0}));

    struct Row {
        Bytes packet;
        int type;
        const char* why;
    } rows[] = {
        {{7, 0, 5, 0, 0, 0, 0}, kEventAddress, "the service gives the client its address"},
        {{9, 0, 5, 0, 3, 0, 'x', 'y', 'z'}, kEventPacket, "a move from the other player"},
        {{6, 0, 5, 0, 0, 0}, kEventEmpty, "an empty packet from the service ends the game"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        session->sendGamePacket(row.packet);
        event = vkEvent{};
        ASSERT_TRUE(until(road, [&] { return vkGetEvent(&event) != kEventNone; }));
        EXPECT_EQ(event.type, row.type);
    }
    EXPECT_EQ(vkGameAddress(), 5);
    EXPECT_EQ(gameMode, 0);
    ASSERT_EQ(vkDisconnect(), 0);
    EXPECT_EQ(aget_stream(), nullptr) << "forgotten with the stack";
}

// The last frame lost, with nothing sent behind it to draw a NAK: the sender's probe is
// answered with an ACK of the frame before, and the frame goes again.
TEST_F(RoadLine, ALostLastFrameIsSentAgainAfterTheProbe) {
    struct Row {
        bool towardsClient;
        const char* why;
    } rows[] = {
        {true, "the find's answer lost towards the client"},
        {false, "the find lost towards the service"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        road.options = SessionOptions{};
        // Transmissions 1 and 2 are the log-on's acknowledgement and the hello; frames 1 and 2
        // of the client are its log-on and its hello. The third is the find or its answer.
        if (row.towardsClient) {
            road.options.faults.drop_frames = {3};
        } else {
            road.options.faults.drop_frames_in = {3};
        }
        ASSERT_EQ(vkConnect(), 0) << vkErrorText;
        const std::time_t before = pc_time();
        ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
        EXPECT_GE(pc_time() - before, 3) << "waited for the probe";
        const LinkCounters& counters = road.lastSession()->link().counters();
        if (row.towardsClient) {
            EXPECT_GE(counters.enqs_out, 1);
            EXPECT_GE(counters.go_backs, 1);
        } else {
            EXPECT_GE(counters.enqs_in, 1);
        }
        EXPECT_EQ(road.lastSession()->requests(), (std::vector<std::string>{"Pfind", "Parrive"}));
        ASSERT_EQ(vkDisconnect(), 0);
    }
}

// Every way a visit ends puts the modem back on hook, and the port closes with DTR dropped.
// The modem is set to ignore DTR (AT&D0), or to take its drop only as the way back to command
// mode (AT&D1), as some are: on hook then means the client hung up itself. Where the call was
// already over when the end began, nothing waits on the dead line.
namespace {
enum class CancelIn { Nothing, TheRinging, TheCall };
CancelIn g_cancelIn = CancelIn::Nothing;
int g_presses = 0; // presses on Cancel: the first where g_cancelIn says, then one each turn
// The player's presses on Cancel, from the first turn of a wait inside the dial that meets the
// modem ringing the number or with the call up (or from the next turn, for Nothing). After
// Ctrl-C every turn fails, as the client's own idle routine makes it.
bool g_ctrlCWhenConnected = false; // Ctrl-C at the first turn that meets the call up
int32_t cancelInTheDial() {
    if (g_ctrlCWhenConnected && g_modem && g_modem->connected()) vkAbort();
    if (vkAbortFlag.load()) return -1;
    if (!g_modem || g_presses == 0) return 0;
    if (g_cancelIn != CancelIn::Nothing) {
        const bool now = g_cancelIn == CancelIn::TheRinging
                             ? g_modem->off_hook() && !g_modem->connected()
                             : g_modem->connected();
        if (!now) return 0;
        g_cancelIn = CancelIn::Nothing;
    }
    --g_presses;
    return -1;
}
void pressCancel(CancelIn where, int presses) {
    g_cancelIn = where;
    g_presses = presses;
}
int g_apiCancels = 0;
int32_t cancelTheApiWait() {
    if (g_apiCancels == 0) return 0;
    --g_apiCancels;
    return 1;
}
long athCount(const Modem* modem) {
    const auto& lines = modem->command_lines();
    return long(std::count(lines.begin(), lines.end(), std::string("ATH")));
}
void logOn(Road&) {
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
}
// The screens' end of a visit: the disconnect, then the main loop's polls until the stack
// has stopped.
void disconnect(Road& road) {
    (void)vkDisconnect();
    EXPECT_TRUE(until(road, [] { return !comm_stack.started(); }));
}
void awaitTheLinkEnd(Road& road) {
    EXPECT_TRUE(until(road, [] { return (vkPoll() & 1) != 0; })) << "the link has ended";
}
} // namespace

// At the road's own speed on a free line, and paced at each speed the setup screen offers.
class RoadLineSpeeds : public RoadLine, public ::testing::WithParamInterface<long> {
  protected:
    void SetUp() override {
        RoadLine::SetUp();
        if (GetParam() == 0) return;
        pc_serial_set_paced(true);
        description()->speed = int32_t(GetParam());
    }
    void TearDown() override {
        pc_serial_set_paced(false);
        description()->speed = 115200;
        RoadLine::TearDown();
    }
};

TEST_P(RoadLineSpeeds, EveryEndOfAVisitLeavesTheModemOnHook) {
    struct Row {
        const char* why;
        void (*visit)(Road&); // up to where the visit ends; null for none
        void (*end)(Road&);
        bool hungUp; // an ATH went out while it ended: no call had ended by itself
        uint64_t atMostMs;
        // Run on the free line alone: a row whose end first waits out the link's own limits,
        // tens of seconds of polls that a paced line makes no different, and whose hang-up is
        // a disconnect's.
        bool freeLineOnly = false;
    } rows[] = {
        {"a disconnect", logOn, disconnect, true, 4000},
        {"a disconnect after the carrier dropped",
         [](Road& road) {
             road.options.faults.drop_line_after = 4; // with the fifth frame, the Clogin
             logOn(road);
             awaitTheLinkEnd(road);
         },
         disconnect, false, 1000},
        {"a disconnect after the link gave up with the carrier still there",
         [](Road& road) {
             road.options.faults.silent_after = 4; // the Clogin is never acknowledged
             logOn(road);
             awaitTheLinkEnd(road);
             EXPECT_TRUE(road.modem()->connected()) << "the call holds";
         },
         disconnect, true, 4000, true},
        {"a disconnect after a spoiled frame stopped the reading of the link",
         [](Road& road) {
             logOn(road);
             road.lastSession()->sendGamePacket({8, 0, 0, 0, 0, 0, 1, 2});
             EXPECT_TRUE(until(road, [] { return vkC && vkC->ready() < 0; }));
         },
         disconnect, true, 4000},
        {"Cancel while the number rings", nullptr,
         [](Road& road) {
             road.modem()->set_dial_results("*", {DialResult::Silent});
             pressCancel(CancelIn::TheRinging, 1);
             EXPECT_EQ(vkConnect(), -1);
         },
         false, 2000},
        {"Cancel while the terminal server's log-in goes on", nullptr,
         [](Road&) {
             pressCancel(CancelIn::TheCall, 1);
             EXPECT_EQ(vkConnect(), -1);
         },
         true, 6000},
        // The presses after the first fall in the hang-up's guard second and in its wait for
        // the escape's OK.
        {"Cancel pressed twice while the terminal server's log-in goes on", nullptr,
         [](Road&) {
             pressCancel(CancelIn::TheCall, 2);
             EXPECT_EQ(vkConnect(), -1);
         },
         true, 6000},
        {"Cancel pressed three times while the terminal server's log-in goes on", nullptr,
         [](Road&) {
             pressCancel(CancelIn::TheCall, 3);
             EXPECT_EQ(vkConnect(), -1);
         },
         true, 6000},
        {"Cancel pressed three times while the visit ends", logOn,
         [](Road& road) {
             pressCancel(CancelIn::Nothing, 3);
             disconnect(road);
         },
         true, 4000},
        {"Ctrl-C while the terminal server's log-in goes on", nullptr,
         [](Road&) {
             g_ctrlCWhenConnected = true;
             EXPECT_NE(vkConnect(), 0);
             EXPECT_EQ(vkClose(), 0); // the program ends: the abort flag lasts until then
             EXPECT_EQ(vkOpen(), 0);
         },
         true, 6000},
        {"Ctrl-C during a visit", logOn,
         [](Road&) {
             vkAbort(); // the break handler's, and the main loop ends
             EXPECT_EQ(vkClose(), 0);
             EXPECT_EQ(vkOpen(), 0);
         },
         true, 4000},
        {"Cancel while the link's log-on is answered", nullptr,
         [](Road&) {
             g_apiCancels = 1;
             EXPECT_EQ(vkConnect(), -1);
             EXPECT_EQ(vkErrorText, vkTextCancelled);
         },
         true, 4000},
        {"Cancel while the sign-on goes unanswered",
         [](Road& road) {
             road.options.faults.silent_after = 2; // the find is never answered
             ASSERT_EQ(vkConnect(), 0) << vkErrorText;
         },
         [](Road& road) {
             g_apiCancels = 1;
             EXPECT_EQ(vkLogin("alf", "secret", nullptr), -1);
             disconnect(road); // the drain gives up on what the silent far end never took
         },
         true, 16000, true},
        {"a refused log-on", nullptr,
         [](Road& road) {
             road.options.refuse_login = true;
             EXPECT_EQ(vkConnect(), -1);
         },
         true, 4000},
        {"an unavailable service", nullptr,
         [](Road& road) {
             road.options.available = 0;
             ASSERT_EQ(vkConnect(), 0) << vkErrorText;
             EXPECT_EQ(vkLogin("alf", "secret", nullptr), -1);
             EXPECT_EQ(vkErrorText, vkTextUnavailable);
             disconnect(road);
         },
         true, 4000},
        {"the service's disconnect in place of its hello", nullptr,
         [](Road& road) {
             road.server().setSlots(0);
             road.server().setRefusingLimit(0);
             EXPECT_EQ(vkConnect(), -1);
             EXPECT_STREQ(vkErrorText, vkTextUnavailable);
         },
         false, 1000},
        {"the client API closed with the visit open (the setup's save, the program's exit)", logOn,
         [](Road&) {
             EXPECT_EQ(vkClose(), 0);
             EXPECT_EQ(vkOpen(), 0);
         },
         true, 4000},
    };
    g_modem = road.modem();
    vkWaitIdle = cancelTheApiWait;
    // Paced, &D0 alone: &D1 differs from it only in what the port's close does to a modem the
    // client has hung up already.
    const std::vector<const char*> inits = GetParam() == 0
                                               ? std::vector<const char*>{"AT&D0", "AT&D1"}
                                               : std::vector<const char*>{"AT&D0"};
    for (const char* init : inits) {
        for (const Row& row : rows) {
            if (row.freeLineOnly && GetParam() != 0) continue;
            SCOPED_TRACE(std::string(init) + ": " + row.why);
            road.options = SessionOptions{};
            road.server().setSlots(ServiceServer::kMaxConnections);
            road.server().setRefusingLimit(ServiceServer::kRefusingLimit);
            description()->init = String(init);
            description()->idle = cancelInTheDial;
            road.modem()->set_dial_results("*", {DialResult::Connect});
            if (row.visit) row.visit(road);
            const long athBefore = athCount(road.modem());
            const size_t escapesBefore = road.modem()->escapes().size();
            const uint64_t started = pc_ticks_ms();
            row.end(road);
            const uint64_t took = pc_ticks_ms() - started;
            EXPECT_LT(took, row.atMostMs);
            EXPECT_FALSE(comm_stack.started());
            EXPECT_FALSE(road.modem()->off_hook()) << "on hook";
            EXPECT_FALSE(road.modem()->dtr()) << "the port closed with DTR dropped";
            EXPECT_EQ(athCount(road.modem()) > athBefore, row.hungUp);
            if (row.hungUp) expectHungUpAfterAQuietSecond(*road.modem(), escapesBefore);
            road.settle();
            pressCancel(CancelIn::Nothing, 0);
            g_ctrlCWhenConnected = false;
            g_apiCancels = 0;
            vkAbortFlag.store(0);
        }
    }
    road.options = SessionOptions{};
    road.server().setSlots(ServiceServer::kMaxConnections);
    road.server().setRefusingLimit(ServiceServer::kRefusingLimit);
    description()->idle = nullptr;
    vkWaitIdle = nullptr;
    g_modem = nullptr;
    ASSERT_EQ(vkConnect(), 0) << "the next connect works: " << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    ASSERT_EQ(vkDisconnect(), 0);
}

INSTANTIATE_TEST_SUITE_P(Line, RoadLineSpeeds, ::testing::Values(0L, 9600L, 19200L, 38400L, 57600L),
                         [](const ::testing::TestParamInfo<long>& info) {
                             return info.param ? "PacedAt" + std::to_string(info.param)
                                               : std::string("Free");
                         });

// The dial's give-up, the carriage return and the wait for the modem's answer to it, is one
// more wait before a hang-up: a Cancel or Ctrl-C in it ends it at once, as they end the drain
// before the hang-up at the end of a visit, and the call is hung up; a press that ends the
// dial's own wait ends that one too. A call that came up
// unheard (its CONNECT lost on the line) answers the key with nothing of the modem's own; a
// number that still rings is given up by the key, and the carrier says no call is up.
namespace {
enum class Key { None, Cancel, CtrlC };
struct GiveUpPress {
    Key key = Key::None;
    uint64_t atMs = 0;      // the press, on the test clock; 0 until the call is up or rings
    uint64_t afterMs = 0;   // how long after the modem went off hook
    uint64_t pressedAt = 0; // when it fell
};
GiveUpPress g_giveUp;
int32_t pressInTheGiveUp() {
    GiveUpPress& p = g_giveUp;
    if (vkAbortFlag.load()) return -1; // after Ctrl-C every wait fails, as the client's do
    if (p.key == Key::None || p.pressedAt || !g_modem) return 0;
    const uint64_t now = pc_ticks_ms();
    if (p.atMs == 0) {
        if (g_modem->off_hook()) p.atMs = now + p.afterMs;
        return 0;
    }
    if (now < p.atMs) return 0;
    p.pressedAt = now;
    if (p.key == Key::CtrlC) vkAbort();
    return -1;
}
} // namespace

TEST_F(RoadLine, ACancelOrCtrlCEndsTheDialsGiveUpWithTheModemOnHook) {
    struct Row {
        long speed; // 0: a free line
        DialResult dialled;
        Key key;
        uint64_t pressAfterMs; // from the modem going off hook
        bool hungUp;           // the escape and ATH went out
        uint64_t atMostMs;     // from the press (or the dial's 24 seconds) to the end
        const char* why;
    } rows[] = {
        {0, DialResult::Unheard, Key::None, 0, true, 2000 + 3000,
         "no key: the give-up waits its 2 seconds for an answer, then hangs up"},
        {0, DialResult::Unheard, Key::Cancel, 24500, true, 3000,
         "Cancel in the give-up: the call is hung up at once"},
        {0, DialResult::Unheard, Key::CtrlC, 24500, true, 3000,
         "Ctrl-C in the give-up: the call is hung up at once"},
        {300, DialResult::Unheard, Key::Cancel, 24500, true, 3000, "Cancel, at 300 bit/s"},
        {300, DialResult::Unheard, Key::CtrlC, 24500, true, 3000, "Ctrl-C, at 300 bit/s"},
        {300, DialResult::Silent, Key::CtrlC, 10000, false, 500,
         "Ctrl-C while the number rings: the key ends the ringing, and no call is up"},
        // In the dial's own wait: the press that ends it ends the give-up's look too.
        {0, DialResult::Unheard, Key::Cancel, 3000, true, 3000, "Cancel 3 s into the dial"},
        {0, DialResult::Unheard, Key::Cancel, 12000, true, 3000, "Cancel 12 s into the dial"},
        {0, DialResult::Unheard, Key::Cancel, 23000, true, 3000, "Cancel 23 s into the dial"},
        {0, DialResult::Unheard, Key::CtrlC, 12000, true, 3000, "Ctrl-C 12 s into the dial"},
        {300, DialResult::Unheard, Key::Cancel, 12000, true, 3000,
         "Cancel 12 s into the dial, at 300 bit/s"},
    };
    g_modem = road.modem();
    description()->idle = pressInTheGiveUp;
    for (const char* init : {"AT&D0", "AT&D2"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(init) + ", " + std::to_string(row.speed) +
                         " bit/s: " + row.why);
            pc_serial_set_paced(row.speed != 0);
            description()->speed = row.speed ? int32_t(row.speed) : 115200;
            description()->init = String(init);
            road.modem()->set_dial_results("*", {row.dialled});
            g_giveUp = GiveUpPress{row.key, 0, row.pressAfterMs};
            const size_t escapes = road.modem()->escapes().size();
            const long aths = athCount(road.modem());
            const uint64_t started = pc_ticks_ms();
            const int result = vkConnect();
            const uint64_t ended = pc_ticks_ms();
            EXPECT_EQ(result, row.key == Key::CtrlC ? 1 : -1) << vkErrorText;
            if (row.key == Key::None) {
                EXPECT_GE(ended - started, 24000u) << "the dial's own 24 seconds";
                EXPECT_LE(ended - started, 24000 + row.atMostMs);
            } else {
                ASSERT_NE(g_giveUp.pressedAt, 0u) << "the key fell in the dial";
                EXPECT_LE(ended - g_giveUp.pressedAt, row.atMostMs)
                    << "ended " << ended - g_giveUp.pressedAt << " ms after the key";
            }
            EXPECT_FALSE(comm_stack.started());
            EXPECT_FALSE(road.modem()->off_hook()) << "on hook";
            EXPECT_FALSE(road.modem()->dtr()) << "the port closed with DTR dropped";
            EXPECT_EQ(athCount(road.modem()) > aths, row.hungUp);
            if (row.hungUp) {
                expectHungUpAfterAQuietSecond(*road.modem(), escapes);
            } else {
                EXPECT_EQ(road.modem()->escapes().size(), escapes) << "no escape";
            }
            if (vkAbortFlag.load()) {
                // The program ends on Ctrl-C: the abort flag lasts until the API opens again.
                ASSERT_EQ(vkClose(), 0);
                ASSERT_EQ(vkOpen(), 0);
            }
            g_giveUp = GiveUpPress{};
        }
    }
    // The next Connect signs on.
    pc_serial_set_paced(false);
    description()->speed = 115200;
    description()->init = String("");
    description()->idle = nullptr;
    g_modem = nullptr;
    road.modem()->set_dial_results("*", {DialResult::Connect});
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    ASSERT_EQ(vkDisconnect(), 0);
}

// A number that rings on is given up when the dial's 24 seconds run out: the carriage return
// that ends the ringing is all it takes, and the modem is on hook with nothing more to wait for.
TEST_F(RoadLine, ANumberThatRingsOnIsGivenUpAfterItsTwentyFourSeconds) {
    for (const char* init : {"", "AT&D0", "AT&D1"}) {
        SCOPED_TRACE(init);
        description()->init = String(init);
        road.modem()->set_dial_results("*", {DialResult::Silent});
        const long athBefore = std::count(road.modem()->command_lines().begin(),
                                          road.modem()->command_lines().end(), std::string("ATH"));
        const uint64_t started = pc_ticks_ms();
        EXPECT_EQ(vkConnect(), -1);
        const uint64_t took = pc_ticks_ms() - started;
        EXPECT_STREQ(vkErrorText, "connection to vornakel failed");
        EXPECT_GE(took, 24000u);
        // The modem's "at" and the dial's answer take their turns of the line too.
        EXPECT_LT(took, 26000u) << "given up within the dial's own time, not " << took << " ms";
        EXPECT_FALSE(road.modem()->off_hook()) << "on hook";
        EXPECT_EQ(std::count(road.modem()->command_lines().begin(),
                             road.modem()->command_lines().end(), std::string("ATH")),
                  athBefore)
            << "no escape and hang-up after the carriage return";
    }
    description()->init = String("");
    road.modem()->set_dial_results("*", {DialResult::Connect});
}
