// The service link endpoint: frames over a byte stream held in memory, read and written by the
// test service's own framing.
#include "base/ErrorList.h"
#include "message/ByteStream.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceMessages.h"

#include "tests/support/frame_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testbytes::Bytes;
using testbytes::hex;

// A byte stream held in memory: what is written is kept, what the test puts in is read.
class MemoryStream : public ByteStream {
  public:
    // The base class gets the same ErrorList that the test hands to the bus, so failures from
    // either side land in one list.
    explicit MemoryStream(ErrorList* errors) : ByteStream(errors) {}
    // Copies what is there, up to n bytes, and never blocks. A short count is normal, so a caller
    // must cope with a frame that arrives in parts.
    int read(uint8_t* buffer, int n) override {
        int k = 0;
        while (k < n && pos < in.size()) buffer[k++] = in[pos++];
        // An empty read sets bit 0 of the inherited m_flags; asking for zero bytes leaves the
        // flags alone.
        if (k == 0 && n > 0) m_flags |= 1;
        return k;
    }
    // Takes at most room bytes per call and returns the count taken. room is not reduced by
    // writing, so it limits each call and not the total.
    int write(const uint8_t* buffer, int n) override {
        int k = n < room ? n : room;
        out.insert(out.end(), buffer, buffer + k);
        return k;
    }
    // The subtraction cannot wrap, because read stops advancing pos at in.size().
    int available() override { return int(in.size() - pos); }
    int fd() override { return -1; }
    int wait(int) override { return waitResult; }
    void put(const Bytes& b) { in.insert(in.end(), b.begin(), b.end()); }

    Bytes in, out;
    size_t pos = 0;
    int room = 1 << 20;
    int waitResult = 0;
};

// Frames as the test service builds them.
Bytes frameOf(ServiceFraming& f, const Message& m) {
    // The framing object is changed by this call: each frame uses up its next sequence number. The
    // order in which a test builds frames therefore matters, even for a frame that is never sent.
    return f.frame(messageBytes(m));
}

// Removes one record and gives its text. An empty list gives "", which lets a table row state "no
// error" as an empty string.
std::string popText(ErrorList& errors) {
    std::unique_ptr<ErrorRecord> r(errors.pop());
    return r ? r->text : "";
}

class Framing : public ::testing::Test {
  protected:
    // Declaration order matters: stream takes the address of errors, and bus the addresses of
    // both, so the bus must be built last and destroyed first.
    ErrorList errors;
    MemoryStream stream{&errors};
    FramedBus bus{&stream, "C", &errors};
};

TEST_F(Framing, FirstFrameOfALink) {
    bus.write(Cdisconnect());
    // The length 00 0E is 14: eight bytes of frame header plus a six-byte message. The E2 equals
    // the sum of the message bytes, 05 + DD.
    EXPECT_EQ(stream.out, hex("7E AF 00 0E 00 E2 00 00 05 DD 00 00 00 00"));
    bus.write(Cdisconnect());
    // The first frame fills 14 bytes, so 14 + 7 is the last header byte of the second frame.
    EXPECT_EQ(stream.out[14 + 7], 1) << "the next frame carries sequence 1";
    EXPECT_EQ(errors.lastResult(), 0);
    Bytes ff(1023, 0xFF);
    // These bytes add up to 1023 * 255 = 260865, yet the result must be 0, so the checksum is not
    // simply the plain sum.
    EXPECT_EQ(FramedBus::checksum(ff.data(), ff.data() + ff.size()), 0);
}

TEST_F(Framing, ReceiveTable) {
    ServiceFraming peer;
    Bytes hello = frameOf(peer, Phello(1, String("abc")));
    Bytes ack = frameOf(peer, Plogin_ack(0, 1234));
    struct Row {
        const char* name;
        Bytes in;
        int ready;
        const char* error;
    };
    Bytes badMagic = hello;
    badMagic[1] = 0xAE;
    // Makes sure there are bytes after the eight-byte header, so the last byte changed below
    // belongs to the message and not to the header.
    ASSERT_GT(hello.size(), 8u);
    Bytes badSum(hello.begin(), hello.end() - 1);
    // Flipping one bit of the message while the header keeps its old checksum makes the two
    // disagree.
    badSum.push_back(uint8_t(hello[hello.size() - 1] ^ 1));
    // ready gives 1 for a complete frame, 0 while bytes are still due and -1 for a broken link.
    // Announced lengths are checked from both ends: 0x0BB8 is 3000, and 4 is less than the header
    // itself. A length of 0x0C leaves four bytes for a message whose own header needs six.
    Row rows[] = {
        {"a frame", hello, 1, ""},
        {"bad magic", badMagic, -1, "bad message (magic)"},
        {"bad checksum", badSum, -1, "bad message (crc)"},
        {"a header announcing 3000 bytes", hex("7E AF 0B B8 00 00 00 00"), -1, "buffer full"},
        {"a header announcing 4 bytes", hex("7E AF 00 04 00 00 00 00"), -1, "buffer full"},
        {"a header with no message", hex("7E AF 00 08 00 00 00 00"), -1, "bad message (length)"},
        {"a header with half a message", hex("7E AF 00 0C 00 00 00 00 05 DD 00 00"), -1,
         "bad message (length)"},
        {"incomplete", Bytes(hello.begin(), hello.end() - 1), 0, ""},
    };
    for (const Row& r : rows) {
        // A new list, stream and bus for each row, since a failed bus stays failed and would spoil
        // the rows after it.
        ErrorList list;
        MemoryStream s(&list);
        FramedBus b(&s, "C", &list);
        s.put(r.in);
        EXPECT_EQ(b.ready(), r.ready) << r.name;
        EXPECT_EQ(popText(list), r.error) << r.name;
        // The error record has already been popped here, so the repeated result must come from the
        // bus and not from the list.
        EXPECT_EQ(b.ready(), r.ready) << r.name << ": the state sticks";
    }
    (void)ack;
}

