#include "comms/mserial/mserial.h"
#include "platform/modem.h"
#include "serial_fixture.h"
#include "tests/platform/echo_server.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {
// The serial module on COM1 with the PC's own modem behind it: what the client's lower stack
// has, with a test in place of the modules above.
struct Line : SerialFixture {
    StreamHandle handle;
    module* serial = mserial_create();
    std::vector<char*> args{const_cast<char*>("client"), const_cast<char*>("-cvec"),
                            const_cast<char*>("96")};
    // Grows across calls and a match removes nothing, so a word that came earlier satisfies the
    // next expect() at once unless the test clears this first.
    std::string received;

    void SetUp() override {
        SerialFixture::SetUp();
        ASSERT_EQ(handle.push(serial), 0);
        ASSERT_EQ(
            mserial_configure(handle.stream, serial, 0, 0, 0, 115200, 10, nullptr, 3, args.data()),
            0);
    }
    void TearDown() override {
        // The result word test ends with the module already stopped and others leave it running,
        // so the flag decides. The module then has to be off the stream before it is destroyed.
        if (static_cast<mserial_private*>(serial->priv)->flags & kMserialStarted)
            serial->stop(serial);
        handle.pop();
        mserial_destroy(serial);
        SerialFixture::TearDown();
    }
    Modem* modem() { return dynamic_cast<Modem*>(pc_com_line(0)); }
    void send(const std::string& text) {
        ASSERT_EQ(serial->write(serial, reinterpret_cast<const uint8_t*>(text.data()),
                                int32_t(text.size())),
                  int32_t(text.size()));
    }
    // A count of zero (nothing waiting) and a negative one (line lost) both leave the buffer as it
    // is, so expect() keeps looking until its deadline in either case.
    void take() {
        int n = serial->nread(serial);
        if (n <= 0) return;
        std::vector<uint8_t> buf(static_cast<size_t>(n));
        int got = serial->read(serial, buf.data(), n);
        if (got > 0) received.append(buf.begin(), buf.begin() + got);
    }
    // Reads until the text has come, for at most a few real seconds (a TCP peer answers in
    // its own time; the emulated modem at once).
    bool expect(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            take();
            if (received.find(text) != std::string::npos) break;
            // A paced line delivers bytes by the PC clock, which moves on only when advanced here.
            // Unpaced, a short real sleep gives the TCP peer time to answer.
            if (pc_com_uart(0)->paced())
                pc_clock_advance_ms(1);
            else
                usleep(100);
        }
        return true;
    }
    void dial_and_log_in(int port) {
        send("ATDT5551234\r");
        ASSERT_TRUE(expect("CONNECT")) << received;
        ASSERT_TRUE(expect("ascend% ")) << received; // the whole prompt, so none of it is left
        EXPECT_EQ(serial->eof(serial), 0);
        send("tcp 127.0.0.1 " + std::to_string(port) + "\r");
        received.clear();
    }
    // Streams data through the echo peer and back, never writing more than the driver's
    // ring has room for; advance_ms moves the manual clock on each pass.
    std::string round_trip(const std::string& data, uint64_t advance_ms, long max_passes) {
        size_t sent = 0;
        std::string back;
        // Running out of passes or losing the line returns a short string, so callers compare
        // sizes before contents.
        for (long pass = 0; pass < max_passes && back.size() < data.size(); ++pass) {
            if (advance_ms) pc_clock_advance_ms(advance_ms);
            int room = serial->txroom(serial);
            if (room > 0 && sent < data.size()) {
                // With room for 300 bytes and 100 left to send, this offers 100; with 500 left it
                // offers 300 and the rest waits for a later pass.
                size_t n = std::min<size_t>(size_t(room), data.size() - sent);
                int w = serial->write(serial, reinterpret_cast<const uint8_t*>(data.data() + sent),
                                      int32_t(n));
                // Only the bytes the driver accepted count as sent, so a partial write resumes
                // where it stopped.
                if (w > 0) sent += size_t(w);
            }
            size_t before = back.size();
            int n = serial->nread(serial);
            if (n < 0) break;
            if (n > 0) {
                std::vector<uint8_t> buf(static_cast<size_t>(n));
                int got = serial->read(serial, buf.data(), n);
                if (got > 0) back.append(buf.begin(), buf.begin() + got);
            }
            if (back.size() == before && !advance_ms) usleep(50);
        }
        return back;
    }
};

// A fixed seed gives the same bytes on every run, so a failure can be repeated. Any value can
// occur, zero included.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen() & 0xFF);
    return s;
}
} // namespace

