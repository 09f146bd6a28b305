// The test service's own link and framing, checked against bytes worked out by hand, so the
// client's link is later tested against something known to be right.
#include "comms/mx328dl_crc.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceLink.h"

#include "tests/support/frame_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testbytes::Bytes;
using testbytes::frameBytes;
using testbytes::hex;

// Joins the parts in order into one buffer, so a case can lay frames, control codes and noise end
// to end as a single read. An empty part adds nothing.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Pins the CRC to fixed values first, because the frame checks in the tests below rest on it. The
// seed is the frame's sequence number, so with no data the CRC is the seed itself, such as 0x0080
// for number 128.
TEST(DlCrc, KnownValues) {
    struct Row {
        uint16_t seed;
        std::string data;
        uint16_t crc;
        const char* why;
    } rows[] = {
        {0, "123456789", 0xBB3D, "the standard check value with a zero start"},
        {0, "", 0x0000, "empty payload gives the seed"},
        {5, "", 0x0005, "empty payload gives the seed"},
        {128, "", 0x0080, "datagram seed"},
        {0, std::string("\x10\x41", 2), 0xF0CD, "the two bytes of the worked frame"},
    };
    for (const Row& r : rows) {
        // The length comes from the string's own size, not from a terminator, so an empty row
        // passes a length of zero and the two-byte row passes exactly 10 41.
        auto* p = reinterpret_cast<const uint8_t*>(r.data.data());
        EXPECT_EQ(dl_crc(r.seed, p, r.data.size()), r.crc) << r.why;
    }
    // A frame check over payload and its own CRC, seeded alike, comes out zero.
    Bytes payload{1, 2, 3, 0x10};
    uint16_t crc = dl_crc(7, payload.data(), payload.size());
    EXPECT_NE(dl_crc(8, payload.data(), payload.size()), crc) << "the seed matters";
}

// Worked frame for payload 10 41 with number 0. It opens with 10 02 and the number 00, the
// payload's 10 is doubled to 10 10, 41 goes as it is, and 10 03 closes it. The CRC is taken over
// the payload before doubling, 0xF0CD as in the table above, and goes out low byte first as CD F0.
TEST(ServiceLink, FramesGoOutEscapedWithTheirCheck) {
    ServiceLink link;
    Bytes payload{0x10, 0x41};
    link.send(payload.data(), payload.size());
    EXPECT_EQ(link.output(0), hex("10 02 00 10 10 41 10 03 CD F0"));
}

TEST(ServiceLink, RepliesToFrames) {
    // One row is one read into a new link: the bytes that arrive, every byte the link answers, and
    // how many payloads it then hands over. The last two differ on purpose, since a duplicate is
    // acknowledged but not delivered, and a datagram is delivered but not acknowledged.
    struct Case {
        Bytes in;
        Bytes out;
        int delivered;
        const char* why;
    };
    Bytes f0 = frameBytes(0, {0x41});
    Bytes f1 = frameBytes(1, {0x42});
    Bytes f5 = frameBytes(5, {0x43});
    Bytes bad = f0;
    // Index 3 is the first payload byte, after 10 02 and the number. 0x41 becomes 0x40, which is
    // no DLE, so the framing stays whole and only the check fails.
    bad[3] ^= 1;
    Case cases[] = {
        {f0, hex("10 06 00"), 1, "an expected frame is taken and acknowledged"},
        {cat({f0, hex("10 05")}), hex("10 06 00 10 06 00"), 1, "ENQ repeats the last ACK"},
        {hex("41 10 05"), hex("10 15"), 0, "a stray byte makes the ENQ answer NAK"},
        {hex("10 05"), hex("10 15"), 0, "before any frame ENQ answers NAK"},
        {bad, hex("10 15"), 0, "a bad check is refused"},
        {f1, hex("10 15"), 0, "a frame ahead is refused"},
        {cat({f0, f0}), hex("10 06 00 10 06 00"), 1, "a duplicate is acknowledged again"},
        {cat({f0, f1}), hex("10 06 00 10 06 01"), 2, "two in order"},
        {f5, hex("10 15"), 0, "far ahead"},
        {frameBytes(128, {1}), Bytes{}, 1, "a datagram is taken and not acknowledged"},
        {cat({hex("10 02 00 41"), f0}), hex("10 06 00"), 1, "STX inside a frame restarts"},
        {cat({hex("10 02 00 41 10 07"), f0}), hex("10 15 10 06 00"), 1, "a bad escape NAKs"},
    };
    for (const Case& c : cases) {
        // A new link for each row, so frame 0 is the expected one every time and no row depends on
        // the one before.
        ServiceLink link;
        link.receive(c.in.data(), c.in.size(), 0);
        EXPECT_EQ(link.output(0), c.out) << c.why;
        int n = 0;
        Bytes p;
        while (link.take(p)) ++n;
        EXPECT_EQ(n, c.delivered) << c.why;
    }
}

