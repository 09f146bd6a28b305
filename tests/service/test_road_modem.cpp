// Cancel at every step of the dial and of the terminal server's log-in, on lines paced at slow
// and usual speeds, with a modem that hangs up on DTR's drop (&D2), only goes back to command
// mode on it (&D1), or ignores it (&D0): however the player presses, the client's own hang-up
// leaves the modem on hook, and the next Connect dials and signs on. All on the test clock.
#include "comms/CommStack.h"
#include "modem_checks.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "platform/serial.h"
#include "platform/termserver.h"
#include "service/api.h"
#include "tools/road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace {
const char* const kPlayers = "ALF,SECRET\n";

DialupStackDesc* description() {
    return static_cast<DialupStackDesc*>(comm_stack_desc);
}

// Where the first press falls: in the wait for the modem's answer to its initialisation, to
// "at", while the number rings, while "CONNECT" crosses the line, while the terminal server's
// prompt does, and in the wait for the answer to the link's log-on.
enum class Step { Init, At, Ringing, ConnectOnItsWay, Prompt, LinkLogOn };
const char* const kStepNames[] = {"the init's OK",      "at's OK",    "the ringing",
                                  "CONNECT on its way", "the prompt", "the link's log-on"};
bool callIsUp(Step step) {
    return step >= Step::ConnectOnItsWay;
}

// The player's presses on Cancel, a quarter of a second apart from the first, as a hand
// clicks: one answer of the idle routine each, in whichever wait is turning it.
constexpr uint64_t kPressGapMs = 250;
struct Presses {
    Modem* modem = nullptr;
    Step step = Step::Init;
    int left = 0;
    bool begun = false;
    uint64_t next_ms = 0;
    bool apiWait = false; // a turn of the API's own wait came since the row began
    uint64_t first_ms = 0;
};
Presses g_presses;

bool reached(const Presses& p) {
    Modem& m = *p.modem;
    switch (p.step) {
    case Step::Init:
        return !m.command_lines().empty() &&
               m.command_lines().back() == description()->init.c_str();
    case Step::At:
        return !m.command_lines().empty() && m.command_lines().back() == "at";
    case Step::Ringing:
        return m.off_hook() && !m.connected();
    case Step::ConnectOnItsWay:
        return m.connected();
    case Step::Prompt:
        // The whole prompt has reached the chip: the dialler waits on its last bytes.
        return m.connected() && m.answer_waiting() == 0 && !m.server().has_output() &&
               !m.server().relaying();
    case Step::LinkLogOn:
        return p.apiWait && m.connected() && m.server().relaying();
    }
    return false;
}

int32_t press() {
    Presses& p = g_presses;
    if (p.left == 0 || !p.modem) return 0;
    const uint64_t now = pc_ticks_ms();
    if (!p.begun) {
        if (!reached(p)) return 0;
        p.begun = true;
        p.first_ms = now;
    } else if (now < p.next_ms) {
        return 0;
    }
    --p.left;
    p.next_ms = now + kPressGapMs;
    return -1;
}
int32_t apiIdle() {
    g_presses.apiWait = true;
    return press();
}

long count(const std::vector<std::string>& lines, const char* line) {
    return long(std::count(lines.begin(), lines.end(), std::string(line)));
}

// On a free line bytes move as fast as they are taken, whatever the clock does.
constexpr uint64_t kFreeLinePollStep = 5;

// A line speed and the modem's initialisation.
using Line = std::tuple<long, const char*>;

