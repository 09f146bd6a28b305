// The dialler against a scripted modem on the test wire.
#include "comms/mdial.h"
#include "link_wire.h"
#include "platform/poll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Answers AT commands; each dial takes the next prepared answer.
struct ScriptModem {
    Lines dial_answers;
    bool answer_init = true;
    bool answer_at = true;
    bool answer_escape = true;
    Lines lines; // what the dialler sent, one command a line
    std::string partial;
    bool answer_give_up = true;  // a key that gives up a ringing number is answered
    bool cancel_on_dial = false; // every wait is cancelled from the dial's answer on
    bool ringing = false;        // a dial got no answer: a key gives it up
    std::string give_up_answer = "\r\nNO CARRIER\r\n"; // what that key gets
    bool ring_after_answer = false; // the dial's answer is not the end of it: a key is answered

    void operator()(Wire& w, const std::string& text) {
        if (text == "+++") {
            lines.push_back("+++");
            if (answer_escape) say(w, "\r\nOK\r\n");
            return;
        }
        partial += text;
        size_t cr;
        while ((cr = partial.find('\r')) != std::string::npos) {
            std::string line = partial.substr(0, cr);
            partial.erase(0, cr + 1);
            lines.push_back(line);
            if (ringing) {
                ringing = false;
                if (answer_give_up) say(w, give_up_answer);
            } else if (line.rfind("atdt", 0) == 0) {
                ringing = dial_answers.empty() || ring_after_answer;
                if (!dial_answers.empty()) {
                    say(w, dial_answers.front());
                    dial_answers.erase(dial_answers.begin());
                }
                if (cancel_on_dial) w.cancelled = true;
            } else if ((line == "at" && answer_at) || line == "ATH" ||
                       (line == "atz" && answer_init)) {
                say(w, "\r\nOK\r\n");
            }
        }
    }
    static void say(Wire& w, const std::string& s) {
        w.put(std::vector<uint8_t>(s.begin(), s.end()));
    }
};