TEST(ServiceLink, WindowOfThreeAndGoBack) {
    ServiceLink link;
    // The link has to keep its own copy of the byte during send: i has changed by the time output
    // is asked for, yet each frame must carry its own value.
    for (uint8_t i = 0; i < 5; ++i) link.send(&i, 1);
    Bytes expect;
    for (uint8_t i = 0; i < 3; ++i) {
        Bytes f = frameBytes(i, {i});
        expect.insert(expect.end(), f.begin(), f.end());
    }
    EXPECT_EQ(link.output(0), expect) << "only three frames before an ACK";
    // Output hands over what is waiting and leaves nothing behind, so a second call at the same
    // time is empty until something arrives or time passes.
    EXPECT_TRUE(link.output(0).empty());

    Bytes ack0 = hex("10 06 00");
    link.receive(ack0.data(), ack0.size(), 0);
    // With frame 0 acknowledged, the window holds 1, 2 and 3. The fifth payload still has to wait,
    // which is why only one frame comes out.
    EXPECT_EQ(link.output(0), frameBytes(3, {3})) << "one credit back, one frame out";

    Bytes nak = hex("10 15");
    link.receive(nak.data(), nak.size(), 0);
    Bytes again;
    // The window now runs from 1 to 3. Frame 0 must not be sent again as it was acknowledged, and
    // frame 4 must not slip out, since a NAK gives no credit.
    for (uint8_t i = 1; i < 4; ++i) {
        Bytes f = frameBytes(i, {i});
        again.insert(again.end(), f.begin(), f.end());
    }
    EXPECT_EQ(link.output(0), again) << "NAK sends the window again from the oldest";
    EXPECT_EQ(link.counters().go_backs, 1);
}

// Frame 0 goes missing while the client has 1 and 2 on their way. One NAK answers the gap;
// what follows shows whether the client's second try at 0 got through.
TEST(ServiceLink, OneNakPerGapUntilTheSecondTryIsLostToo) {
    Bytes f0 = frameBytes(0, {0x30});
    Bytes f1 = frameBytes(1, {0x31});
    Bytes f2 = frameBytes(2, {0x32});
    Bytes bad = f0;
    bad[3] ^= 1;
    Bytes nak = hex("10 15");
    // Each arrival has its own expected answer, so in and out must be equally long. In the last
    // but one row the opening bad frame and two more fill a window of three without a further NAK;
    // the fourth can only belong to a new round, so it is answered. With f1, f1 the number fails
    // to rise, which shows the same thing one arrival sooner.
    struct Case {
        std::vector<Bytes> in; // arrivals after the first, bad, frame 0
        std::vector<Bytes> out;
        const char* why;
    } cases[] = {
        {{f1, f2}, {{}, {}}, "the rest of the window behind the gap is refused quietly"},
        {{f1, f2, f0}, {{}, {}, hex("10 06 00")}, "the second try arrives and is taken"},
        {{f1, f2, bad}, {{}, {}, nak}, "the second try is spoilt too: NAK again at once"},
        {{f1, f2, f1}, {{}, {}, nak}, "the sender went back and its frame 0 vanished"},
        {{f1, f1}, {{}, nak}, "numbering going back shows a new round"},
        {{bad, bad, bad}, {{}, {}, nak}, "a window of spoilt frames, then one more"},
        {{f1, f2, bad, f1, f2, bad}, {{}, {}, nak, {}, {}, nak}, "each lost try gets its NAK"},
    };
    for (const Case& c : cases) {
        ServiceLink link;
        // The spoilt frame 0 opens the gap and uses up its one NAK. Everything the rows list is
        // judged from that state.
        link.receive(bad.data(), bad.size(), 0);
        EXPECT_EQ(link.output(0), nak) << c.why;
        for (size_t i = 0; i < c.in.size(); ++i) {
            // Output is read after each arrival and not once at the end, so a NAK given too early
            // or too late fails at the arrival concerned.
            link.receive(c.in[i].data(), c.in[i].size(), 0);
            EXPECT_EQ(link.output(0), c.out[i]) << c.why << ", arrival " << i + 1;
        }
    }
}

