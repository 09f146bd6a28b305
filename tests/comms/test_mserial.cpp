/*
 * Drives the serial module through its own function pointers against a fake line on port 0. A test
 * configures the module with a client argument list, starts it, then reads, writes or waits, and
 * compares the module's answers with the driver's port table, the bytes the line received and the
 * trace. The fixture keeps the module pushed on a stream for the whole test and passes an idle
 * routine that counts its calls and can cancel a wait. Time comes from a clock the tests step
 * themselves, except in the last test, which puts the link module on top and measures real time.
 */
#include "comms/mserial/mserial.h"
#include "comms/mx328dl.h"
#include "serial_fixture.h"

#include <time.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {
int g_idle_calls = 0;
int g_idle_cancel_at = -1; // the call number that answers nonzero; -1 never
// The count goes up before the comparison, so g_idle_cancel_at counts from 1: with 5, four calls
// return 0 and the fifth returns 1. A nonzero return is what ends a wait early.
int32_t counting_idle() {
    ++g_idle_calls;
    return g_idle_calls == g_idle_cancel_at ? 1 : 0;
}

struct SerialModule : SerialFixture {
    StreamHandle handle;
    module* serial = mserial_create();
    // A member, so that the pointer array stays valid after configure() returns. The next
    // configure() overwrites it.
    std::vector<char*> args;

    void SetUp() override {
        SerialFixture::SetUp();
        // These two are globals and outlive a test, so a count or a cancel left by the one before
        // must be cleared here.
        g_idle_calls = 0;
        g_idle_cancel_at = -1;
        pc_com_attach(0, &line);
        // The module has to be on the stream before configure(), because mserial_configure answers
        // -1 for one that is not.
        ASSERT_EQ(handle.push(serial), 0);
    }
    void TearDown() override {
        // Only a started module is stopped, since stop answers -1 otherwise. The pop comes before
        // the destroy, so the stream never holds a module that has been freed.
        if (serial->stream) {
            if (static_cast<mserial_private*>(serial->priv)->flags & kMserialStarted)
                serial->stop(serial);
            handle.pop();
        }
        mserial_destroy(serial);
        SerialFixture::TearDown();
    }
    // The arguments are string literals with their const cast away, so nothing that receives them
    // may write into them.
    int configure(std::vector<const char*> argv, mserial_idle_fn idle = counting_idle) {
        args.clear();
        for (const char* a : argv) args.push_back(const_cast<char*>(a));
        return mserial_configure(handle.stream, serial, 0, 0, 0, 115200, 10, idle,
                                 int32_t(args.size()), args.data());
    }
    // Answers -1 when either step fails, so a test that asserts 0 here has checked the
    // configuration as well.
    int start(mserial_idle_fn idle = counting_idle) {
        if (configure({"client", "-cvec", "96"}, idle) != 0) return -1;
        return serial->start(serial);
    }
    mserial_private* p() { return static_cast<mserial_private*>(serial->priv); }
};
} // namespace

TEST(MserialCvec, ReadsTheNumberAfterTheLastCvec) {
    struct Row {
        std::vector<const char*> argv;
        int32_t number;
    } rows[] = {
        {{"client", "-cvec", "96"}, 96},
        {{"client", "-cvec"}, -1},
        {{"client", "-cvec", "96", "-cvec", "97"}, 97},
        {{"client", "-h", "host", "-cvec", " 40"}, 40},
        {{"client", "-cvec", "+12"}, 12},
        {{"client", "-cvec", "-3"}, -3},
        {{"-cvec", "96"}, -1},
        {{"client"}, -1},
        {{"client", "-cvec", "96", "-cvec"}, 96},
        {{"client", "-CVEC", "96"}, -1},
    };
    for (Row& row : rows) {
        std::vector<char*> argv;
        for (const char* a : row.argv) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(mserial_cvec(int32_t(argv.size()), argv.data()), row.number)
            << argv.size() << " arguments";
    }
    EXPECT_EQ(mserial_cvec(0, nullptr), -1);
}

