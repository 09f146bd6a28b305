#include "platform/modem.h"
#include "platform/termserver.h"
#include "tests/platform/echo_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <linux/sockios.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Drives a modem the way the chip does: bytes in, time in, bytes out.
struct ModemTest : ::testing::Test {
    Modem modem;
    uint64_t now = 5'000'000;

    void SetUp() override {
        pc_termserver_settings() = TermServerSettings{};
        modem.set_control(true, true);
        modem.tick(now);
    }
    void TearDown() override {
        pc_termserver_settings() = TermServerSettings{};
        if (listener >= 0) ::close(listener);
    }
    void type(const std::string& text) {
        for (char c : text) ASSERT_TRUE(modem.send(uint8_t(c)));
    }
    std::string output() {
        std::string out;
        uint8_t b;
        while (modem.recv(&b)) out.push_back(char(b));
        return out;
    }
    void later(uint64_t ms) {
        now += ms;
        modem.tick(now);
    }
    // Runs the modem and the terminal server until the text has come or a bound passes.
    std::string until(const std::string& text, int rounds = 2000) {
        std::string out;
        for (int i = 0; i < rounds && out.find(text) == std::string::npos; ++i) {
            later(1);
            out += output();
            if (out.find(text) == std::string::npos) usleep(200);
        }
        return out;
    }
    bool dcd() { return modem.status() & kLineDcd; }
    void connect() {
        type("ATDT555\r");
        ASSERT_NE(until("ascend% ").find("CONNECT"), std::string::npos);
    }
    // A call relayed to a listener of the test's own, the modem's answers so far taken: the far
    // end's socket, or -1.
    int relayed_far_end() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            ::listen(listener, 1) != 0)
            return -1;
        connect();
        type("tcp 127.0.0.1 " + std::to_string(ntohs(addr.sin_port)) + "\r");
        for (int i = 0; i < 2000 && !modem.server().relaying(); ++i) later(1);
        if (!modem.server().relaying()) return -1;
        const int far = ::accept(listener, nullptr, nullptr);
        output();
        return far;
    }
    int listener = -1;
};
} // namespace