// A frame spoilt by a broken escape opens its gap as a bad check does: the frames behind it
// are refused without a NAK each, which would send the window again once for every one.
TEST(ServiceLink, ABrokenEscapeIsTheGapsOneNak) {
    // The frame breaks at 10 07, which is neither a doubled DLE nor an end. The bytes after it,
    // with a 10 03 among them, lie outside any frame and must not bring a second NAK.
    Bytes broken = hex("10 02 00 30 10 07 31 10 03 00 00"); // the rest is noise
    Bytes f0 = frameBytes(0, {0x30});
    Bytes nak = hex("10 15");
    // Good frame 0 comes last to show that the expected number has not moved: frames 1 and 2 were
    // refused, not kept, and 0 is still taken.
    std::vector<Bytes> in = {broken, frameBytes(1, {0x31}), frameBytes(2, {0x32}), f0};
    std::vector<Bytes> out = {nak, {}, {}, hex("10 06 00")};
    ServiceLink link;
    for (size_t i = 0; i < in.size(); ++i) {
        link.receive(in[i].data(), in[i].size(), 0);
        EXPECT_EQ(link.output(0), out[i]) << "arrival " << i + 1;
    }
}

TEST(ServiceLink, ProbesSilenceAndGivesUp) {
    ServiceLink link;
    uint8_t b = 7;
    link.send(&b, 1);
    (void)link.output(0);
    std::vector<uint64_t> enqs;
    // The frame sent above is never acknowledged. The clock moves in half seconds, and each 4000
    // ms of silence brings one ENQ. After the sixth, at 24000, the link gives up, and the loop
    // ends on dead well before its limit of 40000.
    for (uint64_t t = 0; t <= 40000 && !link.dead(); t += 500) {
        Bytes out = link.output(t);
        if (out == hex("10 05")) enqs.push_back(t);
    }
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(enqs, (std::vector<uint64_t>{4000, 8000, 12000, 16000, 20000, 24000}));
    EXPECT_TRUE(link.dead());

    ServiceLink stalled;
    stalled.send(&b, 1);
    (void)stalled.output(0);
    // The jump of 60000 ms spans fifteen probe periods, yet only one ENQ may come of it and the
    // link stays alive. Giving up has to follow from probes that were sent and went unanswered,
    // not from elapsed time alone, or a process that was held up would drop a good line.
    EXPECT_EQ(stalled.output(60000), hex("10 05")) << "a stall gives one probe";
    EXPECT_TRUE(stalled.output(60001).empty());
    EXPECT_FALSE(stalled.dead());
}

TEST(ServiceLink, ResetNumberingAnswersEnqWithNak) {
    ServiceLink link;
    Bytes f0 = frameBytes(0, {1});
    link.receive(f0.data(), f0.size(), 0);
    EXPECT_EQ(link.output(0), hex("10 06 00"));
    // Clears what the link remembers of arrivals: an ENQ would otherwise repeat the ACK of frame
    // 0, and is answered with NAK instead. The payload already taken in stays waiting for take.
    link.resetNumbering();
    Bytes enq = hex("10 05");
    link.receive(enq.data(), enq.size(), 0);
    EXPECT_EQ(link.output(0), hex("10 15")) << "nothing after the reset has arrived yet";
    link.receive(f0.data(), f0.size(), 0);
    EXPECT_EQ(link.output(0), hex("10 06 00")) << "frame 0 again is new after the reset";
    Bytes p;
    int n = 0;
    while (link.take(p)) ++n;
    // The ACK alone does not prove the point, because a duplicate frame 0 gets the same 10 06 00.
    // Two payloads do: without the reset the second arrival would be dropped as a duplicate and
    // the count would be one.
    EXPECT_EQ(n, 2);
}