class RoadModem : public ::testing::TestWithParam<Line> {
  protected:
    void SetUp() override {
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        ASSERT_TRUE(road.ready()) << road.problem();
        pc_serial_set_paced(true);
        description()->speed = int32_t(speed());
        road.setPollStep(linePollStep());
        description()->init = String(std::get<1>(GetParam()));
        g_presses = Presses{};
        g_presses.modem = road.modem();
        vkWaitIdle = apiIdle;
        description()->idle = press;
    }
    void TearDown() override {
        g_presses = Presses{};
        vkWaitIdle = nullptr;
        description()->idle = nullptr;
        description()->init = String("");
        description()->speed = 115200;
        pc_serial_set_paced(false);
        vkWaitLimits = VkWaitLimits{};
    }
    long speed() const { return std::get<0>(GetParam()); }
    // A poll moves the clock on by an eighth of a byte's time on the line (at least 1 ms):
    // the dialler, a few port accesses a byte, still reads faster than the line brings, and a
    // slow line's waits take fewer polls.
    uint64_t linePollStep() const {
        const uint64_t step = uint64_t(10'000 / speed()) / 8;
        return step < 1 ? 1 : step;
    }
    Road road{kPlayers};
};

TEST_P(RoadModem, CancelAtEveryStepOfTheDialLeavesTheModemOnHook) {
    Modem& modem = *road.modem();
    const char* const init = std::get<1>(GetParam());
    for (int step = 0; step <= int(Step::LinkLogOn); ++step) {
        for (int presses = 1; presses <= 3; ++presses) {
            SCOPED_TRACE(std::string(kStepNames[step]) + ", pressed " + std::to_string(presses) +
                         " times");
            modem.set_dial_results(
                "*", {Step(step) == Step::Ringing ? DialResult::Silent : DialResult::Connect});
            const size_t escapes = modem.escapes().size();
            const size_t dialled = modem.dialled().size();
            const uint64_t connections = road.server().accepted();
            const long aths = count(modem.command_lines(), "ATH");
            const size_t linesBefore = modem.command_lines().size();
            g_presses = Presses{&modem, Step(step), presses};
            EXPECT_EQ(vkConnect(), -1) << vkErrorText;
            EXPECT_TRUE(g_presses.begun) << "the first press fell";
            // Where it fell: the step after it never began.
            const auto& lines = modem.command_lines();
            switch (Step(step)) {
            case Step::Init:
                EXPECT_EQ(lines.back(), init) << "no at after the init";
                break;
            case Step::At:
                EXPECT_EQ(lines.back(), "at") << "no dial after at";
                break;
            default:
                EXPECT_EQ(modem.dialled().size(), dialled + 1);
                break;
            }
            EXPECT_FALSE(comm_stack.started());
            EXPECT_FALSE(modem.off_hook()) << "on hook";
            EXPECT_FALSE(modem.dtr()) << "the port closed with DTR dropped";
            if (callIsUp(Step(step))) {
                expectHungUpAfterAQuietSecond(modem, escapes);
            } else {
                EXPECT_EQ(modem.escapes().size(), escapes) << "no call to hang up";
                EXPECT_EQ(count(modem.command_lines(), "ATH"), aths);
                for (size_t i = linesBefore; i < modem.command_lines().size(); ++i)
                    EXPECT_EQ(modem.command_lines()[i].find("+++"), std::string::npos)
                        << "no escape sent to a modem in command mode";
            }
            road.settle(20);
            EXPECT_EQ(road.server().accepted(), connections + (Step(step) == Step::LinkLogOn))
                << "the terminal server had its command only in the link's log-on";

            // The next Connect finds the modem ready for its dial. It goes over a free line
            // at the road's own speed: what counts is the modem's state, and a paced log-on
            // would take most of the table's time.
            g_presses = Presses{&modem};
            description()->speed = 115200;
            pc_serial_set_paced(false);
            road.setPollStep(kFreeLinePollStep);
            modem.set_dial_results("*", {DialResult::Connect});
            const size_t dials = modem.dialled().size();
            const size_t before = modem.escapes().size();
            ASSERT_EQ(vkConnect(), 0) << vkErrorText;
            EXPECT_EQ(modem.dialled().size(), dials + 1);
            ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
            EXPECT_EQ(vkDisconnect(), 0);
            EXPECT_FALSE(modem.off_hook()) << "on hook after the visit";
            expectHungUpAfterAQuietSecond(modem, before);
            description()->speed = int32_t(speed());
            pc_serial_set_paced(true);
            road.setPollStep(linePollStep());
        }
    }
}

// Nine tests of eighteen rows each, for the long run's shards to share out.
INSTANTIATE_TEST_SUITE_P(Paced, RoadModem,
                         ::testing::Combine(::testing::Values(300L, 1200L, 19200L),
                                            ::testing::Values("AT&D0", "AT&D1", "AT&D2")),
                         [](const ::testing::TestParamInfo<Line>& info) {
                             std::string name = std::get<1>(info.param);
                             return "At" + std::to_string(std::get<0>(info.param)) + "_" +
                                    name.substr(3);
                         });

} // namespace