TEST_F(ModemTest, CommandLinesInEitherCaseGetVerboseResults) {
    struct Row {
        const char* typed;
        const char* answer;
    } rows[] = {
        {"AT\r", "AT\r\r\nOK\r\n"},
        {"at\r", "at\r\r\nOK\r\n"},
        {"aT&f\r", "aT&f\r\r\nOK\r\n"},
        {"AT&C1&D2 S0=0 M1L2X4\r", "AT&C1&D2 S0=0 M1L2X4\r\r\nOK\r\n"},
        {"ATQ0V1\r", "ATQ0V1\r\r\nOK\r\n"},
        {"hello\r", "hello\r\r\nERROR\r\n"},
        {"ATS300=1\r", "ATS300=1\r\r\nERROR\r\n"},
        {"ATS7=999\r", "ATS7=999\r\r\nERROR\r\n"},
        {"AT&\r", "AT&\r\r\nERROR\r\n"},
        {"ATS12?\r", "ATS12?\r\r\n050\r\nOK\r\n"},
        {"\r", "\r"},
        {"AX\bT\r", "AX\bT\r\r\nOK\r\n"},
        // What comes before the AT is skipped: the tail of a line a port's close cut off.
        {"F&D0AT&F&D0\r", "F&D0AT&F&D0\r\r\nOK\r\n"},
        {"&d2 at s7?\r", "&d2 at s7?\r\r\n050\r\nOK\r\n"},
        {"+++ATH\r", "+++ATH\r\r\nOK\r\n"},
        {"ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
    };
    for (const Row& row : rows) {
        type(row.typed);
        EXPECT_EQ(output(), row.answer) << row.typed;
    }
    type("ATE0\r");
    EXPECT_EQ(output(), "ATE0\r\r\nOK\r\n");
    type("AT\r");
    EXPECT_EQ(output(), "\r\nOK\r\n") << "echo off";
}

TEST_F(ModemTest, EachDialResultHasItsWordAndOnlyConnectRaisesCarrier) {
    struct Row {
        DialResult result;
        const char* word;
        bool carrier;
        bool prompt = false; // the terminal server prompts
    } rows[] = {
        {DialResult::Connect, "\r\nCONNECT\r\n", true, true},
        {DialResult::Busy, "\r\nBUSY\r\n", false},
        {DialResult::NoCarrier, "\r\nNO CARRIER\r\n", false},
        {DialResult::NoDialTone, "\r\nNO DIAL TONE\r\n", false},
        {DialResult::Unheard, "", true, true}, // the call is up, its word lost on the way
        {DialResult::NoPrompt, "\r\nCONNECT\r\n", true}, // up, with a server that is stuck
        {DialResult::Silent, "", false},
    };
    type("ATE0\r");
    output();
    for (const Row& row : rows) {
        modem.set_dial_results("5551234", {row.result});
        type("ATDT555-1234\r");
        std::string out = output();
        EXPECT_EQ(out.substr(0, std::string(row.word).size()), row.word);
        if (!*row.word) {
            EXPECT_EQ(out.find("CONNECT"), std::string::npos) << "no word at all";
        }
        EXPECT_EQ(dcd(), row.carrier) << row.word;
        EXPECT_EQ(out.find("ascend%") != std::string::npos, row.prompt) << row.word;
        EXPECT_TRUE(modem.status() & kLineDsr) << "DSR is held on";
        if (row.carrier) {
            type("+");
            later(0);
            modem.set_control(false, true); // DTR drop ends the call
            modem.set_control(true, true);
            EXPECT_FALSE(dcd());
            output();
        }
    }
    EXPECT_EQ(modem.dialled().back(), "5551234");
}

TEST_F(ModemTest, DtrDropDoesWhatAndDSays) {
    struct Row {
        const char* setting;
        bool off_hook; // after DTR dropped and came back
        bool online;
    } rows[] = {
        {"AT\r", false, false}, // the factory setting hangs up
        {"AT&D2\r", false, false}, {"AT&D1\r", true, false},
        {"AT&D0\r", true, true},   {"AT&D0&F\r", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        type(row.setting);
        EXPECT_NE(output().find("OK"), std::string::npos);
        connect();
        output();
        modem.set_control(false, true);
        modem.set_control(true, true);
        EXPECT_EQ(modem.off_hook(), row.off_hook);
        EXPECT_EQ(dcd(), row.off_hook) << "the call is kept while off hook";
        EXPECT_EQ(modem.online(), row.online);
        if (modem.off_hook()) {
            if (modem.online()) {
                later(1100);
                type("+++");
                later(1100);
            }
            output();
            type("ATH\r");
            EXPECT_NE(output().find("OK"), std::string::npos);
        }
        EXPECT_FALSE(modem.off_hook());
        type("AT&F\r");
        output();
    }
    type("AT&D4\r");
    EXPECT_NE(output().find("ERROR"), std::string::npos);
}

TEST_F(ModemTest, ANumberThatRingsOnHoldsTheLineUntilAKeyOrTheCarrierWait) {
    modem.set_dial_results("555", {DialResult::Silent});
    type("ATE0S7=5\r");
    output();
    type("ATDT555\r");
    EXPECT_TRUE(modem.off_hook()) << "ringing";
    EXPECT_FALSE(dcd());
    later(4900);
    EXPECT_TRUE(modem.off_hook());
    later(200);
    EXPECT_FALSE(modem.off_hook()) << "S7 seconds without a carrier";
    EXPECT_EQ(output(), "\r\nNO CARRIER\r\n");

    type("ATDT555\r");
    later(1000);
    type("\r");
    EXPECT_FALSE(modem.off_hook()) << "a key gives up the call";
    EXPECT_EQ(output(), "\r\nNO CARRIER\r\n");
    type("AT\r");
    EXPECT_EQ(output(), "\r\nOK\r\n") << "the key was not taken as a command";
}

TEST_F(ModemTest, ResultsComeInTurnWithTheLastRepeating) {
    ASSERT_TRUE(
        modem.set_dial_script("555=NO CARRIER/BUSY, 888=unheard, 999=No Prompt, *=no dial tone"));
    type("ATE0\r");
    output();
    for (const char* want : {"NO CARRIER", "BUSY", "BUSY"}) {
        type("ATDT555\r");
        EXPECT_EQ(output(), std::string("\r\n") + want + "\r\n");
    }
    type("ATDP 777\r");
    EXPECT_EQ(output(), "\r\nNO DIAL TONE\r\n") << "any other number";
    type("ATDT888\r");
    EXPECT_EQ(until("ascend% ").find("CONNECT"), std::string::npos)
        << "a call that came up unheard: the terminal server's prompt, and no word before it";
    EXPECT_TRUE(dcd());
    modem.set_control(false, true); // DTR drop ends the call
    modem.set_control(true, true);
    type("ATDT999\r");
    later(15000);
    EXPECT_EQ(output(), "\r\nCONNECT\r\n") << "up, and no prompt after its word";
    EXPECT_TRUE(dcd());
    modem.set_control(false, true);
    modem.set_control(true, true);
    type("ATDT777;\r");
    EXPECT_EQ(output(), "\r\nOK\r\n") << "';' keeps the modem in command mode";
    Modem other;
    for (const char* bad : {"555", "555=RINGING", "=BUSY", "555=BUSY/"})
        EXPECT_FALSE(other.set_dial_script(bad)) << bad;
}

// A number that rings before it answers: nothing comes and no carrier is up until the ringing
// ends with the number's own answer; a key meanwhile gives the call up.
TEST_F(ModemTest, ARingingNumberAnswersWhenItsRingingEnds) {
    modem.set_ring_ms(3000);
    modem.set_dial_results("*", {DialResult::Busy, DialResult::Connect});
    type("ATE0\r");
    output();
    type("ATDT555\r");
    later(2999);
    EXPECT_EQ(output(), "") << "still ringing";
    EXPECT_TRUE(modem.off_hook());
    later(1);
    EXPECT_EQ(output(), "\r\nBUSY\r\n");
    EXPECT_FALSE(modem.off_hook());
    type("ATDT555\r");
    later(1000);
    EXPECT_FALSE(dcd());
    type("\r");
    EXPECT_EQ(output(), "\r\nNO CARRIER\r\n") << "a key gives up the ringing";
    later(5000);
    EXPECT_FALSE(dcd()) << "and no answer follows it";
    EXPECT_EQ(output(), "");
    type("ATDT555\r");
    later(3000);
    EXPECT_TRUE(dcd());
    EXPECT_NE(until("ascend% ").find("CONNECT"), std::string::npos);
}

TEST_F(ModemTest, EscapeNeedsGuardTimeOnBothSides) {
    connect();
    later(1500);
    type("+++");
    later(500);
    EXPECT_TRUE(modem.online()) << "the guard after the escape has not passed";
    later(600);
    EXPECT_FALSE(modem.online());
    EXPECT_TRUE(dcd()) << "the call is kept";
    EXPECT_EQ(output(), "\r\nOK\r\n");
    type("ATO\r");
    EXPECT_EQ(output(), "ATO\r\r\nCONNECT\r\n");
    EXPECT_TRUE(modem.online());

    later(1500);
    type("x+++"); // no quiet before the first '+'
    later(2000);
    EXPECT_TRUE(modem.online());
    later(1500);
    type("++");
    later(100);
    type("+a"); // a byte inside the trailing guard cancels it
    later(2000);
    EXPECT_TRUE(modem.online());

    later(1500);
    type("+++");
    later(1100);
    EXPECT_FALSE(modem.online());
    output();
    type("ATH\r");
    EXPECT_EQ(output(), "ATH\r\r\nOK\r\n");
    EXPECT_FALSE(dcd());
}

TEST_F(ModemTest, TerminalServerRelaysToAnAllowedHostEightBitClean) {
    EchoServer echo;
    connect();
    type("tcp 127.0.0.1 " + std::to_string(echo.port()) + "\r");
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    for (int i = 0; i < 2000 && !modem.server().relaying(); ++i) later(1);
    ASSERT_TRUE(modem.server().relaying());
    type(all);
    std::string back = until(all);
    EXPECT_EQ(back, all);
    EXPECT_TRUE(dcd());
}

TEST_F(ModemTest, TerminalServerTurnsAwayWhatItMustNotDo) {
    struct Row {
        std::string command;
        const char* reply;
        bool call_ends;
    } rows[] = {
        {"hello", "usage: tcp HOST PORT\r\nascend% ", false},
        {"tcp 127.0.0.1", "usage: tcp HOST PORT\r\nascend% ", false},
        {"tcp 127.0.0.1 99999", "usage: tcp HOST PORT\r\nascend% ", false},
        {"tcp 127.0.0.1 7x", "usage: tcp HOST PORT\r\nascend% ", false},
        {"", "ascend% ", false},
        {"tcp 192.0.2.7 7018", "tcp: 192.0.2.7: not permitted\r\n\r\nNO CARRIER\r\n", true},
        {"tcp evil.example 25", "tcp: evil.example: not permitted\r\n\r\nNO CARRIER\r\n", true},
        {"tcp 127.0.0.1 " + std::to_string(EchoServer::closed_port()),
         "tcp: connection refused\r\n\r\nNO CARRIER\r\n", true},
    };
    for (const Row& row : rows) {
        if (!dcd()) {
            connect();
            output();
        }
        type(row.command + "\r");
        std::string out = until(row.reply, 3000);
        EXPECT_NE(out.find(row.reply), std::string::npos) << row.command << " gave " << out;
        EXPECT_EQ(!dcd(), row.call_ends) << row.command;
    }
}

TEST_F(ModemTest, RefusalsAndDropsCanBeInjected) {
    EchoServer echo;
    pc_termserver_settings().refuse = true;
    connect();
    type("tcp localhost " + std::to_string(echo.port()) + "\r");
    EXPECT_NE(until("NO CARRIER").find("tcp: connection refused"), std::string::npos);
    EXPECT_FALSE(dcd());
    EXPECT_EQ(echo.connections(), 0);

    pc_termserver_settings().refuse = false;
    pc_termserver_settings().drop_after = 5;
    connect();
    type("tcp 127.0.0.1 " + std::to_string(echo.port()) + "\r");
    for (int i = 0; i < 2000 && !modem.server().relaying(); ++i) later(1);
    type("0123456789");
    std::string out = until("NO CARRIER");
    EXPECT_EQ(out, "01234\r\nNO CARRIER\r\n");
    EXPECT_FALSE(dcd());
}

TEST_F(ModemTest, FarEndClosingEndsTheCall) {
    EchoServer dropper(true);
    connect();
    type("tcp 127.0.0.1 " + std::to_string(dropper.port()) + "\r");
    EXPECT_NE(until("NO CARRIER", 5000).find("NO CARRIER"), std::string::npos);
    EXPECT_FALSE(dcd());
    EXPECT_FALSE(modem.online());
    type("AT\r");
    EXPECT_NE(output().find("OK"), std::string::npos) << "back in command mode";
}

// A port file is read at each call: a service started again on another port is found at the
// next dial, and while none is up (no file, or one naming no port) the call is refused.
TEST_F(ModemTest, APortFileIsReadAgainAtEveryCall) {
    EchoServer first, second;
    const std::string file = ::testing::TempDir() + "termserver_port." + std::to_string(getpid());
    std::remove(file.c_str());
    pc_termserver_settings().port_file = file;
    pc_termserver_settings().port = first.port(); // the file takes its place
    struct Row {
        std::string text; // the file's text; empty: no file at all
        const EchoServer* reached;
        const char* why;
    } rows[] = {
        {std::to_string(second.port()) + "\n", &second, "the file wins over the fixed port"},
        {std::to_string(first.port()) + "\n", &first, "rewritten: the next call goes there"},
        {" " + std::to_string(second.port()) + " \r\n", &second, "blanks around it"},
        {"", nullptr, "no file: no service up"},
        {"\n", nullptr, "an empty file"},
        {"7x\n", nullptr, "not a port"},
        {"99999\n", nullptr, "out of range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::remove(file.c_str());
        if (!row.text.empty()) {
            FILE* f = std::fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(row.text.c_str(), f);
            std::fclose(f);
        }
        const int before[] = {first.connections(), second.connections()};
        connect();
        output();
        // The command names another port still: the file decides.
        type("tcp 127.0.0.1 7018\r");
        if (!row.reached) {
            EXPECT_NE(until("NO CARRIER").find("tcp: connection refused"), std::string::npos);
            EXPECT_FALSE(dcd());
            EXPECT_EQ(first.connections(), before[0]);
            EXPECT_EQ(second.connections(), before[1]);
            continue;
        }
        for (int i = 0; i < 2000 && !modem.server().relaying(); ++i) later(1);
        ASSERT_TRUE(modem.server().relaying());
        type("ping");
        ASSERT_EQ(until("ping"), "ping");
        EXPECT_EQ(first.connections() - before[0], row.reached == &first ? 1 : 0);
        EXPECT_EQ(second.connections() - before[1], row.reached == &second ? 1 : 0);
        // The call ends with DTR, as the factory setting says.
        modem.set_control(false, true);
        modem.set_control(true, true);
        EXPECT_FALSE(dcd());
    }
    std::remove(file.c_str());
}

// A far end that answers each whole message, as the service answers a frame with its
// acknowledgement. Small pieces the caller sends in a row must each reach it at once: held
// back until the host acknowledges the one before (tens of milliseconds when the far end
// answers rarely), they would stall a paced line for thousands of its ticks. Each piece is
// seen leaving with the tick that takes it, never timed: the host's socket holds none of it
// unsent, and both pieces reach the far end with no further tick.
TEST_F(ModemTest, SmallPiecesInARowReachTheFarEndAtOnce) {
    const int far = relayed_far_end();
    ASSERT_GE(far, 0);
    const int relay = modem.server().relay_fd();
    ASSERT_GE(relay, 0);
    // Bytes written on the relayed connection that the host has not sent yet.
    auto unsent = [relay] {
        int n = -1;
        return ::ioctl(relay, SIOCOUTQNSD, &n) == 0 ? n : -1;
    };
    for (int round = 0; round < 20; ++round) {
        for (const char* piece : {"abc", "def"}) {
            type(piece);
            later(1);
            EXPECT_EQ(unsent(), 0) << "round " << round << ": " << piece << " held back";
        }
        int got = 0;
        char buf[64];
        while (got < 6) {
            pollfd p{far, POLLIN, 0};
            // A hang guard only: a piece the terminal server still held would never come.
            if (::poll(&p, 1, 10000) <= 0) break;
            ssize_t n = ::recv(far, buf, sizeof buf, 0);
            if (n <= 0) break;
            got += int(n);
        }
        ASSERT_EQ(got, 6) << "round " << round;
        ASSERT_EQ(::send(far, "k", 1, MSG_NOSIGNAL), 1);
        ASSERT_EQ(until("k"), "k");
    }
    ::close(far);
}

// A call lent to a program that is no longer waited for is the program's alone: the modem's
// end of it passes nothing either way, and the call is still hung up as any other.
TEST_F(ModemTest, ALentCallLetGoIsTheProgramsAloneAndStillHangsUpAsAnyOther) {
    const int far = relayed_far_end();
    ASSERT_GE(far, 0);
    // Whatever comes on a socket within a generous bound, up to n bytes.
    auto read_up_to = [](int fd, size_t n) {
        std::string got;
        char buf[64];
        while (got.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buf, size_t(r));
        }
        return got;
    };

    const int program = ::dup(modem.lend_fd());
    ASSERT_GE(program, 0);
    modem.let_go();
    type("abc");
    later(5);
    ASSERT_EQ(::send(far, "far", 3, MSG_NOSIGNAL), 3);
    EXPECT_EQ(read_up_to(program, 3), "far") << "the far end's bytes are the program's";
    ASSERT_EQ(::send(program, "own", 3, MSG_NOSIGNAL), 3);
    EXPECT_EQ(read_up_to(far, 3), "own") << "nothing of the modem's went before";
    later(5);
    EXPECT_EQ(output(), "");
    EXPECT_TRUE(dcd());

    later(1500);
    type("+++");
    later(1100);
    EXPECT_EQ(output(), "\r\nOK\r\n");
    type("ATH\r");
    EXPECT_EQ(output(), "ATH\r\r\nOK\r\n");
    EXPECT_FALSE(dcd());
    ASSERT_EQ(::send(program, "on", 2, MSG_NOSIGNAL), 2);
    EXPECT_EQ(read_up_to(far, 2), "on") << "the program's call outlives the hang-up";
    ::close(program);
    ::close(far);
}

TEST_F(ModemTest, EachDialKeepsTheSpeedTheChipRunsAtAndCanLogIt) {
    const std::string log =
        ::testing::TempDir() + "modem_dials." + std::to_string(getpid()) + ".log";
    std::remove(log.c_str());
    modem.set_log(log);
    modem.set_dial_results("*", {DialResult::Busy});
    for (long bps : {19200L, 38400L}) {
        modem.set_speed(bps);
        type("ATDT5550100\r");
        output();
    }
    EXPECT_EQ(modem.dial_speeds(), (std::vector<long>{19200, 38400}));
    EXPECT_EQ(modem.speed(), 38400);
    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[256] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "dial 5550100 at 19200\ndial 5550100 at 38400\n");
    std::remove(log.c_str());
}