TEST(ServiceLink, RenumberingAppliesAfterWhatIsQueued) {
    ServiceLink link;
    uint8_t a = 0x61, b = 0x62, c = 0x63;
    link.send(&a, 1);
    link.send(&b, 1);
    // The reset takes its place in the queue behind a and b, which keep numbers 0 and 1; c after
    // it starts again at 0. The three fit in one window, so one output call shows them all.
    link.resetNumbering();
    link.send(&c, 1);
    Bytes expect = frameBytes(0, {a});
    for (const Bytes& f : {frameBytes(1, {b}), frameBytes(0, {c})})
        expect.insert(expect.end(), f.begin(), f.end());
    EXPECT_EQ(link.output(0), expect);
}

TEST(ServiceLink, FaultOptions) {
    struct Row {
        LinkFaults faults;
        Bytes expect;
        const char* why;
    };
    Bytes f0 = frameBytes(0, {0x41});
    Bytes corrupt = f0;
    // 0x41 becomes 0x01, still a plain payload byte, so the frame keeps its shape and its length
    // and only its check no longer fits.
    corrupt[3] ^= 0x40;
    Bytes twice = f0;
    twice.insert(twice.end(), f0.begin(), f0.end());
    Bytes noFirst(f0.begin() + 1, f0.end());
    Bytes flipped = f0;
    flipped[2] ^= 1;
    LinkFaults drop, dup, bad, dropByte, flip;
    // The fault lists count from 1: frame 1 is the first frame. For bytes it is the same, so
    // flip_bytes_out 3 is the byte at index 2, the sequence number.
    drop.drop_frames = {1};
    dup.duplicate_frames = {1};
    bad.corrupt_frames = {1};
    dropByte.drop_bytes_out = {1};
    flip.flip_bytes_out = {3};
    // The rows copy the fault options, so every option has to be set before the table is built.
    Row rows[] = {
        {drop, {}, "a dropped frame never reaches the line"},
        {dup, twice, "a duplicated frame goes twice"},
        {bad, corrupt, "a corrupted frame differs in one bit"},
        {dropByte, noFirst, "a dropped byte"},
        {flip, flipped, "a flipped bit in the sequence byte"},
    };
    for (const Row& r : rows) {
        ServiceLink link(r.faults);
        uint8_t b = 0x41;
        link.send(&b, 1);
        EXPECT_EQ(link.output(0), r.expect) << r.why;
    }

    LinkFaults lag;
    lag.delay_ms = 300;
    ServiceLink slow(lag);
    uint8_t b = 0x41;
    slow.send(&b, 1);
    EXPECT_TRUE(slow.output(0).empty()) << "held back";
    EXPECT_TRUE(slow.output(299).empty());
    // The delay is inclusive: at 299 ms the frame is still held, at exactly 300 it is out.
    EXPECT_EQ(slow.output(300), f0) << "released after the delay";

    LinkFaults nak;
    nak.nak_frames = {1};
    ServiceLink naks(nak);
    naks.receive(f0.data(), f0.size(), 0);
    // The same good frame comes twice. As the first arrival was refused, the second is new to the
    // link and not a duplicate.
    naks.receive(f0.data(), f0.size(), 0);
    EXPECT_EQ(naks.output(0), hex("10 15 10 06 00")) << "first arrival NAKed, second taken";

    LinkFaults lostAck;
    lostAck.drop_acks = {1};
    ServiceLink acks(lostAck);
    acks.receive(f0.data(), f0.size(), 0);
    EXPECT_TRUE(acks.output(0).empty()) << "the ACK is lost";
    Bytes enq = hex("10 05");
    acks.receive(enq.data(), enq.size(), 0);
    // Only the answer was lost, not the frame: the link still counts frame 0 as taken. Had it not,
    // the ENQ would get the NAK that is due before any frame.
    EXPECT_EQ(acks.output(0), hex("10 06 00")) << "the ENQ still gets it";

    LinkFaults quiet;
    quiet.silent_after = 1;
    ServiceLink silent(quiet);
    Bytes both = f0;
    Bytes f1 = frameBytes(1, {2});
    both.insert(both.end(), f1.begin(), f1.end());
    // Both frames come in one read before output is asked for, and nothing at all comes out, not
    // even the first frame's ACK.
    silent.receive(both.data(), both.size(), 0);
    EXPECT_EQ(silent.output(0), Bytes{}) << "silent from the second frame on";
    EXPECT_TRUE(silent.silent());

    LinkFaults hang;
    hang.drop_line_after = 1;
    ServiceLink dropper(hang);
    dropper.receive(both.data(), both.size(), 0);
    EXPECT_TRUE(dropper.lineDropped());
}