TEST_F(SerialModule, StartOpensThePortAndStopClosesIt) {
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(ser_ports[0].flags & kSerOpen);
    EXPECT_EQ(serial->descriptor, -1);
    EXPECT_EQ(serial->descriptor2, -1);
    // The refused second start must leave the open port alone: the stop further down still finds
    // it open and answers 0.
    EXPECT_EQ(serial->start(serial), -1) << "already started";
    for (int i = 1; i < kSerPorts; ++i) EXPECT_TRUE(ser_ports[i].flags & kSerConfigured);
    EXPECT_EQ(serial->stop(serial), 0);
    EXPECT_FALSE(ser_ports[0].flags & kSerOpen);
    EXPECT_EQ(serial->stop(serial), -1) << "not started";
}

TEST_F(SerialModule, WithoutCvecStartSucceedsButNothingGetsThrough) {
    // Without "-cvec" the number stays -1, and start still reports success. A caller learns that
    // no port is open only from the operations that follow.
    ASSERT_EQ(configure({"client"}), 0);
    EXPECT_EQ(p()->handler, -1);
    ASSERT_EQ(serial->start(serial), 0);
    EXPECT_FALSE(ser_ports[0].flags & kSerOpen);
    EXPECT_EQ(serial->write(serial, reinterpret_cast<const uint8_t*>("AT\r"), 3), -1);
    EXPECT_EQ(serial->nread(serial), -1);
    EXPECT_EQ(serial->eof(serial), -1);
    EXPECT_EQ(serial->wait(serial, 5), 1) << "a closed port counts as a line that is gone";
}

TEST_F(SerialModule, ConfigureRefusesAModuleNotOnTheStream) {
    module* other = mserial_create();
    std::vector<char*> none;
    EXPECT_EQ(mserial_configure(handle.stream, other, 0, 0, 0, 9600, 10, nullptr, 0, none.data()),
              -1);
    EXPECT_EQ(mserial_resume(handle.stream, other), -1);
    mserial_destroy(other);
}

// The three answers of nread are a count, 0 for an open line with nothing waiting, and -1 for a
// line that is gone. The read empties the queue before the line drops, so no unread bytes are
// involved in the -1.
TEST_F(SerialModule, NreadTellsWaitingBytesEmptyOrGone) {
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(serial->nread(serial), 0);
    line.feed("abc");
    settle();
    EXPECT_EQ(serial->nread(serial), 3);
    uint8_t buf[8];
    EXPECT_EQ(serial->read(serial, buf, 8), 3);
    line.lines = kLineCts | kLineDcd; // DSR off, detection on
    settle();
    EXPECT_EQ(serial->nread(serial), -1);
    EXPECT_EQ(serial->eof(serial), 1);
}

TEST_F(SerialModule, ZeroSecondWaitIsOnePassWithOneIdleCall) {
    ASSERT_EQ(start(), 0);
    // A limit of 0 still makes one full pass, idle routine included. The answer is 0 when nothing
    // came and 1 when there is something to read.
    EXPECT_EQ(serial->wait(serial, 0), 0);
    EXPECT_EQ(g_idle_calls, 1);
    line.feed("x");
    settle();
    ASSERT_GT(ser_ports[0].rx->count, 0) << "the byte waits in the driver's ring";
    EXPECT_EQ(serial->wait(serial, 0), 1);
    EXPECT_EQ(g_idle_calls, 2);
}

TEST_F(SerialModule, TimedWaitEndsOnTheClockAndTheIdleRoutineCancelsIt) {
    ASSERT_EQ(start(), 0);
    // Each step of the test clock is 100 ms, so a three-second wait takes many passes but no real
    // three seconds.
    clock_step_ms() = 100;
    std::time_t t0 = pc_time();
    EXPECT_EQ(serial->wait(serial, 3), 0);
    EXPECT_GE(pc_time() - t0, 3);
    EXPECT_GT(g_idle_calls, 3) << "the idle routine runs on every pass";
    // The cancel number is compared with the running count, so the count goes back to 0 before
    // each wait that is to be cancelled.
    g_idle_calls = 0;
    g_idle_cancel_at = 5;
    EXPECT_EQ(serial->wait(serial, 24), -1);
    EXPECT_EQ(g_idle_calls, 5);
    g_idle_calls = 0;
    g_idle_cancel_at = 3;
    EXPECT_EQ(serial->wait(serial, -1), -1) << "even the wait without a limit can be cancelled";
}

