// The connection progress screen over the whole road: the real stack on the emulated modem and
// terminal server to the test service, in this process on the test clock.
#include "comms/CommStack.h"
#include "comms/pserial.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "platform/poll.h"
#include "platform/serial.h"
#include "screens/BadNickName.h"
#include "screens/DispError.h"
#include "screens/NickName.h"
#include "screens/PleaseWait.h"
#include "tests/screens/screen_fixture.h"
#include "tests/service/modem_checks.h"
#include "tools/road.h"
#include "ui/Field.h"
#include "ui/mouse.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>

// This file's own names, kept apart from those of the other files of its test program.
namespace pleasewait {

namespace {
using screentest::ScreenTest;

const char* const kPlayers = "ALF,SECRET\nBOB,PW\n";

class PleaseWaitTest : public ScreenTest {
  protected:
    PleaseWaitTest() { openApi = false; }
    void SetUp() override {
        ScreenTest::SetUp();
        vkAbortFlag.store(0);
        // The stack's idle routine is taken when the road binds it.
        dial_idle_routine = dialIdlePump;
        vkWaitIdle = dialIdlePump;
        road = std::make_unique<Road>(kPlayers);
        ASSERT_TRUE(road->ready()) << road->problem();
    }
    void TearDown() override {
        screen.reset();
        drain();
        road.reset();
        vkWaitIdle = nullptr;
        dial_idle_routine = nullptr;
        vkAbortFlag.store(0);
        pc_serial_set_paced(false);
        pc_wait_set_limit(0);
        ScreenTest::TearDown();
    }
    // Runs the screen until it has reported to its owner; the owner's last message.
    screentest::Got run(int mode, const char* nickname, const char* password) {
        param->nickname = nickname;
        param->password = password;
        screen = std::make_unique<PleaseWait>(owner->self(), mode);
        drain();
        return owner->got.empty() ? screentest::Got{0, "(nothing)"} : owner->got.back();
    }
    std::vector<std::string> requests() {
        RegistrySession* s = road->lastSession();
        return s ? s->requests() : std::vector<std::string>{};
    }
    std::unique_ptr<Road> road;
    std::unique_ptr<PleaseWait> screen;
};

TEST_F(PleaseWaitTest, ALogOnReachesTheServiceInCapitalsAndReportsSuccess) {
    lineLost = 1;
    screentest::Got last = run(0, "alf", "secret");
    EXPECT_EQ(last.kind, kind::Mpleasewait_ok) << last.body;
    EXPECT_EQ(owner->kinds().front(), kind::Mgrey);
    EXPECT_EQ(lineLost, 0) << "a connection clears it";
    EXPECT_STREQ(param->nickname.c_str(), "ALF");
    EXPECT_STREQ(param->password.c_str(), "SECRET");
    EXPECT_NE(param->loginTime, 0);
    EXPECT_EQ(param->loginTime, param->loginClock);
    std::vector<std::string> got = requests();
    EXPECT_NE(std::find(got.begin(), got.end(), "Parrive"), got.end());
    EXPECT_NE(vkState.connected, 0);
    EXPECT_EQ(dialCancelButton, screen->cancelButton());
    screen.reset();
    EXPECT_EQ(dialCancelButton, nullptr);
    drain();
    EXPECT_EQ(owner->kinds().back(), kind::Mrestore);
}

TEST_F(PleaseWaitTest, RefusalsOfTheLogOnGoToTheRefusedNicknameScreen) {
    struct Row {
        const char* nickname;
        const char* password;
        int16_t available;
        const char* reason; // "" for whatever the service said
    } rows[] = {
        {"ALF", "WRONG", 1, "[bad password]"},
        {"NOBODY", "PW", 1, ""},
        {"ALF", "SECRET", 0, "[Vornakel service temporarily unavailable]"},
    };
    for (const Row& r : rows) {
        road->options.available = r.available;
        screentest::Got last = run(0, r.nickname, r.password);
        EXPECT_EQ(last.kind, kind::Mbadnickname) << r.nickname << " " << last.body;
        if (*r.reason) {
            EXPECT_EQ(last.body, r.reason);
        } else {
            EXPECT_GT(last.body.size(), 2u) << "the service's own reason";
        }
        EXPECT_NE(vkState.connected, 0) << "the line stays up for another try";
        screen.reset();
        (void)vkDisconnect();
        owner->got.clear();
    }
}

TEST_F(PleaseWaitTest, AFailedOrAbandonedConnectionGoesBackToTheNicknameScreen) {
    road->options.refuse_login = true;
    screentest::Got last = run(0, "ALF", "SECRET");
    EXPECT_EQ(last.kind, kind::Mpleasewait_cancel);
    EXPECT_EQ(last.body, "[Connection to Vornakel Failed]");
    screen.reset();
    owner->got.clear();
    road->options.refuse_login = false;

    // An aborted wait is a cancellation, never a success followed by a log-on.
    lineLost = 1;
    vkAbortFlag.store(1);
    last = run(0, "ALF", "SECRET");
    vkAbortFlag.store(0);
    EXPECT_EQ(last.kind, kind::Mpleasewait_cancel);
    EXPECT_EQ(last.body, "[User Cancelled]");
    EXPECT_EQ(lineLost, 1) << "nothing was connected";
    EXPECT_EQ(std::count(requests().begin(), requests().end(), "Pfind"), 0);
}

TEST_F(PleaseWaitTest, APressOnCancelWhileDiallingEndsTheDial) {
    mouse_push(kMousePressed, Point(350, 289));
    screentest::Got last = run(0, "ALF", "SECRET");
    EXPECT_EQ(last.kind, kind::Mpleasewait_cancel) << last.body;
    EXPECT_EQ(vkState.connected, 0);
    EXPECT_TRUE(requests().empty()) << "no log-on reached the service";
}

TEST_F(PleaseWaitTest, LogOnOverALineThatIsNotUpEndsTheVisitWithTheReason) {
    lineLost = 1;
    screentest::Got last = run(1, "ALF", "SECRET");
    EXPECT_EQ(last.kind, kind::Mpleasewait_cancel) << "not the refused-nickname screen";
    EXPECT_GT(last.body.size(), 2u) << "the reason is shown";
    EXPECT_EQ(lineLost, 1) << "log-on mode never connects, so it leaves the flag";
    EXPECT_EQ(road->connections(), 0);
}

TEST_F(PleaseWaitTest, ALineThatDiesDuringTheLogOnEndsTheVisitInsteadOfAskingAgain) {
    // The service takes the log-on's find and then the line goes.
    road->options.faults.drop_line_after = 3;
    screentest::Got last = run(0, "ALF", "SECRET");
    EXPECT_EQ(last.kind, kind::Mpleasewait_cancel) << last.body;
    EXPECT_GT(last.body.size(), 2u) << "the reason is shown";
    EXPECT_EQ(vkState.connected, 0) << "the visit was ended";
}

// One press on Cancel, wherever the log-on waits, and whatever the link still holds that the far
// end has not acknowledged: the wait fails with the cancel's text, the goodbye and the drain
// wait no longer than the drain alone, the modem is hung up, and the next Connect dials and
// signs on.
namespace {
// The test clock's milliseconds at which the player presses Cancel, in order.
std::vector<uint64_t> g_presses;
int32_t pressAtItsTime() {
    if (!g_presses.empty() && pc_ticks_ms() >= g_presses.front()) {
        g_presses.erase(g_presses.begin());
        mouse_push(kMousePressed, Point(350, 289)); // and held: no release
    }
    return dialIdlePump();
}
// Presses on Cancel, each so many seconds from now; the last press's time.
uint64_t pressCancelAfter(std::initializer_list<int> seconds) {
    const uint64_t now = pc_ticks_ms();
    for (int s : seconds) g_presses.push_back(now + uint64_t(s) * 1000);
    return g_presses.back();
}
std::vector<int> from(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}
} // namespace

TEST_F(PleaseWaitTest, OnePressOnCancelEndsEveryWaitOfTheLogOn) {
    // The frames the service takes, in order: the link's log-on, the client's hello, the find of
    // the player's record, the sign-on. Its transmissions: the link's acknowledgement, then its
    // hello.
    struct Row {
        const char* wait;
        std::function<void(LinkFaults&)> fault;
        const char* tookLast; // the last request the service took, or "" for none
    } rows[] = {
        {"the link's log-on, never acknowledged",
         [](LinkFaults& f) { f.drop_frames_in = from(1, 60); }, ""},
        {"the link's log-on, acknowledged", [](LinkFaults& f) { f.ack_only_from = 1; }, ""},
        {"the service's hello", [](LinkFaults& f) { f.drop_frames = from(2, 60); }, ""},
        {"the find, never acknowledged", [](LinkFaults& f) { f.silent_after = 2; }, ""},
        {"the find, never acknowledged, nor the hello before it",
         [](LinkFaults& f) {
             f.silent_after = 2;
             f.drop_acks = {2};
         },
         ""},
        {"the find, acknowledged", [](LinkFaults& f) { f.ack_only_from = 3; }, ""},
        {"the sign-on, never acknowledged", [](LinkFaults& f) { f.silent_after = 3; }, "Pfind"},
        {"the sign-on, never acknowledged, nor the hello and the find before it",
         [](LinkFaults& f) {
             f.silent_after = 3;
             f.drop_acks = {2, 3};
         },
         "Pfind"},
        {"the sign-on, acknowledged", [](LinkFaults& f) { f.ack_only_from = 4; }, "Pfind"},
    };
    road.reset();
    dial_idle_routine = pressAtItsTime;
    vkWaitIdle = pressAtItsTime;
    road = std::make_unique<Road>(kPlayers);
    ASSERT_TRUE(road->ready()) << road->problem();
    for (const Row& r : rows) {
        for (int pressedAfter : {3, 9}) {
            SCOPED_TRACE(std::string(r.wait) + ", pressed " + std::to_string(pressedAfter) +
                         " s after Connect");
            road->options = SessionOptions{};
            r.fault(road->options.faults);
            owner->got.clear();
            const size_t dials = road->modem()->dialled().size();
            const uint64_t pressed = pressCancelAfter({pressedAfter});
            screentest::Got last = run(0, "ALF", "SECRET");
            const uint64_t tookMs = pc_ticks_ms() - pressed;
            EXPECT_TRUE(g_presses.empty()) << "the press came inside the wait";
            EXPECT_EQ(last.kind, kind::Mpleasewait_cancel) << last.body;
            EXPECT_EQ(last.body, "[operation cancelled]");
            // The drain's 11 seconds at most (counted in whole seconds), then the hang-up's
            // quiet second and the escape and ATH with their answers: not the link's 28
            // seconds of probes, nor a wait's own limit.
            EXPECT_LE(tookMs, 17000u) << "the visit ended " << tookMs << " ms after the press";
            const std::vector<std::string> took = requests();
            EXPECT_EQ(took.empty() ? std::string() : took.back(), r.tookLast) << "where it waited";
            EXPECT_EQ(vkState.connected, 0);
            EXPECT_FALSE(road->modem()->off_hook()) << "on hook";
            EXPECT_FALSE(road->modem()->dtr()) << "the port closed";
            EXPECT_EQ(road->modem()->command_lines().back(), "ATH") << "hung up by the client";
            screen.reset();
            drain();

            road->options = SessionOptions{};
            owner->got.clear();
            EXPECT_EQ(run(0, "ALF", "SECRET").kind, kind::Mpleasewait_ok) << "the next Connect";
            EXPECT_EQ(road->modem()->dialled().size(), dials + 2) << "dialled again";
            const std::vector<std::string> next = requests();
            EXPECT_NE(std::find(next.begin(), next.end(), "Parrive"), next.end()) << "signed on";
            screen.reset();
            (void)vkDisconnect();
            drain();
        }
    }
}

// Cancel while the log-on goes out on a paced line, once, or twice 0.7 s apart: "operation
// cancelled" comes within the time Help gives for that speed, counted on the test clock from the
// last press. One press lets what the client has begun to send and its goodbye go out first,
// which at 300 bit/s is seconds of the line; a second press drops what the port still holds and
// hangs up at once. A press as the call comes up gives up the dial, and the call is hung up
// first. Either way the client hangs the modem up itself, and the next Connect dials and signs
// on.
namespace {
// The presses of a row: the first so many milliseconds after its mark, the rest after the
// first. The marks: the modem's call comes up (its CONNECT on its way, the dial not yet over);
// the log-on begins (the line is up and the find of the player's record goes out); the service
// has taken that find (its answer and then the sign-on cross the line); the modem has so many
// bytes of the command line being typed (the initialisation string, the first).
enum class Mark { CallUp, LogOn, FindTaken, Typed };
// What the first press is: Cancel, Ctrl-C, or no key at all (only the line's cut). The later
// presses are all on Cancel.
enum class Key { Cancel, CtrlC, None };
struct PressPlan {
    Road* road = nullptr;
    int connection = 0; // the service's count of connections before this Connect
    Mark mark = Mark::LogOn;
    std::vector<uint64_t> after;
    uint64_t markAt = 0;
    uint64_t lastAt = 0;
    size_t typed = 0; // for Mark::Typed
    Key key = Key::Cancel;
    // The far end goes, and the call with it, so many milliseconds after the first press; -1
    // for never.
    int64_t cutAfter = -1;
    uint64_t firstAt = 0;
    int heldAtCut = -1; // what the port still had to send at the cut
};
PressPlan g_plan;
bool marked(const PressPlan& p) {
    if (p.mark == Mark::CallUp) return p.road && p.road->modem()->connected();
    if (p.mark == Mark::Typed) return p.road && p.road->modem()->typing().size() >= p.typed;
    if (p.mark == Mark::LogOn) return vkState.connected != 0;
    RegistrySession* session = p.road ? p.road->session(p.connection) : nullptr;
    if (!session) return false;
    const std::vector<std::string>& took = session->requests();
    return std::find(took.begin(), took.end(), "Pfind") != took.end();
}
int32_t pressAsPlanned() {
    PressPlan& p = g_plan;
    if (!p.after.empty()) {
        const uint64_t now = pc_ticks_ms();
        if (p.markAt == 0 && marked(p)) p.markAt = now;
        const uint64_t from = p.lastAt ? p.lastAt : p.markAt;
        if (p.markAt != 0 && now >= from + p.after.front()) {
            p.after.erase(p.after.begin());
            const bool first = p.lastAt == 0;
            p.lastAt = now;
            if (first) p.firstAt = now;
            if (first && p.key == Key::CtrlC)
                vkAbort();
            else if (!first || p.key == Key::Cancel)
                mouse_push(kMousePressed, Point(350, 289));
        }
    }
    if (p.cutAfter >= 0 && p.firstAt != 0 && p.heldAtCut < 0 &&
        pc_ticks_ms() >= p.firstAt + uint64_t(p.cutAfter)) {
        p.heldAtCut = ser_txbusy(0);
        p.road->modem()->server().drop();
    }
    return dialIdlePump();
}

// A road of its own whose waits press as planned, on lines paced at the speed each row sets
// with pacePolls: the stack's description.
DialupStackDesc* pacedRoadPressingAsPlanned(std::unique_ptr<Road>& road) {
    dial_idle_routine = pressAsPlanned;
    vkWaitIdle = pressAsPlanned;
    road.reset();
    road = std::make_unique<Road>(kPlayers);
    // A turn of a wait that found nothing lets a tenth of a millisecond of real time pass, not
    // the layer's step of twenty: the clock moves with the polls, a fraction of a millisecond
    // each, and the machine has nothing to wait for but the sockets.
    pc_wait_set_limit(100'000);
    pc_serial_set_paced(true);
    return static_cast<DialupStackDesc*>(comm_stack_desc);
}
// The line's speed, and the polls' step to go with it: the dialler reads a byte in about a
// dozen of the layer's polls, each moving the clock a sixteenth of a byte's time (at most a
// millisecond, at least a quarter of one), so that it reads about as fast as the line brings.
void pacePolls(Road& road, DialupStackDesc* description, long speed) {
    description->speed = int32_t(speed);
    road.setPollStepUs(std::clamp<uint64_t>(uint64_t(10'000'000 / speed / 16), 250, 1000));
}
} // namespace

TEST_F(PleaseWaitTest, CancelWhileTheLogOnGoesOutOnAPacedLine) {
    struct Row {
        long speed;
        Mark mark;
        std::vector<uint64_t> presses; // as PressPlan::after
        uint64_t atMostMs;             // from the last press to the message, as Help says
        const char* why;
    } rows[] = {
        {300, Mark::LogOn, {0}, 10000, "one press as the find goes out, its answer behind it"},
        {300, Mark::FindTaken, {3500}, 10000, "one press as the sign-on begins to go out"},
        {300, Mark::LogOn, {0, 700}, 3000, "a second press: what the port holds is dropped"},
        {300, Mark::FindTaken, {3500, 700}, 3000, "a second press while the sign-on goes out"},
        // The rest of CONNECT comes in first, a third of a second at this speed.
        {300, Mark::CallUp, {0}, 3500, "a press as the call comes up"},
        {1200, Mark::LogOn, {0}, 4000, "one press as the find goes out"},
        {1200, Mark::LogOn, {0, 700}, 3000, "a second press"},
        {1200, Mark::CallUp, {0}, 3000, "a press as the call comes up"},
        {19200, Mark::LogOn, {0}, 3000, "one press as the find goes out"},
        {19200, Mark::LogOn, {0, 700}, 3000, "a second press, while the client hangs up"},
        {19200, Mark::CallUp, {0}, 3000, "a press as the call comes up"},
    };
    DialupStackDesc* const description = pacedRoadPressingAsPlanned(road);
    ASSERT_TRUE(road->ready()) << road->problem();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.speed) + " bit/s: " + r.why);
        pc_serial_set_paced(true);
        pacePolls(*road, description, r.speed);
        const uint64_t connections = road->server().accepted();
        g_plan = PressPlan{road.get(), road->connections(), r.mark, r.presses};
        owner->got.clear();
        const size_t escapes = road->modem()->escapes().size();
        screentest::Got last = run(0, "ALF", "SECRET");
        const uint64_t tookMs = pc_ticks_ms() - g_plan.lastAt;
        EXPECT_TRUE(g_plan.after.empty()) << "every press came while the log-on waited";
        const bool dialling = r.mark == Mark::CallUp;
        EXPECT_EQ(road->server().accepted(), connections + (dialling ? 0 : 1));
        EXPECT_EQ(last.kind, kind::Mpleasewait_cancel) << last.body;
        EXPECT_EQ(last.body,
                  dialling ? "[connection to vornakel failed]" : "[operation cancelled]");
        EXPECT_LE(tookMs, r.atMostMs) << "the message came " << tookMs << " ms after the press";
        EXPECT_EQ(vkState.connected, 0);
        EXPECT_FALSE(road->modem()->off_hook()) << "on hook";
        EXPECT_FALSE(road->modem()->dtr()) << "the port closed";
        expectHungUpAfterAQuietSecond(*road->modem(), escapes);
        screen.reset();
        drain();