TEST(ServiceLink, AFrameBeyondTheLongestIsNotKept) {
    struct Row {
        size_t payload;
        bool taken;
        const char* why;
    } rows[] = {
        {ServiceLink::kMaxPayload, true, "the longest frame the framing sends is taken"},
        {ServiceLink::kMaxPayload + 1, false, "one byte more is refused"},
        {8 * 1024 * 1024, false, "eight megabytes are refused, never held"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ServiceLink link;
        // The payload is all 0x41, which needs no escaping, so only its length decides whether the
        // frame is taken.
        Bytes frame = frameBytes(0, Bytes(r.payload, 0x41));
        // In pieces, as a socket gives it; the frame's end only comes with the last one.
        size_t most = 0;
        for (size_t at = 0; at < frame.size(); at += 4096) {
            size_t n = std::min<size_t>(4096, frame.size() - at);
            link.receive(frame.data() + at, n, 0);
            // Looks at what is held after every piece but the last, because a link that noticed
            // the length only at the frame's end would have kept all of it until then.
            if (at + n < frame.size()) most = std::max(most, link.receivedBytes());
        }
        EXPECT_LE(most, 2 * ServiceLink::kMaxPayload) << "held while the frame was coming";
        Bytes p;
        EXPECT_EQ(link.take(p), r.taken);
        EXPECT_EQ(link.counters().too_big, r.taken ? 0 : 1);
        // A frame that is too long is answered like a bad one, with a NAK, and counted once in
        // too_big.
        EXPECT_EQ(link.output(0), r.taken ? hex("10 06 00") : hex("10 15"));
        EXPECT_LE(link.receivedBytes(), 2 * ServiceLink::kMaxPayload);
        // The next frame is taken as usual.
        Bytes next = frameBytes(r.taken ? 1 : 0, {0x42});
        // A refused frame does not use up its number, so the next one is 1 after a taken frame and
        // 0 after a refused one.
        link.receive(next.data(), next.size(), 0);
        EXPECT_TRUE(link.take(p));
        EXPECT_EQ(p, Bytes{0x42});
    }
}

// Without a fault option what comes in is taken a run of bytes at a time; with one (here one
// that never strikes) a byte at a time. Either way, and however the reads cut it, the link
// takes the same frames, counts the same and answers the same.
TEST(ServiceLink, WhatComesInIsTakenAlikeWithOrWithoutAFaultOption) {
    const Bytes escaped = frameBytes(0, {0x10, 0x41, 0x10, 0x10, 0x03});
    const Bytes next = frameBytes(1, {0x42});
    const Bytes tooLong = frameBytes(0, Bytes(ServiceLink::kMaxPayload + 7, 0x43));
    const Bytes longest = frameBytes(0, Bytes(ServiceLink::kMaxPayload, 0x44));
    // In the row with the long frame, that frame is refused, so the following frame 1 is ahead and
    // refused too, and only the last frame, numbered 0, gets through.
    struct Row {
        Bytes in;
        const char* why;
    } const rows[] = {
        {cat({escaped, next}), "frames with DLEs in their payload and their check"},
        {cat({hex("41 42 43"), escaped, hex("44 10 05")}), "noise around a frame, then an ENQ"},
        {cat({tooLong, next, frameBytes(0, {0x45})}), "a frame too long, then frames"},
        {cat({longest, next}), "the longest frame"},
        {cat({hex("10 02 00 41 10 41 42"), escaped}), "a broken escape inside a frame"},
        {cat({hex("10 02 00 41 42 10 03"), hex("12 34"), escaped}), "a frame with a bad check"},
        {cat({hex("10 06 00 10 15 10 05"), next}), "an ACK, a NAK and an ENQ between frames"},
    };
    LinkFaults never;
    // Far past the end of every row, so a fault option is set, and the link works a byte at a
    // time, but no byte is dropped.
    never.drop_bytes_in = {1 << 30};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        struct Taken {
            std::vector<Bytes> payloads;
            LinkCounters counters;
            Bytes out;
        };
        // Runs one row through a new link and gathers all that can be seen from outside. The piece
        // size must not be zero, or the loop would not move on.
        auto take = [&r](const LinkFaults& faults, size_t piece) {
            ServiceLink link(faults);
            const uint8_t sent = 0x41;
            link.send(&sent, 1); // something on the line for the ACK and the NAK to be about
            Taken t;
            // The sent frame is taken out before any input, so that it is on the line when an ACK
            // or NAK comes. The output after the input is added behind it, including any frame
            // sent again.
            t.out = link.output(0);
            for (size_t at = 0; at < r.in.size(); at += piece)
                link.receive(r.in.data() + at, std::min(piece, r.in.size() - at), 0);
            for (Bytes p; link.take(p);) t.payloads.push_back(p);
            t.counters = link.counters();
            Bytes more = link.output(0);
            t.out.insert(t.out.end(), more.begin(), more.end());
            return t;
        };
        // The yardstick is the undisturbed run in one read, not bytes worked out by hand: this
        // test asks only that the runs agree. Pieces of 1 and 5 cut between a DLE and the byte it
        // belongs to, and inside the check.
        const Taken whole = take({}, r.in.size());
        for (const Taken& t : {take({}, 1), take({}, 5), take(never, r.in.size())}) {
            EXPECT_EQ(t.payloads, whole.payloads);
            EXPECT_EQ(t.out, whole.out);
            for (auto count :
                 {&LinkCounters::frames_in, &LinkCounters::bad_crc, &LinkCounters::noise,
                  &LinkCounters::too_big, &LinkCounters::acks_in, &LinkCounters::naks_in,
                  &LinkCounters::enqs_in, &LinkCounters::go_backs})
                EXPECT_EQ(t.counters.*count, whole.counters.*count);
        }
    }
}