TEST_F(SerialModule, ReadTakesWhatArrivesWhileItReadsAndNoMore) {
    ASSERT_EQ(start(), 0);
    std::string first(30, '1'), second(50, '2');
    line.feed(first);
    settle();
    ASSERT_GE(serial->poll(serial), 0);
    EXPECT_EQ(p()->rxq->count, 30);
    // The first 30 bytes are already in the module's queue and these 50 are still on the line when
    // the read begins, so a result of 80 shows that it collects from both.
    line.feed(second);
    std::vector<uint8_t> buf(120, 0xEE);
    EXPECT_EQ(serial->read(serial, buf.data(), 100), 80);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 80), first + second);
    // Only the bytes from 100 on must be untouched, because the read was given room for 100 and
    // may use all of it.
    for (size_t i = 100; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
    EXPECT_EQ(serial->read(serial, buf.data(), 100), 0) << "nothing waiting, not blocking";
}

TEST_F(SerialModule, ReadqMovesTheWholeQueue) {
    ASSERT_EQ(start(), 0);
    line.feed("queued bytes");
    settle();
    CLIST* q = qcreate(handle.stream->pool);
    // The answer 0 means success, not a length; the twelve bytes are counted in the destination
    // queue.
    EXPECT_EQ(serial->readq(serial, q), 0);
    EXPECT_EQ(q->count, 12);
    EXPECT_EQ(p()->rxq->count, 0);
    qflush(q);
    qdestroy(q);
}

TEST_F(SerialModule, WriteGoesToTheLineAndIsTraced) {
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(serial->write(serial, reinterpret_cast<const uint8_t*>("hello"), 5), 5);
    settle();
    EXPECT_EQ(line.sent, "hello");
    EXPECT_TRUE(trace.has(": send(5 bytes)"));
    EXPECT_TRUE(trace.has("pserial: ser_write(5 bytes)"));
    // Once the line has taken everything, the room is the whole transmit ring again.
    EXPECT_EQ(serial->txroom(serial), ser_ports[0].tx->size);
}

// The flush before a modem escape waits for the last byte to leave the chip at the port's
// speed, not just the ring: a line that takes nothing makes it give up once those bytes' time
// and a second have passed.
TEST_F(SerialModule, AFlushWaitsUntilTheLastByteHasLeftTheChip) {
    // Configured by hand because the fixture's helper fixes the speed at 115200, where 30 bytes
    // would leave too quickly to measure.
    args = {const_cast<char*>("client"), const_cast<char*>("-cvec"), const_cast<char*>("96")};
    ASSERT_EQ(
        mserial_configure(handle.stream, serial, 0, 0, 0, 300, 10, counting_idle, 3, args.data()),
        0);
    ASSERT_EQ(serial->start(serial), 0);
    pc_serial_set_paced(true);
    clock_step_ms() = 1;
    const std::string bytes(30, 'x'); // a second at 300 bit/s
    struct Row {
        bool accepting;
        int32_t result;
        uint64_t atLeastMs, atMostMs;
    } rows[] = {{true, 0, 950, 1100}, {false, 1, 1500, 2200}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.accepting);
        line.sent.clear();
        line.accepting = row.accepting;
        const uint64_t start = pc_ticks_ms();
        ASSERT_EQ(serial->write(serial, reinterpret_cast<const uint8_t*>(bytes.data()), 30), 30);
        EXPECT_GT(ser_txbusy(0), 10) << "what the chip's FIFO does not hold is in the ring";
        EXPECT_EQ(mserial_flush(serial), row.result);
        const uint64_t took = pc_ticks_ms() - start;
        EXPECT_GE(took, row.atLeastMs);
        EXPECT_LE(took, row.atMostMs);
        if (row.accepting) {
            EXPECT_EQ(line.sent, bytes);
            EXPECT_EQ(ser_txbusy(0), 0);
        }
    }
    // The refused row left its bytes unsent, so the line must take them before the next write is
    // measured.
    line.accepting = true;
    settle();
    // Cancel ends it, as any wait, unless the stream holds.
    g_idle_cancel_at = g_idle_calls + 1;
    ASSERT_EQ(serial->write(serial, reinterpret_cast<const uint8_t*>(bytes.data()), 30), 30);
    EXPECT_EQ(mserial_flush(serial), -1);
    serial->stop(serial);
    EXPECT_EQ(mserial_flush(serial), -1) << "no open port";
}

