// The data link module over a test wire, and against the test service's own link.
#include "comms/clientio/clientio.h"
#include "comms/mx328dl.h"
#include "comms/mx328dl_crc.h"
#include "link_wire.h"

#include "tests/support/frame_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testbytes::Bytes;
using testbytes::frameBytes;
using testbytes::hex;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The link on a test wire, over the test clock. The fixture below is one; a table builds one
// for each row, so no row sees what the one before it left in the link.
struct Link {
    // The clock is set before the link exists, so its timers start from manual time. The wire
    // module is pushed first and lies under the link, which sends and receives through it.
    Link() {
        pc_clock_manual(1000000);
        m_wireModule = wire_module_create(&wire);
        m_stream.push(m_wireModule);
        dl = dl_create();
        m_stream.push(dl);
        start();
    }
    // The link stops while the wire module is still beneath it, because stopping may still write.
    // Both modules leave the stream before they are freed. The clock is shared by the whole
    // process, so it is handed back, and two of these objects must not be alive at once.
    ~Link() {
        dl->stop(dl);
        m_stream.pop();
        m_stream.pop();
        dl_destroy(dl);
        module_free(m_wireModule);
        pc_clock_system();
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // A function of its own because ASSERT_EQ returns from the function it stands in and cannot be
    // used in a constructor. A failure therefore ends this function, not the test.
    void start() { ASSERT_EQ(dl->start(dl), 0); }
    dl_private* p() { return static_cast<dl_private*>(dl->priv); }
    int32_t write(const Bytes& b) { return dl->write(dl, b.data(), int32_t(b.size())); }
    // Reads until nothing is waiting; a dead link's -1 from nread ends the loop too. The break
    // covers a read that brings nothing although nread promised bytes, which would otherwise loop
    // for ever.
    Bytes readAll() {
        Bytes out;
        uint8_t buf[4096];
        while (dl->nread(dl) > 0) {
            int32_t n = dl->read(dl, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // Puts bytes on the wire and gives the link one turn, so a test can look at the replies
    // straight after it.
    void feed(const Bytes& b) {
        wire.put(b);
        dl_poll(dl);
    }
    // Clears only the blocking bit. Afterwards a write with a full window answers 0 instead of
    // waiting for an ACK.
    void nonBlocking() { p()->flags &= uint8_t(~kDlFlagBlock); }

    Wire wire;
    StreamHandle m_stream;
    module* m_wireModule = nullptr;
    module* dl = nullptr;
};

// The test framework builds a new fixture for each test, so every TEST_F gets a newly started link
// that numbers its frames from 0.
class DataLink : public ::testing::Test, protected Link {};

TEST_F(DataLink, FirstFrameOnTheLine) {
    EXPECT_EQ(write(hex("10 41")), 2);
    // The parts are 10 02 for the start, 00 for the frame number, 10 10 41 for the payload, 10 03
    // for the end and two check bytes. The payload's 10 is doubled so that it cannot be taken for
    // the start of a control sequence.
    EXPECT_EQ(wire.takeSent(), hex("10 02 00 10 10 41 10 03 CD F0"));
    EXPECT_EQ(p()->send_seq, 1);
}

TEST(DataLinkRows, ReceivingAnswers) {
    struct Row {
        std::string name;
        Bytes in;
        Bytes reply;
        Bytes delivered;
    };
    // In the replies, 10 06 n acknowledges frame n and 10 15 refuses. An ENQ, 10 05, asks for the
    // last answer again, and with no frame accepted yet that answer is a NAK. Number 128 marks a
    // datagram, which is delivered but gets no reply. In the last row 41 42 is thrown away,
    // because its frame never ended.
    Row rows[] = {
        {"frame taken and acknowledged", frameBytes(0, hex("41 10")), hex("10 06 00"),
         hex("41 10")},
        {"ENQ before anything is answered NAK", hex("10 05"), hex("10 15"), {}},
        {"a stray byte, then ENQ, is answered NAK", hex("55 10 05"), hex("10 15"), {}},
        {"ENQ after a frame repeats its ACK", cat({frameBytes(0, hex("41")), hex("10 05")}),
         hex("10 06 00 10 06 00"), hex("41")},
        {"a frame ahead is refused", frameBytes(2, hex("41")), hex("10 15"), {}},
        {"a bad check is refused", cat({hex("10 02 00 41 10 03 00 00")}), hex("10 15"), {}},
        {"a broken escape in a frame", hex("10 02 00 41 10 07"), hex("10 15"), {}},
        {"a datagram is delivered, unanswered", frameBytes(128, hex("42")), {}, hex("42")},
        {"a new STX restarts the frame", cat({hex("10 02 00 41 42"), frameBytes(0, hex("43"))}),
         hex("10 06 00"), hex("43")},
    };
    for (const Row& r : rows) {
        Link link;
        link.feed(r.in);
        EXPECT_EQ(link.wire.takeSent(), r.reply) << r.name;
        EXPECT_EQ(link.readAll(), r.delivered) << r.name;
    }
}

TEST_F(DataLink, AheadAndBehindExpected) {
    // Frames 0 to 4 leave the link expecting 5, far enough from 0 to send it numbers on both sides
    // of the expected one.
    for (uint8_t i = 0; i < 5; ++i) feed(frameBytes(i, {i}));
    EXPECT_EQ(readAll(), hex("00 01 02 03 04"));
    wire.takeSent();

    feed(cat({frameBytes(5, hex("05")), hex("10 05")}));
    EXPECT_EQ(wire.takeSent(), hex("10 06 05 10 06 05")) << "ENQ answered ACK 5";
    EXPECT_EQ(readAll(), hex("05"));

    feed(frameBytes(8, hex("08")));
    EXPECT_EQ(wire.takeSent(), hex("10 15")) << "ahead: NAK";
    EXPECT_EQ(p()->seq, 1);
    // Frame 4 was delivered long ago. It is acknowledged again because a peer that repeats it may
    // have missed the first ACK, and without that ACK it could not move on.
    feed(frameBytes(4, hex("04")));
    EXPECT_EQ(wire.takeSent(), hex("10 06 04")) << "behind: acknowledged again";
    EXPECT_EQ(readAll(), Bytes{}) << "and not delivered twice";
}

TEST_F(DataLink, WindowOfThree) {
    // Each frame on the line uses one of three credits, and its ACK gives the credit back.
    for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(write({i}), 1);
    wire.takeSent();
    nonBlocking();
    EXPECT_EQ(write(hex("03")), 0) << "no credit, not blocking: nothing queued";
    EXPECT_TRUE(wire.takeSent().empty());

    p()->flags |= kDlFlagBlock;
    wire.put(hex("10 06 00")); // the ACK the blocked write waits for
    // The blocked write has to read the line itself to find the ACK. It spends the credit that ACK
    // frees at once, so the count is back at 0 when it returns.
    EXPECT_EQ(write(hex("03")), 1);
    EXPECT_EQ(wire.takeSent(), frameBytes(3, hex("03")));
    EXPECT_EQ(p()->credits, 0);
}

TEST_F(DataLink, AckInTheMiddleOfAPayload) {
    for (uint8_t i = 0; i < 3; ++i) (void)write({i});
    // Acknowledges frames 0 and 1, which leaves only frame 2 for the ACK hidden in the payload
    // below.
    feed(hex("10 06 00 10 06 01"));
    wire.takeSent();
    Bytes f = frameBytes(0, hex("41 42 43"));
    // The first four bytes are 10 02 00 41, so the ACK lands between 41 and 42. The receiver can
    // tell it from data because a 10 that belongs to the payload would be doubled.
    Bytes mid(f.begin(), f.begin() + 4);
    mid.insert(mid.end(), {0x10, 0x06, 0x02});
    mid.insert(mid.end(), f.begin() + 4, f.end());
    feed(mid);
    EXPECT_EQ(p()->unacked.first, nullptr) << "frame 2 acknowledged";
    EXPECT_EQ(p()->credits, 3);
    EXPECT_EQ(readAll(), hex("41 42 43")) << "the frame around it intact";
}

TEST_F(DataLink, NakSendsTheWindowAgain) {
    for (uint8_t i = 0; i < 3; ++i) (void)write({i});
    wire.takeSent();
    feed(hex("10 15"));
    EXPECT_EQ(wire.takeSent(), cat({frameBytes(0, {0}), frameBytes(1, {1}), frameBytes(2, {2})}));
    // The counter goes up once for each time the window is sent again, not once for each frame, so
    // three repeated frames add 1.
    EXPECT_EQ(p()->requeues, 1);
    feed(hex("10 15")); // the copy sent again may be lost too: every NAK goes back
    EXPECT_EQ(wire.takeSent(), cat({frameBytes(0, {0}), frameBytes(1, {1}), frameBytes(2, {2})}));
    EXPECT_EQ(p()->requeues, 2);
}

// What an ACK that is not the oldest frame's does, with frames 0, 1 and 2 on the line. After a
// go-back the peer still answers the copies sent before it; going back on every such answer
// would turn one loss into a train of copies.
TEST(DataLinkRows, AckThatIsNotTheOldestFramesOne) {
    const Bytes window = cat({frameBytes(0, {0}), frameBytes(1, {1}), frameBytes(2, {2})});
    const Bytes nak = hex("10 15");
    // Numbers run from 0 to 127 and start over, so with 0 as the oldest frame out, 127 is the one
    // just before it and stands for an old frame.
    auto ack = [](uint8_t n) { return Bytes{0x10, 0x06, n}; };
    struct Row {
        const char* name;
        // An ASSERT inside one of these functions leaves only that function; the row itself
        // carries on.
        std::function<void(Link&)> before; // after the window went out
        Bytes ack;
        int requeues;
        Bytes sent; // on the line after the ACK
    };
    Row rows[] = {
        {"with no go-back, an old frame's ACK goes back", [](Link&) {}, ack(127), 1, window},
        {"with no go-back, a later frame's ACK goes back", [](Link&) {}, ack(1), 1, window},
        {"after a go-back, an old frame's ACK is let be",
         [&](Link& l) { l.feed(nak); },
         ack(127),
         1,
         {}},
        {"after a go-back, an outstanding frame's ACK still goes back: the oldest's was lost",
         [&](Link& l) { l.feed(nak); }, ack(2), 2, window},
        {"after a go-back on a later frame's ACK, an old frame's ACK is let be",
         [&](Link& l) { l.feed(ack(1)); },
         ack(127),
         1,
         {}},
        {"the oldest frame's ACK frees it after a go-back too",
         [&](Link& l) { l.feed(nak); },
         ack(0),
         1,
         {}},
        {"the answer to a probe goes back even after a go-back",
         [&](Link& l) {
             l.feed(nak);
             l.wire.takeSent();
             // Five seconds of silence bring a probe. Its answer tells what the peer has now, so
             // it cannot be a late reply to a copy sent before the go-back, and the window goes
             // out again.
             pc_clock_advance(5);
             dl_poll(l.dl);
             ASSERT_EQ(l.wire.takeSent(), hex("10 05"));
         },
         ack(127), 2, window},
        {"once a frame first sent after the go-back is acknowledged, old ACKs go back again",
         [&](Link& l) {
             l.feed(nak);
             // Frees the whole window, so frames 3 and 4 are sent for the first time after the
             // go-back. The ACK of 3 then shows that the peer has caught up, and the stale ACK of
             // 2 makes the link repeat the one frame left, which is 4.
             l.feed(cat({ack(0), ack(1), ack(2)}));
             ASSERT_EQ(l.write({3}), 1);
             ASSERT_EQ(l.write({4}), 1);
             l.feed(ack(3));
         },
         ack(2), 2, frameBytes(4, {4})},
    };
    for (const Row& r : rows) {
        Link link;
        link.nonBlocking();
        for (uint8_t i = 0; i < 3; ++i) ASSERT_EQ(link.write({i}), 1);
        r.before(link);
        // Drops the first window and whatever the preparation sent, so that the comparison below
        // sees only what the ACK caused.
        link.wire.takeSent();
        link.feed(r.ack);
        EXPECT_EQ(link.p()->requeues, r.requeues) << r.name;
        EXPECT_EQ(link.wire.takeSent(), r.sent) << r.name;
    }
}

TEST_F(DataLink, EnqScheduleAndDeadLink) {
    (void)write(hex("41"));
    wire.takeSent();
    std::vector<int> enqs;
    time_t start = pc_time();
    // Eighty half seconds cover 40 seconds. The first probe comes after 5 seconds and the others
    // every 4, up to 29, and then the link is declared dead. Anything but a probe or silence
    // fails, so an unanswered frame is not repeated on its own.
    for (int half = 1; half <= 80; ++half) {
        pc_clock_advance_ms(500);
        dl_poll(dl);
        Bytes out = wire.takeSent();
        if (out == hex("10 05"))
            enqs.push_back(int(pc_time() - start));
        else
            EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(enqs, (std::vector<int>{5, 9, 13, 17, 21, 25, 29}));
    EXPECT_TRUE(p()->flags & kDlFlagDead);
    EXPECT_EQ(dl->nread(dl), -1);
    EXPECT_EQ(dl->txroom(dl), -1);
    EXPECT_EQ(write(hex("42")), -1);
}

TEST_F(DataLink, LongStallGivesOneProbe) {
    (void)write(hex("41"));
    wire.takeSent();
    // Far more than the 29 seconds the whole probe schedule takes. The link had no turn in that
    // time, so it must not count the gap as missed answers: one probe goes out and the link lives.
    pc_clock_advance(120); // a game ran meanwhile
    for (int i = 0; i < 10; ++i) dl_poll(dl);
    EXPECT_EQ(wire.takeSent(), hex("10 05"));
    EXPECT_FALSE(p()->flags & kDlFlagDead);
    // Four seconds are the gap between later probes. Silence here and a probe one second later
    // show that the first gap of five is in force again.
    pc_clock_advance(4);
    dl_poll(dl);
    EXPECT_TRUE(wire.takeSent().empty()) << "the schedule starts again from the stall's end";
    pc_clock_advance(1);
    dl_poll(dl);
    EXPECT_EQ(wire.takeSent(), hex("10 05"));
}

TEST_F(DataLink, BlockedWriteEndsWhenTheLinkDies) {
    for (uint8_t i = 0; i < 3; ++i) (void)write({i});
    time_t start = pc_time();
    // The window is full and no ACK will come, so this write can end only when the link gives up.
    // The bound of 40 leaves room beyond the last probe at 29 seconds.
    EXPECT_EQ(write(hex("03")), -1);
    EXPECT_LE(pc_time() - start, 40) << "given up after the probes, not waiting for ever";
}

TEST_F(DataLink, DrainGivesUpAfterElevenSeconds) {
    (void)write(hex("41"));
    time_t start = pc_time();
    EXPECT_EQ(dl_drain(m_stream.stream, dl), -1);
    // The clock is read in whole seconds, and the eleven-second limit shows up as a difference of
    // 12.
    EXPECT_EQ(pc_time() - start, 12);

    // Never pushed, so each call that takes a stream and a module must refuse it, while the same
    // check on the real link answers 0.
    module* stray = dl_create();
    EXPECT_EQ(dl_drain(m_stream.stream, stray), -1) << "not on the stream";
    EXPECT_EQ(dl_reset(m_stream.stream, stray), -1);
    EXPECT_EQ(dl_check(m_stream.stream, stray), -1);
    EXPECT_EQ(dl_check(m_stream.stream, dl), 0);
    dl_destroy(stray);
}

TEST_F(DataLink, DrainEndsAtOnceWhenItsWaitIsCancelled) {
    (void)write(hex("41"));
    wire.cancelled = true; // Ctrl-C: the idle routine fails every wait
    time_t start = pc_time();
    EXPECT_EQ(dl_drain(m_stream.stream, dl), kDlDrainGivenUp) << "told apart from a time-out";
    EXPECT_EQ(pc_time() - start, 0) << "not the eleven seconds of a silent peer";
    EXPECT_EQ(wire.waits, 1);
}

// Once the visit ends, a goodbye that waits for room in a full window toward a silent peer
// and the drain after it share the drain's eleven seconds; a cancel in that wait, or one the
// caller met in a wait of its own (dl_give_up), gives up the drain too, and the drain says so.
TEST(DataLinkRows, TheEndingWaitsNoLongerThanTheDrain) {
    enum class Cut { None, InTheGoodbye, ByTheCaller };
    struct Row {
        Cut cut;
        int32_t wrote, drained;
        time_t atMost;
        const char* why;
    } rows[] = {
        {Cut::None, 0, -1, 12, "no press: the goodbye and the drain share the eleven seconds"},
        {Cut::InTheGoodbye, -1, kDlDrainGivenUp, 1, "Cancel pressed while the goodbye waits"},
        {Cut::ByTheCaller, 0, kDlDrainGivenUp, 1, "Cancel pressed in the caller's own wait"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Link l;
        // Fills the window, so that the goodbye below has to wait for a credit instead of going
        // out at once.
        for (uint8_t i = 0; i < 3; ++i) ASSERT_EQ(l.write({i}), 1);
        const time_t start = pc_time();
        // The limit starts here, before the goodbye. If the drain began its own count, a silent
        // peer could hold the ending for twice as long.
        ASSERT_EQ(dl_end(l.m_stream.stream, l.dl), 0);
        l.wire.cancel_once_drained = row.cut == Cut::InTheGoodbye;
        // Given up before the write, so the write finds no time left and answers 0, whereas a
        // cancel during its own wait answers -1.
        if (row.cut == Cut::ByTheCaller) {
            ASSERT_EQ(dl_give_up(l.m_stream.stream, l.dl), 0);
        }
        const int32_t wrote = l.write(hex("03"));
        EXPECT_EQ(wrote, row.wrote) << "not written";
        EXPECT_EQ(dl_drain(l.m_stream.stream, l.dl), row.drained);
        EXPECT_LE(pc_time() - start, row.atMost) << "not the link's 28 seconds of probes";
        // Shows that the shared limit or the cancel ended the wait, and not the link's own count
        // of unanswered probes.
        EXPECT_EQ(l.p()->flags & kDlFlagDead, 0) << "the link had not given up";
    }
    Link l;
    EXPECT_EQ(dl_end(l.m_stream.stream, nullptr), -1) << "not on the stream";
    EXPECT_EQ(dl_give_up(l.m_stream.stream, nullptr), -1) << "not on the stream";
}

TEST_F(DataLink, DrainSucceedsOnceAcknowledged) {
    ServiceLink peer;
    wire.peer = &peer;
    (void)write(hex("41 42"));
    // The answer 0 means that nothing is left unacknowledged, so the payload must already be with
    // the peer when the drain returns.
    EXPECT_EQ(dl_drain(m_stream.stream, dl), 0);
    std::vector<uint8_t> got;
    ASSERT_TRUE(peer.take(got));
    EXPECT_EQ(got, hex("41 42"));
}

TEST_F(DataLink, PeerRefusingEverythingKillsTheLink) {
    LinkFaults faults;
    faults.nak_all = true;
    ServiceLink peer(faults);
    wire.peer = &peer;
    (void)write(hex("41"));
    int polls = 0;
    // The loop does not move the clock, so it is the refusals, not the probe schedule, that must
    // end the link. The limit of 1000 only keeps a failing test from running for ever.
    while (!(p()->flags & kDlFlagDead) && polls < 1000) {
        dl_poll(dl);
        ++polls;
    }
    EXPECT_TRUE(p()->flags & kDlFlagDead);
    EXPECT_LT(polls, 200);
}

TEST_F(DataLink, ResetRenumbersFramesStillOutstanding) {
    ServiceLink peer;
    wire.peer = &peer;
    (void)write(hex("41"));
    dl_poll(dl);
    dl_poll(dl);
    EXPECT_EQ(p()->unacked.first, nullptr) << "frame 0 acknowledged";
    // Frames 1 and 2 go out and are lost; both ends then renumber.
    wire.peer = nullptr;
    (void)write(hex("42"));
    (void)write(hex("43"));
    wire.takeSent();
    peer.resetNumbering();
    // Frames 1 and 2 become 0 and 1 of the new count, which is why the next number is 2 at the
    // end. Under their old numbers the peer, now expecting 0, would refuse them as ahead.
    ASSERT_EQ(dl_reset(m_stream.stream, dl), 0);
    wire.peer = &peer;
    // Nothing else prompts the link to send the lost frames again, so a second passes on each
    // turn, enough for the probe after five.
    for (int i = 0; i < 20; ++i) {
        dl_poll(dl);
        pc_clock_advance(1);
    }
    std::vector<uint8_t> got, all;
    while (peer.take(got)) all.insert(all.end(), got.begin(), got.end());
    EXPECT_EQ(all, hex("41 42 43"));
    EXPECT_EQ(p()->unacked.first, nullptr);
    EXPECT_EQ(p()->tosend.first, nullptr);
    EXPECT_EQ(peer.counters().ahead, 0) << "no frame refused as ahead";
    EXPECT_EQ(p()->send_seq, 2);
}

TEST_F(DataLink, AfterResetEnqIsAnsweredNak) {
    feed(frameBytes(0, hex("41")));
    wire.takeSent();
    EXPECT_EQ(readAll(), hex("41"));
    // The reset also forgets the last frame accepted. Were it kept, the ENQ below would be
    // answered with an ACK of the old frame 0, and the peer would take its new frame 0 as
    // received.
    ASSERT_EQ(dl_reset(m_stream.stream, dl), 0);
    feed(hex("10 05"));
    EXPECT_EQ(wire.takeSent(), hex("10 15")) << "frame 0 of the new count has not come";
    feed(frameBytes(0, hex("42")));
    EXPECT_EQ(wire.takeSent(), hex("10 06 00"));
    EXPECT_EQ(readAll(), hex("42"));
}

TEST_F(DataLink, FramesAfterTheRenumberingMessageAreNotLost) {
    // The service's acknowledgement (frame 0) and its next frames, already numbered afresh,
    // arrive in one burst, before the reader has seen the acknowledgement.
    feed(cat({frameBytes(0, hex("41")), frameBytes(0, hex("42")), frameBytes(1, hex("43"))}));
    uint8_t buf[16];
    // One byte is all of the first frame, so the two behind it are still waiting when the
    // numbering changes.
    ASSERT_EQ(dl->read(dl, buf, 1), 1);
    EXPECT_EQ(buf[0], 0x41);
    // The second frame 0 counts as new only if its number is judged after this reset. Judged on
    // arrival it would be behind the expected 1 and dropped as a repeat, and 42 would be lost.
    ASSERT_EQ(dl_reset(m_stream.stream, dl), 0);
    EXPECT_EQ(readAll(), hex("42 43"));
    EXPECT_EQ(wire.takeSent(), hex("10 06 00 10 06 00 10 06 01"));
}

TEST_F(DataLink, ReaderBehindDoesNotStallAcknowledgements) {
    feed(cat({frameBytes(0, hex("41")), frameBytes(1, hex("42"))}));
    (void)write(hex("50"));
    wire.takeSent();
    // Our frame's ACK arrives behind a frame of the peer's that waits for the reader.
    feed(cat({frameBytes(2, hex("43")), hex("10 06 00")}));
    // None of the three payloads has been read yet, and still the ACK behind them is acted on.
    // Otherwise a slow reader would keep the window closed for its own writes.
    EXPECT_EQ(p()->unacked.first, nullptr);
    EXPECT_EQ(readAll(), hex("41 42 43"));
}

// One loss sends the window again once, or twice when it was an ACK (the ACK of a later frame,
// sent before the go-back, arrives after it), however many frames follow; against the test
// service's link, with its answers on the way long enough for the whole window to be out
// before the first comes back.
TEST(DataLinkRows, OneLossFewGoBacks) {
    struct Row {
        const char* name;
        LinkFaults faults;
        int goBacks;
    };
    auto with = [](auto set) {
        LinkFaults f;
        // A turn below lasts 100 ms and sends at most one frame, so all three frames of the window
        // are out by the third turn, while the first answer needs about seven.
        f.delay_ms = 700;
        set(f);
        return f;
    };
    Row rows[] = {
        {"the ACK of the first frame lost", with([](LinkFaults& f) { f.drop_acks = {1}; }), 2},
        {"the ACK of a later frame lost", with([](LinkFaults& f) { f.drop_acks = {4}; }), 2},
        {"a frame spoilt towards the service", with([](LinkFaults& f) { f.flip_bytes_in = {40}; }),
         1},
    };
    for (const Row& r : rows) {
        ServiceLink peer(r.faults); // outlives the link, which may still write as it stops
        Link link;
        link.nonBlocking();
        link.wire.peer = &peer;
        Bytes sent, got;
        // Sends 80 bytes as 40 frames of two, then goes on until nothing is queued or
        // unacknowledged. A thousand turns, or 100 seconds, is the most a failing row can take.
        for (int i = 0;
             i < 1000 && (sent.size() < 80 || link.p()->unacked.first || link.p()->tosend.first);
             ++i) {
            Bytes up{uint8_t(sent.size()), uint8_t(sent.size() + 1)};
            // A full window makes the write answer 0. The pair is then not recorded, and the same
            // two values are tried on the next turn, so the sequence has no gaps.
            if (sent.size() < 80 && link.write(up) == 2)
                sent.insert(sent.end(), up.begin(), up.end());
            pc_clock_advance_ms(100);
            dl_poll(link.dl);
        }
        Bytes part;
        while (peer.take(part)) got.insert(got.end(), part.begin(), part.end());
        EXPECT_EQ(got, sent) << r.name;
        EXPECT_EQ(link.p()->requeues, r.goBacks) << r.name;
        // A go-back repeats at most the three frames of a window, so the peer can see no more than
        // three duplicates for each.
        EXPECT_LE(peer.counters().duplicates, 3 * r.goBacks) << r.name;
    }
}

// A loss table: whatever the line does to single bytes and frames, every payload arrives
// exactly once and in order, both ways.
TEST(DataLinkRows, LossTable) {
    struct Row {
        const char* name;
        LinkFaults faults;
    };
    auto with = [](auto set) {
        LinkFaults f;
        set(f);
        return f;
    };
    Row rows[] = {
        {"clean line", {}},
        {"a byte dropped towards the client", with([](LinkFaults& f) { f.drop_bytes_out = {9}; })},
        {"a bit flipped towards the client", with([](LinkFaults& f) { f.flip_bytes_out = {30}; })},
        {"a byte dropped towards the service", with([](LinkFaults& f) { f.drop_bytes_in = {12}; })},
        {"a bit flipped towards the service", with([](LinkFaults& f) { f.flip_bytes_in = {25}; })},
        {"an ACK lost", with([](LinkFaults& f) { f.drop_acks = {1}; })},
        {"several ACKs lost", with([](LinkFaults& f) {
             f.drop_acks = {2, 3, 4};
         })},
        {"a frame duplicated", with([](LinkFaults& f) { f.duplicate_frames = {2}; })},
        {"a frame dropped", with([](LinkFaults& f) { f.drop_frames = {1}; })},
        {"a frame corrupted", with([](LinkFaults& f) { f.corrupt_frames = {3}; })},
        {"a frame NAKed", with([](LinkFaults& f) { f.nak_frames = {2}; })},
        {"delayed replies", with([](LinkFaults& f) { f.delay_ms = 2500; })},
        {"noise both ways", with([](LinkFaults& f) {
             // About one bit in 500 is wrong. The fixed seed makes the same bits fail on every
             // run, so a failure can be repeated.
             f.bit_error_rate = 2e-3;
             f.seed = 7;
         })},
    };
    for (const Row& r : rows) {
        ServiceLink peer(r.faults); // outlives the link, which may still write as it stops
        Link link;
        link.wire.peer = &peer;
        link.wire.wait_step_ms = 250;
        Bytes sentUp, sentDown, gotUp, gotDown;
        for (int i = 0; i < 12; ++i) {
            // Both payloads are full of 10 bytes, and the one going down has 10 followed by 03,
            // which would end the frame early if the 10 were not doubled.
            Bytes up{uint8_t(i), 0x10, uint8_t(0x20 + i), 0x10, 0x10};
            Bytes down{uint8_t(0x80 + i), 0x10, 0x03, 0x02};
            // The link blocks here, so with a full window the write waits until losses have been
            // repaired and an ACK comes. It must then take the whole payload.
            ASSERT_EQ(link.write(up), int32_t(up.size())) << r.name;
            sentUp.insert(sentUp.end(), up.begin(), up.end());
            peer.send(down.data(), down.size());
            sentDown.insert(sentDown.end(), down.begin(), down.end());
            Bytes more = link.readAll();
            gotDown.insert(gotDown.end(), more.begin(), more.end());
        }
        // Four hundred turns of 250 ms allow 100 seconds for repairs. All four conditions are
        // needed, because the last payload can arrive while an ACK for either side is still
        // missing.
        for (int i = 0; i < 400 && (gotDown.size() < sentDown.size() || !peer.idle() ||
                                    link.p()->unacked.first || link.p()->tosend.first);
             ++i) {
            pc_clock_advance_ms(250);
            // There is no separate poll in this loop: the nread inside readAll gives the link its
            // turn, even when no data is waiting.
            Bytes more = link.readAll();
            gotDown.insert(gotDown.end(), more.begin(), more.end());
        }
        Bytes part;
        while (peer.take(part)) gotUp.insert(gotUp.end(), part.begin(), part.end());
        EXPECT_EQ(gotUp, sentUp) << r.name;
        EXPECT_EQ(gotDown, sentDown) << r.name;
        EXPECT_FALSE(link.p()->flags & kDlFlagDead) << r.name;
    }
}

// ---- packets over the link -------------------------------------------------------------

// A link that never blocks, read a packet at a time.
struct PacketLink : Link {
    // Not blocking, so a packet cut short on the line gives an answer at once instead of waiting
    // for bytes that will not come.
    PacketLink() { nonBlocking(); }
    int32_t readPacket(uint8_t* buf, int32_t capacity) {
        return aread(m_stream.stream, buf, capacity, &dst, &src);
    }
    // Addresses read from a packet lie between 0 and 65535, so a -7 left after a read means the
    // output was not written.
    int32_t dst = -7, src = -7;
};

class Packets : public ::testing::Test, protected PacketLink {};

TEST_F(Packets, WriteIsOneFrame) {
    EXPECT_EQ(awrite(m_stream.stream, hex("61 62 63").data(), 3, 2, 0), 3);
    // The six header bytes are the total length, the destination and the source, each with its low
    // byte first. Here 09 00 is 6 + 3, 02 00 the destination and 00 00 the source.
    EXPECT_EQ(wire.takeSent(), frameBytes(0, hex("09 00 02 00 00 00 61 62 63")));
    nonBlocking();
    // The packet above still holds one credit, so two of these writes fill the window and the
    // third is refused. With no credit a packet write answers -1, where the link's own write
    // answers 0.
    for (int i = 0; i < 3; ++i) (void)write({uint8_t(i)});
    EXPECT_EQ(awrite(m_stream.stream, hex("61").data(), 1, 2, 0), -1) << "no window credit";
}

TEST(PacketRows, ReadTable) {
    struct Row {
        const char* name;
        Bytes line; // payload bytes of one frame from the service
        int32_t capacity;
        int32_t result;
        Bytes data;
        int32_t dst, src;
    };
    // The addresses are stored even when the packet fails: a total of 4 is less than the header's
    // 6 and gives -1, yet both addresses read 1. A header cut short leaves both at 0. In the last
    // row the bytes 01 80 are 8001 hex, or 32769, and not a negative number.
    Row rows[] = {
        {"a packet", hex("09 00 02 00 05 00 61 62 63"), 100, 3, hex("61 62 63"), 2, 5},
        {"an empty packet", hex("06 00 03 00 04 00"), 100, 0, {}, 3, 4},
        {"total below the header", hex("04 00 01 00 01 00"), 100, -1, {}, 1, 1},
        {"a short header", hex("09 00 02"), 100, 0, {}, 0, 0},
        {"a short payload", hex("09 00 02 00 05 00 61"), 100, 0, {}, 2, 5},
        {"addresses are unsigned 16 bits", hex("07 00 FF FF 01 80 41"), 10, 1, hex("41"), 65535,
         32769},
    };
    for (const Row& r : rows) {
        PacketLink link;
        link.feed(frameBytes(0, r.line));
        uint8_t buf[200] = {};
        EXPECT_EQ(link.readPacket(buf, r.capacity), r.result) << r.name;
        // Only a positive result says that the buffer holds data, so the rows with 0 or -1 check
        // just the result and the addresses.
        if (r.result > 0) {
            EXPECT_EQ(Bytes(buf, buf + r.result), r.data) << r.name;
        }
        EXPECT_EQ(link.dst, r.dst) << r.name;
        EXPECT_EQ(link.src, r.src) << r.name;
    }
}

TEST_F(Packets, OversizedPacketIsDroppedWhole) {
    // The total of 156 still fits in the low byte. The 150 data bytes are more than the 100 the
    // reader has room for, and all of them must leave the link, or the next read would take
    // leftover data for a header.
    Bytes big{150 + 6, 0, 1, 0, 2, 0};
    for (int i = 0; i < 150; ++i) big.push_back(uint8_t(i));
    feed(frameBytes(0, big));
    feed(frameBytes(1, hex("07 00 03 00 04 00 5A")));
    uint8_t buf[100];
    EXPECT_EQ(readPacket(buf, 100), -1);
    EXPECT_EQ(readPacket(buf, 100), 1) << "the next packet is read from its own header";
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(dst, 3);
    EXPECT_EQ(src, 4);
}

TEST_F(Packets, RememberedStream) {
    aset_stream(nullptr);
    uint8_t buf[4];
    EXPECT_EQ(anread(), -1);
    EXPECT_EQ(awrite_conn(buf, 1, 1, 1), -1);
    EXPECT_EQ(aread_conn(buf, 4, &dst, &src), -1);
    aset_stream(m_stream.stream);
    // Only the low 16 bits of an address are sent, so -1 goes out as FF FF.
    EXPECT_EQ(awrite_conn(hex("41").data(), 1, -1, 2), 1);
    EXPECT_EQ(wire.takeSent(), frameBytes(0, hex("07 00 FF FF 02 00 41")));
    feed(frameBytes(0, hex("07 00 01 00 02 00 42")));
    // This counts the bytes waiting, header included, so 7 is 6 + 1, while the read below answers
    // with the single data byte.
    EXPECT_EQ(anread(), 7);
    EXPECT_EQ(aread_conn(buf, 4, &dst, &src), 1);
    // The stream is remembered outside the fixture and ends with it, so it must be forgotten
    // before the test returns.
    aset_stream(nullptr);
}

} // namespace