TEST_F(Framing, SequenceRules) {
    ServiceFraming peer;
    // One framing object builds both frames, so they carry sequences 0 and 1.
    Bytes f0 = frameOf(peer, Phello(1, String("a")));
    Bytes f1 = frameOf(peer, Phello(2, String("b")));
    stream.put(f0);
    stream.put(f1);
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(bus.ready(), 1);
        std::unique_ptr<Message> m(bus.read());
        auto* h = message_cast<Phello>(m.get());
        ASSERT_TRUE(h);
        EXPECT_EQ(h->available, i) << "back to back, one at a time";
    }
    EXPECT_EQ(bus.ready(), 0);
    EXPECT_EQ(bus.expectedSequence(), 2);

    // A peer that starts again from 0 is followed; one that skips is not.
    ServiceFraming again;
    stream.put(frameOf(again, Phello(3, String(""))));
    ASSERT_EQ(bus.ready(), 1);
    // read hands the message over to its caller, who has to delete it.
    delete bus.read();
    EXPECT_EQ(bus.sendSequence(), 0) << "our own numbering restarts too";
    // This frame takes sequence 1 and is overwritten unsent, which is what leaves a gap before the
    // next one.
    Bytes skip = frameOf(again, Phello(4, String("")));
    skip = frameOf(again, Phello(4, String(""))); // sequence 2 where 1 is due
    stream.put(skip);
    EXPECT_EQ(bus.ready(), -1);
    EXPECT_EQ(popText(errors), "bad message (sequence)");
}

TEST_F(Framing, FrameInPieces) {
    ServiceFraming peer;
    Bytes f = frameOf(peer, Phello(1, String("pieces")));
    // The first cut falls inside the eight-byte frame header, the second five bytes into the
    // message, and the last at the end of the frame.
    size_t cuts[] = {3, 13, f.size()};
    size_t at = 0;
    int completions = 0;
    for (size_t cut : cuts) {
        stream.put(Bytes(f.begin() + long(at), f.begin() + long(cut)));
        at = cut;
        // Asking after every piece makes the bus keep a partial frame between calls; only the last
        // piece may complete it.
        if (bus.ready() == 1) ++completions;
    }
    EXPECT_EQ(completions, 1);
    std::unique_ptr<Message> m(bus.read());
    ASSERT_TRUE(message_cast<Phello>(m.get()));
    EXPECT_EQ(message_cast<Phello>(m.get())->traceNickname, String("pieces"));
}

// The frames are well formed, so ready accepts them. The message inside is decoded only by read,
// which returns null, and from then on the bus reports -1. The first row's kind, 07 FB, is 2043.
TEST_F(Framing, BadMessageInAGoodFrameIsDropped) {
    struct Row {
        const char* name;
        Bytes message;
    } rows[] = {
        {"a kind outside the catalogue", hex("07 FB 00 00 00 00")},
        {"a body cut short", hex("08 05 00 00 00 00 00 01 00 09 61")},
    };
    for (const Row& r : rows) {
        ErrorList list;
        MemoryStream s(&list);
        FramedBus b(&s, "C", &list);
        ServiceFraming peer;
        s.put(peer.frame(r.message));
        ASSERT_EQ(b.ready(), 1) << r.name;
        EXPECT_EQ(b.read(), nullptr) << r.name;
        EXPECT_EQ(b.ready(), -1) << r.name;
    }
}

TEST_F(Framing, WriteFailures) {
    Block big(std::vector<uint8_t>(3000, 7).data(), 3000);
    bus.write(PloadChunk(1, big, 3000));
    EXPECT_TRUE(stream.out.empty()) << "too large for a frame: nothing sent";
    EXPECT_EQ(bus.sendSequence(), 0) << "and no number used up";
    EXPECT_EQ(popText(errors), "write overflow");

    ErrorList list;
    MemoryStream s(&list);
    FramedBus b(&s, "C", &list);
    // The frame needs 14 bytes and the stream takes five of them.
    s.room = 5;
    b.write(Cdisconnect());
    EXPECT_EQ(popText(list), "write failed") << "a short write is a failure";
}

TEST_F(Framing, Wait) {
    EXPECT_EQ(bus.wait(0), nullptr) << "nothing there: time-out";
    EXPECT_EQ(errors.lastResult(), 0);
    ServiceFraming peer;
    stream.put(frameOf(peer, Plogin_ack(5, 77)));
    // waitResult is still 0, so this message comes from the bytes already on the stream.
    std::unique_ptr<Message> m(bus.wait(0));
    ASSERT_TRUE(message_cast<Plogin_ack>(m.get()));
    EXPECT_EQ(message_cast<Plogin_ack>(m.get())->serverTime, 77);
    stream.waitResult = -1;
    EXPECT_EQ(bus.wait(3), nullptr);
    EXPECT_EQ(popText(errors), "error while waiting");
}

} // namespace