        // The next Connect, on a free line: what counts is the modem's state.
        g_plan = PressPlan{};
        pc_serial_set_paced(false);
        description->speed = 115200;
        road->setPollStep(1);
        owner->got.clear();
        EXPECT_EQ(run(0, "ALF", "SECRET").kind, kind::Mpleasewait_ok) << "the next Connect";
        const std::vector<std::string> next = requests();
        EXPECT_NE(std::find(next.begin(), next.end(), "Parrive"), next.end()) << "signed on";
        screen.reset();
        (void)vkDisconnect();
        drain();
    }
}

// The line cut as Cancel is pressed while the sign-on goes out on a slow line: from the
// carrier's going nothing more reaches the modem (not the rest of the frame, not the goodbye,
// not the escape), what the port held is dropped, and "operation cancelled" comes within the
// 3 seconds Help gives, counted on the test clock from the last press, pressed once or again
// while the visit ends. Ctrl-C on the cut line, and the client API closed with the visit open
// as the line goes in its drain, end as soon and send nothing more either.
TEST_F(PleaseWaitTest, ACancelOnALineCutAtThePressSendsNothingMoreAndEndsWithinHelpsTime) {
    struct Row {
        long speed;
        Key key;
        std::vector<uint64_t> presses; // as PressPlan::after, from the find taken
        int64_t cutAfter;              // as PressPlan::cutAfter
        bool held; // the port still has bytes to send at the cut (not yet dropped, nor sent)
        const char* why;
    } rows[] = {
        {300, Key::Cancel, {3500}, 0, true, "one press, the line cut with it"},
        {300, Key::Cancel, {3500}, 100, true, "one press, the carrier going as the drain runs"},
        {300, Key::Cancel, {3500, 300}, 100, true, "a second press 0.3 s after the first"},
        {300, Key::Cancel, {3500, 1000}, 100, true, "a second press 1 s after the first"},
        {300, Key::Cancel, {3500, 2000}, 100, true, "a second press 2 s after the first"},
        // The carrier goes in the quiet second before the escape that the second press brought.
        {300, Key::Cancel, {3500, 300}, 800, false, "a second press, the carrier going after it"},
        {300, Key::CtrlC, {3500}, 0, true, "Ctrl-C, the line cut with it"},
        // Ctrl-C gives the drain up and drops what the port held: the line goes in the quiet
        // second before the escape.
        {300, Key::CtrlC, {3500}, 500, false, "Ctrl-C, the carrier going before the escape"},
        {1200, Key::Cancel, {900}, 0, true, "one press, the line cut with it"},
        {1200, Key::Cancel, {900}, 100, true, "one press, the carrier going as the drain runs"},
        {1200, Key::Cancel, {900, 300}, 100, true, "a second press 0.3 s after the first"},
        {1200, Key::Cancel, {900, 1000}, 100, true, "a second press 1 s after the first"},
        {1200, Key::Cancel, {900, 300}, 800, false, "a second press, the carrier going after it"},
        {1200, Key::CtrlC, {900}, 0, true, "Ctrl-C, the line cut with it"},
        {1200, Key::CtrlC, {900}, 500, false, "Ctrl-C, the carrier going before the escape"},
        // Signed on: the line goes as the drain of the close's goodbye runs.
        {300, Key::None, {0}, 300, true, "the client API closed with the visit open"},
        {1200, Key::None, {0}, 100, true, "the client API closed with the visit open"},
    };
    constexpr uint64_t kHelpsMs = 3000; // "within about 3 seconds"
    DialupStackDesc* const description = pacedRoadPressingAsPlanned(road);
    ASSERT_TRUE(road->ready()) << road->problem();
    Modem& modem = *road->modem();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.speed) + " bit/s: " + r.why);
        pc_serial_set_paced(true);
        pacePolls(*road, description, r.speed);
        owner->got.clear();
        const size_t afterDrop = modem.sent_after_drop();
        const size_t withoutDtr = modem.sent_without_dtr();
        const bool closing = r.key == Key::None;
        if (closing) {
            g_plan = PressPlan{};
            ASSERT_EQ(run(0, "ALF", "SECRET").kind, kind::Mpleasewait_ok) << "signed on";
            screen.reset();
            drain();
        }
        g_plan = PressPlan{road.get(), road->connections(), closing ? Mark::LogOn : Mark::FindTaken,
                           r.presses};
        g_plan.key = r.key;
        g_plan.cutAfter = r.cutAfter;
        if (closing) {
            EXPECT_EQ(vkClose(), 0);
        } else {
            screentest::Got last = run(0, "ALF", "SECRET");
            if (r.key == Key::Cancel) {
                EXPECT_EQ(last.kind, kind::Mpleasewait_cancel) << last.body;
                EXPECT_EQ(last.body, "[operation cancelled]");
            }
            screen.reset();
            drain();
            // The program ends on Ctrl-C, closing the client API.
            if (r.key == Key::CtrlC) {
                EXPECT_EQ(vkClose(), 0);
            }
        }
        // A later press that finds the visit over already has nothing to wait for.
        const uint64_t tookMs = pc_ticks_ms() - g_plan.lastAt;
        ASSERT_NE(g_plan.firstAt, 0u) << "the first press came while the client waited";
        EXPECT_EQ(g_plan.heldAtCut > 0, r.held) << g_plan.heldAtCut << " bytes at the cut";
        EXPECT_LE(tookMs, kHelpsMs) << "ended " << tookMs << " ms after the last press";
        EXPECT_FALSE(comm_stack.started());
        EXPECT_FALSE(modem.off_hook()) << "on hook";
        EXPECT_FALSE(modem.dtr()) << "the port closed";
        g_plan = PressPlan{};
        road->settle(500); // time for what the chip still held to cross the line
        // What the chip had on its way before the client next looked at the carrier is all the
        // dead line gets: the byte it was sending, and 30 ms of the line at most.
        const size_t onItsWay = 1 + size_t(r.speed / 10 * 30 / 1000);
        EXPECT_LE(modem.sent_after_drop() - afterDrop, onItsWay) << "sent after the carrier went";
        EXPECT_EQ(modem.sent_without_dtr(), withoutDtr) << "bytes sent after the port closed";
        if (closing || r.key == Key::CtrlC) {
            vkAbortFlag.store(0);
            EXPECT_EQ(vkOpen(), 0);
        }

        // The next Connect, on a free line.
        pc_serial_set_paced(false);
        description->speed = 115200;
        road->setPollStep(1);
        owner->got.clear();
        EXPECT_EQ(run(0, "ALF", "SECRET").kind, kind::Mpleasewait_ok) << "the next Connect";
        screen.reset();
        (void)vkDisconnect();
        drain();
    }
}