TEST_F(SerialModule, ControlOperationsAnswerAsTheStackExpects) {
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(serial->listen(serial, 5), 0);
    EXPECT_EQ(serial->connect(serial), 0);
    EXPECT_EQ(serial->hangup(serial), 0);
    EXPECT_EQ(serial->prod(serial), 0);
    // A nonzero argument is answered with 1, whatever its value.
    EXPECT_EQ(serial->dgram(serial, 7), 1);
    EXPECT_EQ(serial->dgram(serial, 0), 0);
    EXPECT_EQ(serial->block(serial, 1), 1);
    EXPECT_EQ(p()->blocking, 1);
    EXPECT_EQ(serial->block(serial, 0), 0);
    EXPECT_TRUE(trace.has("mserial block: 0"));
}

TEST_F(SerialModule, SuspendAndResumeKeepTheCall) {
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(mserial_suspend(handle.stream, serial), 0);
    EXPECT_FALSE(ser_ports[0].flags & kSerOpen);
    // The port closes but DTR stays up, since a modem commonly hangs up when DTR falls.
    EXPECT_TRUE(line.dtr);
    EXPECT_EQ(mserial_resume(handle.stream, serial), 0);
    EXPECT_TRUE(ser_ports[0].flags & kSerOpen);
}

TEST_F(SerialModule, CarrierDropIsEofUntilTheStop) {
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(serial->eof(serial), 0);
    // The same lines as before without DCD. The end is asked for twice because the answer must
    // last, not be used up by the first call.
    line.lines = kLineCts | kLineDsr;
    settle();
    EXPECT_EQ(serial->eof(serial), 1);
    EXPECT_EQ(serial->eof(serial), 1);
    EXPECT_EQ(serial->nread(serial), -1);
    EXPECT_EQ(serial->wait(serial, 10), 1);
}

namespace {
// A far end that says nothing and says so: no byte is ever ready, and nothing brings one.
class SilentLine : public FakeLine {
  public:
    bool ready() override { return false; }
    void wait_for(PcWaitSet&) override {}
};

// Processor time of the calling thread in seconds. It stands still while the thread sleeps, so
// comparing it with elapsed time tells waiting from spinning.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

// The hang-up's drain of a link whose far end has gone silent lasts until its limit, on the
// real clock, and waits meanwhile: its turns release their time slice, and the machine lets
// the time pass. A coarse bound on the processor, not a timing.
TEST_F(SerialModule, ADrainOnASilentFarEndEndsAtItsLimitWithoutSpinning) {
    SilentLine silent;
    pc_com_attach(0, &silent);
    ASSERT_EQ(configure({"client", "-cvec", "96"}), 0);
    module* link = dl_create();
    ASSERT_EQ(handle.push(link), 0);
    // Only the link is started here, yet the frame must reach the line, so its start has to bring
    // up the serial module below it.
    ASSERT_EQ(link->start(link), 0);
    // From here on time is real; on the stepped clock the limit would pass without any waiting to
    // measure.
    pc_clock_system();
    const uint8_t frame[] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(link->write(link, frame, int32_t(sizeof frame)), int32_t(sizeof frame));
    const double cpu_before = thread_seconds();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(dl_drain(handle.stream, link), -1) << "never acknowledged";
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double cpu = thread_seconds() - cpu_before;
    EXPECT_GE(wall, double(kDlDrainSeconds)) << "the drain's own limit";
    EXPECT_LT(cpu, 0.1 * wall) << cpu << " s of processor in " << wall << " s: the drain spun";
    EXPECT_FALSE(silent.sent.empty()) << "the frame went out";
    link->stop(link);
    handle.pop();
    dl_destroy(link);
    // The silent line ends with this function, while the serial module stays on the stream until
    // TearDown, so the port goes back to the fixture's line first.
    pc_com_attach(0, &line);
}