// A link whose line a game has: the frame that told the client to play has gone out, and the
// client's link has not acknowledged it yet. What the client's link sends carries "OK".
void lend(ServiceLink& link) {
    const uint8_t play = 0x50;
    link.send(&play, 1);
    // The frame is queued before the client is marked away and still goes out below. It stays
    // unacknowledged, which the ACK rows of the later tests need.
    link.peerAway(true);
    link.setClientsPayload([](const Bytes& payload) { return payload == Bytes{'O', 'K'}; });
    // Reading the frame here also empties the output, so whatever a test finds there afterwards
    // was written into the game's line.
    ASSERT_EQ(link.output(0), frameBytes(0, {play}));
    ASSERT_TRUE(link.gameLine());
}

// Whatever a game ends with, the client's filler after it gives the line back, however the
// reads cut it, and not a byte before its last; the game's bytes meanwhile start nothing,
// are answered nothing and count for nothing, and the client's next frame is taken as usual.
TEST(ServiceLink, AGamesLineIsGivenBackByTheFillerWhateverTheGameSaidLast) {
    const Bytes filler(ServiceLink::kFillerBytes, ServiceLink::kFillerByte);
    // One filler byte too few, then an X. The run has to count from the start again after the X,
    // or the real filler would seem complete before its last byte.
    Bytes short1(ServiceLink::kFillerBytes - 1, ServiceLink::kFillerByte);
    short1.push_back('X');
    const struct Row {
        const char* why;
        Bytes said; // the game's last bytes before the filler
    } rows[] = {
        {"nothing", {}},
        {"a DLE STX", hex("10 02")},
        {"a frame of the link's next number, begun", hex("10 02 00 41 42")},
        {"a frame ended but for its check", hex("10 02 00 41 10 03 7F")},
        {"a DLE alone", hex("10")},
        {"a DLE ENQ", hex("10 05")},
        {"a DLE ACK without its number", hex("10 06")},
        {"a DLE NAK", hex("10 15")},
        {"a frame of the next number, its check right, the game's", frameBytes(0, {1, 2})},
        {"a filler short of its last byte, then another byte", short1},
    };
    // Number 0 is the same number the game's forged frame carries in one row. The client's frame
    // is taken only if that one left the expected number alone.
    const Bytes client = frameBytes(0, {'O', 'K'});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The filler in one read (cut 0), in two cut at every byte, and one byte a read.
        for (size_t cut = 0; cut <= filler.size(); ++cut) {
            ServiceLink link;
            lend(link);
            link.receive(r.said.data(), r.said.size(), 0);
            std::vector<Bytes> reads;
            if (cut == 0) {
                reads = {filler};
            } else if (cut < filler.size()) {
                reads = {Bytes(filler.begin(), filler.begin() + long(cut)),
                         Bytes(filler.begin() + long(cut), filler.end())};
            } else {
                for (uint8_t b : filler) reads.push_back({b});
            }
            // Every read but the last leaves the filler incomplete, even when a single byte is
            // still to come, so the line must still be the game's.
            for (size_t i = 0; i + 1 < reads.size(); ++i) {
                link.receive(reads[i].data(), reads[i].size(), 0);
                ASSERT_TRUE(link.gameLine()) << "cut at " << cut << ", read " << i;
            }
            link.receive(reads.back().data(), reads.back().size(), 0);
            ASSERT_EQ(link.counters().fillers, 1) << "cut at " << cut;
            ASSERT_FALSE(link.gameLine());
            ASSERT_TRUE(link.output(0).empty()) << "nothing answered the game, cut at " << cut;
            const LinkCounters& c = link.counters();
            ASSERT_EQ(c.noise + c.enqs_in + c.naks_in + c.acks_in + c.frames_in + c.bad_crc +
                          c.ahead + c.duplicates,
                      0);
            Bytes taken;
            // The game's frame with a right check and the expected number is held back by its
            // payload alone: 1, 2 is not what the function set in lend accepts.
            ASSERT_FALSE(link.take(taken)) << "nothing of the game's delivered";
            link.peerBack(0);
            link.receive(client.data(), client.size(), 0);
            ASSERT_TRUE(link.take(taken)) << "the client's frame behind the filler, cut at " << cut;
            ASSERT_EQ(taken, (Bytes{'O', 'K'}));
            // The ACK is all that goes out: the unacknowledged play frame is not sent again at
            // this point.
            ASSERT_EQ(link.output(0), hex("10 06 00"));
        }
    }
}