// Cancel as the modem's initialisation string goes out on a slow line: the dial ends at once,
// and what the port still holds of the string is dropped with it, so that nothing reaches the
// modem once DTR has dropped to begin its next command line. The next Connect on the same line
// sends its initialisation once and signs on as soon as one after a visit that ended well.
TEST_F(PleaseWaitTest, CancelAsTheInitGoesOutLeavesTheModemNothingOfIt) {
    struct Row {
        long speed;
        size_t typed; // bytes of the string the modem has at the press
    } rows[] = {{300, 2}, {300, 4}, {300, 6}, {1200, 3}, {1200, 5}};
    DialupStackDesc* const description = pacedRoadPressingAsPlanned(road);
    ASSERT_TRUE(road->ready()) << road->problem();
    // A modem left at its factory settings hangs up on DTR's drop and forgets the line it was
    // being typed: what reaches it after the drop begins a line of its own.
    description->init = String("AT&F&D2");
    Modem& modem = *road->modem();
    // The time from Connect to the sign-on at each speed, after a visit that ended well.
    std::map<long, uint64_t> signOnMs;
    auto signOn = [&]() {
        owner->got.clear();
        const uint64_t started = pc_ticks_ms();
        EXPECT_EQ(run(0, "ALF", "SECRET").kind, kind::Mpleasewait_ok) << "signed on";
        const uint64_t took = pc_ticks_ms() - started;
        screen.reset();
        (void)vkDisconnect();
        drain();
        return took;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.speed) + " bit/s, pressed with " + std::to_string(r.typed) +
                     " bytes of the string at the modem");
        pacePolls(*road, description, r.speed);
        g_plan = PressPlan{};
        if (!signOnMs.count(r.speed)) signOnMs[r.speed] = signOn();

        g_plan = PressPlan{road.get(), road->connections(), Mark::Typed, {0}};
        g_plan.typed = r.typed;
        const size_t late = modem.sent_without_dtr();
        owner->got.clear();
        screentest::Got last = run(0, "ALF", "SECRET");
        ASSERT_TRUE(g_plan.after.empty()) << "the press came";
        const uint64_t tookMs = pc_ticks_ms() - g_plan.lastAt;
        EXPECT_EQ(last.kind, kind::Mpleasewait_cancel) << last.body;
        EXPECT_EQ(last.body, "[connection to vornakel failed]");
        EXPECT_LE(tookMs, 1000u) << "the message came " << tookMs << " ms after the press";
        EXPECT_FALSE(modem.off_hook()) << "on hook";
        EXPECT_FALSE(modem.dtr()) << "the port closed";
        screen.reset();
        drain();
        road->settle(500); // time for what the chip still held to cross the line
        EXPECT_EQ(modem.sent_without_dtr(), late) << "nothing reached the modem after DTR dropped";

        g_plan = PressPlan{};
        const size_t lines = modem.command_lines().size();
        const uint64_t took = signOn();
        ASSERT_GT(modem.command_lines().size(), lines + 1);
        EXPECT_EQ(modem.command_lines()[lines + 1], "at") << "the initialisation went once";
        EXPECT_LE(took, signOnMs[r.speed] + 1000)
            << "signed on in " << took << " ms, against " << signOnMs[r.speed];
    }
    description->init = String("");
}