TEST_F(Line, ModemAnswersThroughTheDriverWithItsResultWords) {
    struct Row {
        const char* script; // VK_PC_MODEM_DIAL form
        const char* typed;
        const char* word;
        bool carrier;
    } rows[] = {
        {"", "AT\r", "OK", false},
        {"", "at&f e1\r", "OK", false},
        {"", "dial now\r", "ERROR", false},
        {"5551234=BUSY", "ATDT5551234\r", "BUSY", false},
        {"5551234=NO CARRIER", "atdt5551234\r", "NO CARRIER", false},
        {"5551234=NO DIAL TONE", "ATDT5551234\r", "NO DIAL TONE", false},
        {"5551234=CONNECT", "ATDT5551234\r", "CONNECT", true},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(serial->start(serial), 0);
        ASSERT_TRUE(modem()->set_dial_script(row.script));
        received.clear();
        send(row.typed);
        // The line breaks on both sides demand the whole result line: "CONNECT 28800" would not
        // pass for CONNECT.
        EXPECT_TRUE(expect(std::string("\r\n") + row.word + "\r\n")) << row.typed << received;
        EXPECT_EQ(pc_com_uart(0)->read(kMsr) & 0x80 ? true : false, row.carrier) << row.typed;
        // Holds for the rows without carrier too: a call that never came up is not a lost line,
        // unlike a carrier that drops.
        EXPECT_EQ(serial->eof(serial), 0) << "the line has not been lost";
        ASSERT_EQ(serial->stop(serial), 0);
        EXPECT_FALSE(modem()->connected()) << "dropping DTR at the stop hangs up";
    }
}

TEST_F(Line, SilentNumberLeavesTheWaitToRunOut) {
    ASSERT_EQ(serial->start(serial), 0);
    ASSERT_TRUE(modem()->set_dial_script("5551234=SILENT"));
    // Turns the echo off, so the dial command itself does not come back as input and end the wait
    // below.
    send("ATE0\r");
    ASSERT_TRUE(expect("OK"));
    send("ATDT5551234\r");
    clock_step_ms() = 200;
    EXPECT_EQ(serial->wait(serial, 24), 0);
    EXPECT_EQ(serial->nread(serial), 0);
}

TEST_F(Line, ForbiddenHostDropsCarrierAndTheLossStays) {
    ASSERT_EQ(serial->start(serial), 0);
    send("ATDT5551234\r");
    ASSERT_TRUE(expect("ascend%"));
    send("tcp 198.51.100.9 7018\r");
    ASSERT_TRUE(expect("NO CARRIER")) << received;
    EXPECT_NE(received.find("not permitted"), std::string::npos);
    EXPECT_EQ(serial->eof(serial), 1);
    EXPECT_EQ(serial->eof(serial), 1) << "still lost on the next look";
    // Once the loss is seen the count is -1 rather than 0, which is also what ends round_trip()
    // early.
    EXPECT_EQ(serial->nread(serial), -1);
}

TEST_F(Line, HangUpByEscapeThenAth) {
    ASSERT_EQ(serial->start(serial), 0);
    send("ATDT5551234\r");
    ASSERT_TRUE(expect("ascend%"));
    received.clear();
    // The escape counts only with about a second of quiet on both sides; otherwise the modem would
    // pass the plus signs on as data.
    pc_clock_advance_ms(1100);
    send("+++");
    pc_clock_advance_ms(1100);
    ASSERT_TRUE(expect("OK")) << received;
    EXPECT_TRUE(modem()->connected());
    send("ATH\r");
    // The escape's OK is still in the buffer, so waiting for "OK" alone would succeed before the
    // modem had acted. The echoed command in front ties the match to this answer.
    ASSERT_TRUE(expect("ATH\r\r\nOK"));
    EXPECT_FALSE(modem()->connected());
    EXPECT_EQ(serial->eof(serial), 1) << "carrier dropped with the hang-up";
}

TEST_F(Line, MegabyteOfRandomBytesComesBackInOrderUnpaced) {
    EchoServer echo;
    ASSERT_EQ(serial->start(serial), 0);
    dial_and_log_in(echo.port());
    std::string data = random_bytes(1 << 20, 7018);
    std::string back = round_trip(data, 0, 20'000'000);
    // Must stop the test on a size difference, because the mismatch search below reads as many
    // bytes from the second string as the first one has.
    ASSERT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data) << "first difference at "
                              << std::mismatch(data.begin(), data.end(), back.begin()).first -
                                     data.begin();
    EXPECT_EQ(pc_com_uart(0)->overruns(), 0);
    EXPECT_EQ(serial->eof(serial), 0);
}

TEST_F(Line, PacedLineAt115200TakesItsTimeAndLosesNothing) {
    EchoServer echo;
    pc_serial_set_paced(true);
    ASSERT_EQ(serial->start(serial), 0);
    dial_and_log_in(echo.port());
    std::string data = random_bytes(32 * 1024, 115200);
    // Taken after the login, so that the time spent dialling does not help to meet the lower
    // bound.
    uint64_t t0 = pc_ticks_ms();
    // Each pass moves the clock one millisecond, in which the line carries about 11.5 bytes each
    // way.
    std::string back = round_trip(data, 1, 2'000'000);
    uint64_t elapsed = pc_ticks_ms() - t0;
    ASSERT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data);
    EXPECT_EQ(pc_com_uart(0)->overruns(), 0);
    // 32 KiB at 11,520 bytes a second: at least 2.84 seconds of the line's clock.
    EXPECT_GE(elapsed, 32u * 1024u * 1000u / 11520u);
}

TEST_F(Line, FarEndGoingAwayIsALostLine) {
    EchoServer dropper(true);
    ASSERT_EQ(serial->start(serial), 0);
    dial_and_log_in(dropper.port());
    ASSERT_TRUE(expect("NO CARRIER")) << received;
    EXPECT_EQ(serial->eof(serial), 1);
    // The result 1 reports the loss, where a wait that merely ran out gives 0, as with the silent
    // number.
    EXPECT_EQ(serial->wait(serial, -1), 1) << "a wait sees the loss at once";
}