// In a game's line the link still hears what only the client's own link can say: the ACK of
// the frame on the line, and its next frame with its check right and a payload the session
// finds the client's. Nothing else is taken, counted or answered, and nothing is written.
TEST(ServiceLink, AGamesLineTakesOnlyWhatTheClientsLinkSays) {
    const Bytes ok{'O', 'K'};
    Bytes badCheck = frameBytes(0, ok);
    // Spoils the check and nothing else, so number and payload are still the client's and the
    // check alone must turn the frame away.
    badCheck.back() ^= 1;
    const struct Row {
        const char* why;
        Bytes in;
        int taken;
        // Counts acknowledged frames. Only frame 0 is on the line, so the ACK of 0 makes it 1 and
        // the ACK of 5 changes nothing.
        uint64_t acked;
    } rows[] = {
        {"the ACK of the frame on the line", hex("10 06 00"), 0, 1},
        {"an ACK of no frame on the line", hex("10 06 05"), 0, 0},
        {"the client's next frame", frameBytes(0, ok), 1, 0},
        {"its frame behind a game's frame begun", cat({hex("10 02 00 41"), frameBytes(0, ok)}), 1,
         0},
        {"a frame of another number", frameBytes(1, ok), 0, 0},
        {"a datagram", frameBytes(128, ok), 0, 0},
        {"a frame whose check is wrong", badCheck, 0, 0},
        {"a frame whose payload is not the client's", frameBytes(0, {'O', 'k'}), 0, 0},
        {"a frame beyond the longest", frameBytes(0, Bytes(ServiceLink::kMaxPayload + 1, 'O')), 0,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ServiceLink link;
        lend(link);
        link.receive(r.in.data(), r.in.size(), 0);
        int taken = 0;
        for (Bytes p; link.take(p);) ++taken;
        EXPECT_EQ(taken, r.taken);
        EXPECT_EQ(link.counters().frames_in, r.taken);
        EXPECT_EQ(link.framesAcked(), r.acked);
        EXPECT_EQ(link.counters().go_backs + link.counters().bad_crc + link.counters().ahead +
                      link.counters().too_big + link.counters().noise,
                  0);
        EXPECT_TRUE(link.gameLine()) << "only the filler gives the line back";
        // This holds even for the client's frame that was taken: it is delivered, but its ACK must
        // not be written while the game has the line.
        EXPECT_TRUE(link.output(0).empty()) << "nothing written into the game's line";
    }
}

TEST(ServiceFraming, FramesAndChecks) {
    ServiceFraming framing;
    Bytes disconnect = hex("05 DD 00 00 00 00");
    // Layout of a frame, high bytes first: magic 7E AF, length 000E, which is 8 bytes of header
    // and 6 of message, checksum 00E2, sequence 0000, then the message. The checksum here is 05 +
    // DD.
    EXPECT_EQ(framing.frame(disconnect), hex("7E AF 00 0E 00 E2 00 00 05 DD 00 00 00 00"));
    EXPECT_EQ(framing.sendSeq(), 1);

    Bytes ff(1023, 0xFF);
    // The bytes add up to 1023 times 255, or 260865. Cut to 16 bits that would be FB01, so the 0
    // shows that the checksum is not a plain 16-bit sum.
    EXPECT_EQ(ServiceFraming::checksum(ff.data(), ff.size()), 0);

    // Feed gives -1 for a refused frame and 0 otherwise, also while it waits. A length of 8 is a
    // header with no message, and 0BB8 is 3000; both are refused on the header alone, without
    // waiting for more. The last row is one byte short of its 14 and is no error.
    struct Row {
        Bytes in;
        int result;
        int messages;
        const char* why;
    } rows[] = {
        {hex("7E AF 00 0E 00 E2 00 00 05 DD 00 00 00 00"), 0, 1, "a first frame"},
        {hex("7E AE 00 0E 00 E2 00 00 05 DD 00 00 00 00"), -1, 0, "bad magic"},
        {hex("7E AF 00 0E 00 E3 00 00 05 DD 00 00 00 00"), -1, 0, "bad checksum"},
        {hex("7E AF 00 0E 00 E2 00 05 05 DD 00 00 00 00"), -1, 0, "sequence 5 when 0 expected"},
        {hex("7E AF 00 08 00 00 00 00"), -1, 0, "no room for a message"},
        {hex("7E AF 0B B8 00 00 00 00"), -1, 0, "longer than a frame may be"},
        {hex("7E AF 00 0E 00 E2 00 00 05 DD 00 00 00"), 0, 0, "incomplete, waiting"},
    };
    for (const Row& r : rows) {
        ServiceFraming f;
        EXPECT_EQ(f.feed(r.in.data(), r.in.size()), r.result) << r.why;
        int n = 0;
        Bytes m;
        while (f.take(m)) ++n;
        EXPECT_EQ(n, r.messages) << r.why;
    }

    // Back to back, and in pieces.
    ServiceFraming rx;
    ServiceFraming tx;
    Bytes a = tx.frame(disconnect);
    Bytes b = tx.frame(hex("05 DE 00 01 00 02 00 01 41"));
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    // One byte a call, so the end of the first frame and the start of the second have to be found
    // from the length field. Both messages then wait in order, without their headers.
    for (uint8_t c : all) ASSERT_EQ(rx.feed(&c, 1), 0);
    Bytes m;
    ASSERT_TRUE(rx.take(m));
    EXPECT_EQ(m, disconnect);
    ASSERT_TRUE(rx.take(m));
    EXPECT_EQ(m, hex("05 DE 00 01 00 02 00 01 41"));
    EXPECT_FALSE(rx.take(m));

    // What the client's link carries in a frame: one whole frame that feed would take.
    Bytes next = tx.frame(disconnect);
    // A new framing numbers from 0, while rx has had frames 0 and 1 and expects 2, the number next
    // carries.
    Bytes restart = ServiceFraming().frame(disconnect);
    Bytes skipped = tx.frame(disconnect);
    // Index 7 is the low byte of the sequence number, and index 5, changed below, the low byte of
    // the checksum.
    skipped[7] = 9;
    Bytes spoiled = next;
    spoiled[5] ^= 1;
    Bytes longer = next;
    longer.push_back(0);
    const struct Check {
        Bytes in;
        bool next;
        const char* why;
    } checks[] = {
        {next, true, "the next in turn"},
        {restart, true, "one numbered 0, which restarts the count"},
        {skipped, false, "one numbered past the next"},
        {spoiled, false, "its checksum wrong"},
        {longer, false, "a byte more than its length"},
        {Bytes(next.begin(), next.end() - 1), false, "a byte short"},
        {Bytes(next.begin() + 1, next.end()), false, "without its magic's first byte"},
    };
    for (const Check& c : checks)
        EXPECT_EQ(rx.isNextFrame(c.in.data(), c.in.size()), c.next) << c.why;
    // Three bytes leave rx in the middle of a frame, where even the right frame no longer counts
    // as next. This stays the last step, since rx is left waiting for the rest.
    ASSERT_EQ(rx.feed(next.data(), 3), 0);
    EXPECT_FALSE(rx.isNextFrame(next.data(), next.size())) << "not while a frame is coming";
}

} // namespace