// The log-on help page's heading over the entry that quotes text in bold, or why there is none:
// the page says where the player meets each text.
std::string helpHeadingOf(const std::string& text) {
    std::string page = screentest::slurp(std::string(VK_SOURCE_DIR) + "/assets/help/logon.htm");
    std::replace(page.begin(), page.end(), '\n', ' ');
    const size_t at = page.find("<b>" + text + "</b>");
    if (at == std::string::npos) return "(no entry)";
    const size_t heading = page.rfind("<h2>", at);
    if (heading == std::string::npos) return "(no heading)";
    const size_t end = page.find("</h2>", heading);
    std::string words = page.substr(heading + 4, end - heading - 4);
    // A heading that is also an anchor keeps only its words.
    if (words.rfind("<a", 0) == 0) words = words.substr(words.find('>') + 1);
    const size_t close = words.find("</a>");
    return close == std::string::npos ? words : words.substr(0, close);
}

// The text of an Mdisperror's body, "[TEXT,OWNER,KIND]".
std::string dialogText(const std::string& body) {
    const size_t kind = body.rfind(',');
    const size_t owner = kind == std::string::npos ? kind : body.rfind(',', kind - 1);
    return owner == std::string::npos ? body : body.substr(1, owner - 1);
}

// A dial whose call comes up with its CONNECT lost, and Cancel pressed so many seconds after
// Connect.
std::function<void(Road&)> cancelUnheardAfter(int seconds) {
    return [seconds](Road& r) {
        r.modem()->set_dial_results("*", {DialResult::Unheard});
        (void)pressCancelAfter({seconds});
    };
}