// The dialler on a test wire with the scripted modem behind it, over the test clock. The
// fixture below is one; a table builds one for each row.
struct Line {
    Line() {
        pc_clock_manual(2000000);
        wireModule = wire_module_create(&wire);
        handle.push(wireModule);
        dial = mdial_create();
        handle.push(dial);
        start();
        wire.responder = [this](Wire& w, const std::string& t) { modem(w, t); };
    }
    ~Line() {
        dial->stop(dial);
        handle.pop();
        handle.pop();
        mdial_destroy(dial);
        module_free(wireModule);
        pc_clock_system();
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    void start() { ASSERT_EQ(dial->start(dial), 0); }
    void configure(const char* init, const char* number) {
        ASSERT_EQ(mdial_configure(handle.stream, dial, init, number, "atdt", "ascend%",
                                  "tcp vk.example 7018", ""),
                  0);
    }

    Wire wire;
    ScriptModem modem;
    StreamHandle handle;
    module* wireModule = nullptr;
    module* dial = nullptr;
};

class Dialler : public ::testing::Test, protected Line {};

TEST(DiallerRows, ConnectTable) {
    const std::string ok = "\r\nCONNECT 28800\r\n\r\nascend% ";
    struct Row {
        const char* name;
        Lines answers;
        const char* init;
        const char* number;
        int32_t result;
        Lines sent;
        bool cancel = false;         // Cancel pressed at the first wait that finds nothing
        bool answer_at = true;       // the modem answers "at"
        bool cancel_on_dial = false; // Cancel held down from the dial's answer on
    };
    Row rows[] = {
        {"connect and log in",
         {ok},
         "atz",
         "555",
         0,
         {"atz", "at", "atdt555", "tcp vk.example 7018"}},
        {"no carrier, then connect",
         {"NO CARRIER\r\n", ok},
         "atz",
         "555",
         0,
         {"atz", "at", "atdt555", "atdt555", "tcp vk.example 7018"}},
        {"three times no carrier",
         {"NO CARRIER\r\n", "NO CARRIER\r\n", "NO CARRIER\r\n"},
         "atz",
         "555",
         kMdialNoCarrier,
         {"atz", "at", "atdt555", "atdt555", "atdt555"}},
        {"no carrier, then a number that rings on: given up with a key",
         {"NO CARRIER\r\n"},
         "atz",
         "555",
         -1,
         {"atz", "at", "atdt555", "atdt555", ""}},
        {"busy ends at once", {"BUSY\r\n"}, "atz", "555", kMdialBusy, {"atz", "at", "atdt555"}},
        {"no dial tone",
         {"NO DIAL TONE\r\n"},
         "atz",
         "555",
         kMdialNoDialTone,
         {"atz", "at", "atdt555"}},
        {"a repeated first letter",
         {"\r\nCCONNECT\r\nascend%"},
         "atz",
         "555",
         0,
         {"atz", "at", "atdt555", "tcp vk.example 7018"}},
        {"a result word inside noise",
         {"NO CARRIEBUSY\r\n"},
         "atz",
         "555",
         kMdialBusy,
         {"atz", "at", "atdt555"}},
        {"no prompt: hang up before dialling again",
         {"CONNECT\r\n", ok},
         "atz",
         "555",
         0,
         {"atz", "at", "atdt555", "+++", "ATH", "atdt555", "tcp vk.example 7018"}},
        {"no prompt three times: the last call is hung up too",
         {"CONNECT\r\n", "CONNECT\r\n", "CONNECT\r\n"},
         "atz",
         "555",
         -1,
         {"atz", "at", "atdt555", "+++", "ATH", "atdt555", "+++", "ATH", "atdt555", "+++", "ATH"}},
        {"empty init skips it", {ok}, "", "555", 0, {"at", "atdt555", "tcp vk.example 7018"}},
        {"no number: the command goes straight out",
         {},
         "atz",
         "",
         0,
         {"atz", "at", "tcp vk.example 7018"}},
        {"init never answered", {}, "atq", "555", -1, {"atq", "atq", "atq"}},
        // A cancelled dial leaves the modem on hook: a number that still rings is given up
        // with a key, a call that came up is hung up.
        {"Cancel while the number rings", {}, "atz", "555", -1, {"atz", "at", "atdt555", ""}, true},
        {"Cancel once the call is up, in the prompt's wait",
         {"\r\nCONNECT"},
         "atz",
         "555",
         -1,
         {"atz", "at", "atdt555", "+++", "ATH"},
         true},
        // Not answering "at" is no failure, but a Cancel pressed meanwhile is not lost.
        {"at unanswered",
         {ok},
         "atz",
         "555",
         0,
         {"atz", "at", "atdt555", "tcp vk.example 7018"},
         false,
         false},
        {"Cancel while the modem takes at", {ok}, "atz", "555", -1, {"atz", "at"}, true, false},
        // Cancel held down as the call comes up, before its CONNECT is read: the call is hung
        // up all the same, and no key cuts the hang-up's waits short.
        {"Cancel as the call comes up",
         {"\r\nCONNECT"},
         "atz",
         "555",
         -1,
         {"atz", "at", "atdt555", "+++", "ATH"},
         false,
         true,
         true},
    };
    for (const Row& r : rows) {
        Line line;
        line.modem.dial_answers = r.answers;
        line.modem.answer_at = r.answer_at;
        line.configure(r.init, r.number);
        line.wire.cancel_once_drained = r.cancel;
        line.modem.cancel_on_dial = r.cancel_on_dial;
        EXPECT_EQ(line.dial->connect(line.dial), r.result) << r.name;
        EXPECT_EQ(line.modem.lines, r.sent) << r.name;
    }
}

TEST_F(Dialler, MatcherTable) {
    struct Row {
        std::string line;
        const char* text;
        int32_t result;
    } rows[] = {
        {"CONNECT", "CONNECT", 0},  {"CCONNECT", "CONNECT", 0},
        {"CCONNECT", "CONNECT", 0}, {"CONCONNECT", "CONNECT", 0},
        {"CONNNECT", "CONNECT", 1}, {"ascenascend%", "ascend%", 0},
        {"OOK", "OK", 0},           {"O K", "OK", 1},
    };
    for (const Row& r : rows) {
        wire.incoming.clear();
        ScriptModem::say(wire, r.line);
        EXPECT_EQ(expect(dial, r.text, 5), r.result) << r.line;
    }
    wire.lost = true;
    EXPECT_EQ(expect(dial, "OK", 5), -1) << "a lost line fails the wait";
}

TEST_F(Dialler, HangUp) {
    time_t start = pc_time();
    EXPECT_EQ(dial->hangup(dial), 0);
    EXPECT_EQ(modem.lines, (Lines{"+++", "ATH"}));

    modem = ScriptModem{};
    modem.answer_escape = false;
    start = pc_time();
    EXPECT_EQ(dial->hangup(dial), 1);
    EXPECT_EQ(modem.lines, (Lines{"+++", "ATH"}))
        << "ATH all the same when the escape's OK does not come";
    EXPECT_LE(pc_time() - start, 4);
    EXPECT_GE(pc_time() - start, 3);

    // Cancel held down, or Ctrl-C: the hang-up's waits still run their time, and only the
    // hang-up's.
    modem = ScriptModem{};
    wire.cancelled = true;
    start = pc_time();
    EXPECT_EQ(dial->hangup(dial), 0);
    EXPECT_EQ(modem.lines, (Lines{"+++", "ATH"}));
    EXPECT_GE(pc_time() - start, 1) << "the guard second before the escape is kept";
    EXPECT_EQ(handle.stream->holding, 0);
    EXPECT_EQ(expect(dial, "OK", 2), -1) << "after it a wait is cancelled again";
    wire.cancelled = false;

    dial->stop(dial);
    EXPECT_EQ(dial->hangup(dial), -1) << "not started";
    ASSERT_EQ(dial->start(dial), 0);
}

// The escape's guard second is a second wherever in a second the hang-up begins: the waits
// below count whole seconds of the clock, and a wait that ran on to the next one would give
// the modem up to two seconds of quiet, a second more before the player's message.
TEST(DiallerRows, TheGuardSecondLastsASecondWhereverItBegins) {
    // Each look of the dialler's at the line takes a moment of the clock, as on the PC.
    const PcPoller tick = [](void*) { pc_clock_advance_ms(1); };
    ASSERT_EQ(pc_add_poller(tick, nullptr), 0);
    for (uint64_t into : {0u, 1u, 100u, 500u, 999u}) {
        SCOPED_TRACE(std::to_string(into) + " ms into a second");
        Line line;
        line.wire.whole_seconds = true;
        uint64_t escapedAt = 0;
        line.wire.responder = [&](Wire& w, const std::string& text) {
            if (text == "+++") escapedAt = pc_ticks_ms();
            line.modem(w, text);
        };
        pc_clock_advance_ms(into);
        const uint64_t start = pc_ticks_ms();
        EXPECT_EQ(line.dial->hangup(line.dial), 0);
        EXPECT_EQ(line.modem.lines, (Lines{"+++", "ATH"}));
        EXPECT_GE(escapedAt - start, 1000u);
        EXPECT_LT(escapedAt - start, 1050u) << "not stretched to the next whole second";
    }
    pc_remove_poller(tick, nullptr);
}

// A number that rings on is given up with a key when the dial's 24 seconds are over. The
// modem's NO CARRIER says it is on hook, and nothing more is sent; a key that gets no answer
// of the modem's own may have gone to a call that came up behind the wait, as data, so the
// call is hung up.
TEST(DiallerRows, ARingingNumberIsGivenUpInTheDialsTime) {
    struct Row {
        bool answered;
        Lines sent;
        uint64_t atMostMs;
    } rows[] = {
        {true, {"at", "atdt555", ""}, 25000},
        {false, {"at", "atdt555", "", "+++", "ATH"}, 24000 + 2000 + 1000 + 2000 + 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answered ? "answered" : "not answered");
        Line line;
        line.modem.answer_give_up = row.answered;
        line.configure("", "555");
        const uint64_t start = pc_ticks_ms();
        EXPECT_EQ(line.dial->connect(line.dial), -1);
        const uint64_t took = pc_ticks_ms() - start;
        EXPECT_EQ(line.modem.lines, row.sent);
        EXPECT_GE(took, 24000u);
        EXPECT_LE(took, row.atMostMs);
    }
}

// A CONNECT on its way when the player's Cancel ends the dial's wait: the half read word is
// finished by the bytes that come after the key, and the call is hung up.
TEST(DiallerRows, ACallThatAnswersTheGiveUpWithConnectIsHungUp) {
    for (size_t split : {size_t(0), size_t(1), size_t(5), size_t(8)}) {
        SCOPED_TRACE(split);
        const std::string connect = "\r\nCONNECT\r\n";
        Line line;
        line.configure("", "555");
        // The first part is there when the wait is cancelled; the rest answers the key.
        line.modem.dial_answers = {connect.substr(0, split)};
        line.modem.give_up_answer = connect.substr(split);
        line.modem.ring_after_answer = true;
        line.modem.cancel_on_dial = true;
        EXPECT_EQ(line.dial->connect(line.dial), -1);
        EXPECT_EQ(line.modem.lines, (Lines{"at", "atdt555", "", "+++", "ATH"}));
    }
}

TEST_F(Dialler, PassesCallsThrough) {
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(dial->write(dial, bytes, 3), 3);
    EXPECT_EQ(wire.sent.size(), 3u);
    ScriptModem::say(wire, "xy");
    EXPECT_EQ(dial->nread(dial), 2);
    EXPECT_EQ(dial->dgram(dial, 5), 1);
    EXPECT_EQ(dial->block(dial, 0), 0);
    EXPECT_EQ(dial->start(dial), -1) << "already started";
    module* stray = mdial_create();
    EXPECT_EQ(mdial_configure(handle.stream, stray, "", "", "", "", "", ""), -1);
    mdial_destroy(stray);
}

} // namespace