const char* const kFirstScreen = "On the first screen, after Connect";
const char* const kRefusedScreen = "On the Nickname refused screen";

// Each way a log-on fails, as the player meets it: the text the screen shows him, on the
// screen the help page names, within the time the page gives.
TEST_F(PleaseWaitTest, EachFailureShowsTheTextHelpQuotesWhereAndWhenHelpSaysIt) {
    struct Row {
        const char* what;
        std::function<void(Road&)> setUp;
        const char* nickname;
        const char* heading;
        const char* shown;
        // Of the test clock, from the press on Connect, or from the last press on Cancel
        // where the row presses it.
        int atLeastSeconds, atMostSeconds;
    } rows[] = {
        {"an engaged number", [](Road& r) { r.modem()->set_dial_results("*", {DialResult::Busy}); },
         "ALF", kFirstScreen, "Sorry, Vornakel is busy - please try later", 0, 2},
        {"no dial tone",
         [](Road& r) { r.modem()->set_dial_results("*", {DialResult::NoDialTone}); }, "ALF",
         kFirstScreen, "No dial-tone, check modem telephone line", 0, 2},
        {"a call answered by no modem",
         [](Road& r) { r.modem()->set_dial_results("*", {DialResult::NoCarrier}); }, "ALF",
         kFirstScreen, "Modem failed to detect carrier", 0, 10},
        {"a number that rings unanswered",
         [](Road& r) { r.modem()->set_dial_results("*", {DialResult::Silent}); }, "ALF",
         kFirstScreen, "connection to vornakel failed", 20, 30},
        {"Cancel pressed while the number rings",
         [](Road& r) {
             r.modem()->set_dial_results("*", {DialResult::Silent});
             mouse_push(kMousePressed, Point(350, 289));
         },
         "ALF", kFirstScreen, "connection to vornakel failed", 0, 2},
        // A call that came up with its CONNECT lost: the press that ends the dial's wait also
        // ends the look for the modem's answer to the key that gives the dial up.
        {"Cancel pressed 3 s into the dial of a call whose CONNECT was lost", cancelUnheardAfter(3),
         "ALF", kFirstScreen, "connection to vornakel failed", 0, 3},
        {"Cancel pressed 12 s into the dial of a call whose CONNECT was lost",
         cancelUnheardAfter(12), "ALF", kFirstScreen, "connection to vornakel failed", 0, 3},
        {"Cancel pressed 23 s into the dial of a call whose CONNECT was lost",
         cancelUnheardAfter(23), "ALF", kFirstScreen, "connection to vornakel failed", 0, 3},
        {"a link the service turns down", [](Road& r) { r.options.refuse_login = true; }, "ALF",
         kFirstScreen, "Connection to Vornakel Failed", 0, 5},
        {"a service that never answers the link's log-on",
         [](Road& r) { r.options.faults.delay_ms = 600'000; }, "ALF", kFirstScreen,
         "Connection to Vornakel Failed", 28, 35},
        {"Cancel pressed once while the sign-on goes unanswered",
         [](Road& r) {
             r.options.faults.silent_after = 3;
             (void)pressCancelAfter({3});
         },
         "ALF", kFirstScreen, "operation cancelled", 12, 17},
        {"Cancel pressed once while the sign-on goes unacknowledged behind a full window",
         [](Road& r) {
             r.options.faults.silent_after = 3;
             r.options.faults.drop_acks = {2, 3};
             (void)pressCancelAfter({3});
         },
         "ALF", kFirstScreen, "operation cancelled", 12, 17},
        {"Cancel pressed once while the service holds the sign-on unanswered",
         [](Road& r) {
             r.options.faults.ack_only_from = 4;
             (void)pressCancelAfter({3});
         },
         "ALF", kFirstScreen, "operation cancelled", 2, 5},
        {"Cancel pressed twice while the sign-on goes unanswered",
         [](Road& r) {
             r.options.faults.silent_after = 3;
             (void)pressCancelAfter({3, 5});
         },
         "ALF", kFirstScreen, "operation cancelled", 2, 5},
        {"Cancel pressed twice while the sign-on goes unacknowledged behind a full window",
         [](Road& r) {
             r.options.faults.silent_after = 3;
             r.options.faults.drop_acks = {2, 3};
             (void)pressCancelAfter({3, 5});
         },
         "ALF", kFirstScreen, "operation cancelled", 2, 5},
        {"a service that takes the sign-on and never answers it",
         [](Road& r) { r.options.faults.ack_only_from = 4; }, "ALF", kFirstScreen,
         "operation timed out", 55, 65},
        {"a service gone silent after the link's log-on",
         [](Road& r) { r.options.faults.silent_after = 2; }, "ALF", kFirstScreen, "Connection Lost",
         20, 40},
        {"a wrong password", [](Road&) {}, "BOB", kRefusedScreen,
         "bad password. If a new player, please register.", 0, 5},
        {"an unknown nickname", [](Road&) {}, "NOBODY", kRefusedScreen,
         "Nickname not registered. If a new player, please register.", 0, 5},
        {"a player signed on elsewhere",
         [](Road& r) { (void)r.registry.addPlayer("CAROL", "WRONG", true); }, "CAROL",
         kRefusedScreen, "already signed on elsewhere. If a new player, please register.", 0, 5},
        {"a service that takes no more players", [](Road& r) { r.options.available = 0; }, "ALF",
         kRefusedScreen,
         "Vornakel service temporarily unavailable. If a new player, please register.", 0, 5},
    };
    dial_idle_routine = pressAtItsTime;
    vkWaitIdle = pressAtItsTime;
    for (const Row& r : rows) {
        // A road of its own: no row runs on the line or the players the one before it left.
        road.reset();
        road = std::make_unique<Road>(kPlayers);
        ASSERT_TRUE(road->ready()) << road->problem();
        const uint64_t connect = pc_ticks_ms();
        g_presses.clear();
        r.setUp(*road);
        const uint64_t from = g_presses.empty() ? connect : g_presses.back();
        owner->got.clear();
        // ALF's own password, so that a row's log-on goes as far as its sign-on.
        screentest::Got last =
            run(0, r.nickname, std::strcmp(r.nickname, "ALF") == 0 ? "SECRET" : "WRONG");
        EXPECT_TRUE(g_presses.empty()) << r.what << ": every press came while it waited";
        const uint64_t seconds = (pc_ticks_ms() - from) / 1000;
        std::string shown = last.body.size() > 2 ? last.body.substr(1, last.body.size() - 2) : "";
        if (last.kind == kind::Mbadnickname) {
            // The refused-nickname screen shows its reason in the error dialog.
            screen.reset();
            owner->got.clear();
            auto refused = std::make_unique<BadNickName>(owner->self(), String(shown.c_str()));
            drain();
            const auto dialog =
                std::find_if(owner->got.begin(), owner->got.end(),
                             [](const screentest::Got& g) { return g.kind == kind::Mdisperror; });
            shown = dialog == owner->got.end() ? "(no error dialog)" : dialogText(dialog->body);
            refused.reset();
            drain();
        }
        EXPECT_EQ(shown, r.shown) << r.what;
        EXPECT_EQ(last.kind == kind::Mbadnickname, r.heading == kRefusedScreen) << r.what;
        EXPECT_EQ(helpHeadingOf(r.shown), r.heading) << r.what;
        EXPECT_GE(seconds, uint64_t(r.atLeastSeconds)) << r.what << ": " << seconds << " s";
        EXPECT_LE(seconds, uint64_t(r.atMostSeconds)) << r.what << ": " << seconds << " s";
        screen.reset();
        if (vkState.connected) (void)vkDisconnect();
        drain();
    }

    // Connect with the nickname box empty: the first screen's own refusal, at once, with
    // nothing dialled.
    road.reset();
    road = std::make_unique<Road>(kPlayers);
    ASSERT_TRUE(road->ready()) << road->problem();
    param->nickname = "";
    owner->got.clear();
    const uint64_t pressed = pc_ticks_ms();
    auto first = std::make_unique<NickName>(owner->self(), String(""));
    drain();
    (void)first->nameField()->SetText("");
    click(first.get(), Point(353, 368));
    drain();
    const auto dialog =
        std::find_if(owner->got.begin(), owner->got.end(),
                     [](const screentest::Got& g) { return g.kind == kind::Mdisperror; });
    ASSERT_NE(dialog, owner->got.end());
    EXPECT_EQ(dialogText(dialog->body), "You must enter a nickname");
    EXPECT_EQ(helpHeadingOf("You must enter a nickname"), kFirstScreen);
    EXPECT_EQ(owner->count(kind::Mnickname_connect), 0);
    EXPECT_TRUE(road->modem()->dialled().empty()) << "nothing dialled";
    EXPECT_LT(pc_ticks_ms() - pressed, 1000u) << "at once";
    first.reset();
    drain();
}

TEST_F(PleaseWaitTest, AnErrorBeforeAnyGameWasAskedForIsShownAsItCame) {
    param->nickname = "ALF";
    screen = std::make_unique<PleaseWait>(owner->self(), 1);
    Merror error{String("no such game")};
    screen->service(&error);
    ASSERT_NE(screen->errorScreen(), nullptr);
    EXPECT_STREQ(screen->errorScreen()->text().c_str(), "no such game");
    EXPECT_EQ(gamesRefused, 0);
    // Its Continue closes it here; nothing climbs to the owner for it.
    Mdisperror_continue done;
    screen->service(&done);
    EXPECT_EQ(screen->errorScreen(), nullptr);
    screen.reset();
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 0);
}

TEST_F(PleaseWaitTest, AnErrorDialogStillUpGoesFirstAndTheScreenBeneathComesBackWhole) {
    // Where the error dialog lies over the progress screen, without the mouse pointer.
    auto overlap = [] {
        const int cursor = displaySet->display->SetCursor(kCursorHidden);
        std::vector<int> out;
        for (int y = 180; y < 300; y += 2)
            for (int x = 190; x < 450; x += 2) out.push_back(pixel(x, y));
        (void)displaySet->display->SetCursor(cursor);
        return out;
    };
    const std::vector<int> beneath = overlap();
    ASSERT_EQ(run(0, "ALF", "SECRET").kind, kind::Mpleasewait_ok);
    Merror error{String("no such game")};
    screen->service(&error);
    drain();
    ASSERT_NE(screen->errorScreen(), nullptr);
    ASSERT_NE(overlap(), beneath) << "both dialogs stand there";
    screen.reset();
    // Gone in the other order, the error dialog would put back the progress screen it covered.
    EXPECT_EQ(overlap(), beneath);
}

} // namespace

} // namespace pleasewait
