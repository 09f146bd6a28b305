/*
 * Exercises a bus that keeps encoded messages in a buffer of fixed size and rebuilds them on
 * reading. Writing stores a message's bytes, queued counts the bytes not yet read, and read
 * returns new messages in the order written. The tests fill the buffer to the last byte, go one
 * byte over, and keep it in use for thousands of messages. A refused message must leave what is
 * already queued intact. The two ways in differ on failure: write reports to the error list, post
 * only returns a result.
 */
#include "helpers.h"

#include "base/log.h"
#include "message/Channel.h"
#include "message/QueueBus.h"
#include "message/pump.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Byte i holds i * 7 modulo 256, so a piece that comes back shifted shows up when a single byte is
// checked.
Block steppedBlock(int n) {
    Block block;
    EXPECT_TRUE(block.resize(n));
    for (int i = 0; i < n; ++i) block.data()[i] = uint8_t(i * 7);
    return block;
}

// A file piece whose whole encoded form takes `total` bytes: header 6, name 2, block 2 + n,
// length 4.
AloadFile pieceOf(int total) {
    // 14 is the sum of the fixed parts, 6 + 2 + 2 + 4, so total must not be less than that.
    const int n = total - 14;
    return AloadFile("", steppedBlock(n), n);
}

// Empties the list and keeps only the text popped last, so a second call cannot find the same
// report again.
std::string lastReport(ErrorList& errors) {
    String text, last;
    while (errors.popMessage(text)) last = text;
    return last.c_str();
}

TEST(QueueBus, ReadersGetTheirOwnCopiesInOrder) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    Mbadnickname a("first");
    Mkey b(27);
    bus.write(a);
    bus.write(b);
    // The queue must hold the text as it was at the time of writing; the first message read still
    // says "first".
    a.reason = "changed after writing";
    MessagePtr one(bus.read());
    MessagePtr two(bus.read());
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), static_cast<Message*>(&a));
    EXPECT_EQ(printed(*one), "Mbadnickname[0,0][first]");
    EXPECT_EQ(printed(*two), "Mkey[0,0][27]");
    EXPECT_EQ(bus.read(), nullptr);
}

TEST(QueueBus, EmptyBusIsNotReady) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    EXPECT_EQ(bus.ready(), 0);
    EXPECT_EQ(bus.read(), nullptr);
    bus.write(Mshow());
    EXPECT_EQ(bus.ready(), 1);
    MessagePtr show(bus.read());
    EXPECT_EQ(bus.ready(), 0);
    EXPECT_EQ(bus.queued(), 0);
}

TEST(QueueBus, MessageOfExactlyTheBufferSizeFits) {
    ErrorList errors;
    QueueBus bus("A", &errors);
    bus.write(pieceOf(QueueBus::queueSize));
    EXPECT_EQ(errors.lastResult(), 0);
    // queued counts bytes, not messages: one piece fills the whole buffer.
    EXPECT_EQ(bus.queued(), QueueBus::queueSize);
    MessagePtr piece(bus.read());
    const AloadFile* file = message_cast<AloadFile>(piece.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->data.length(), QueueBus::queueSize - 14);
    EXPECT_EQ(file->length, QueueBus::queueSize - 14);
}

// One byte too many: refused whole, reported, and the queue stays as it was.
TEST(QueueBus, MessageTooBigIsRefusedWholeWithWriteOverflow) {
    ErrorList errors;
    QueueBus bus("A", &errors);
    bus.write(Mkey(13));
    bus.write(pieceOf(QueueBus::queueSize + 1));
    // The result is read before lastReport, which empties the list.
    EXPECT_EQ(errors.lastResult(), -6);
    EXPECT_NE(lastReport(errors).find("write overflow"), std::string::npos);
    // Only the first key is left: six bytes of header and two for its int16. Nothing of the
    // refused piece may remain in front of the next message.
    EXPECT_EQ(bus.queued(), 8);
    bus.write(Mkey(27));
    MessagePtr first(bus.read()), second(bus.read());
    EXPECT_EQ(printed(*first), "Mkey[0,0][13]");
    EXPECT_EQ(printed(*second), "Mkey[0,0][27]");
    EXPECT_EQ(bus.ready(), 0);
}

// A queue that is never quite empty must not run out of room.
TEST(QueueBus, AlwaysOneMessageUnreadNeverOverflows) {
    // Each message takes 10 bytes, a header of 6 and an int32. The loop writes before it reads, so
    // at most 20 bytes wait while some 50,000 pass through; that works only if the space of read
    // messages is used again.
    ErrorList errors;
    QueueBus bus("I", &errors);
    bus.write(Mboard_join(0));
    for (int i = 1; i < 5000; ++i) {
        bus.write(Mboard_join(i));
        MessagePtr older(bus.read());
        ASSERT_EQ(message_cast<Mboard_join>(older.get())->id, i - 1);
    }
    EXPECT_EQ(errors.lastResult(), 0);
    EXPECT_EQ(bus.queued(), 10);
}

// A file piece of about 2 KB arriving while a small answer is still unread.
TEST(QueueBus, LargePieceFitsAfterReadSpaceIsReclaimed) {
    ErrorList errors;
    QueueBus bus("A", &errors);
    bus.write(Mbadnickname("a reason long enough to take some room"));
    bus.write(Mkey(1));
    MessagePtr first(bus.read());
    // With the first message read, only the key's 8 bytes count, so room is queueSize - 8. A piece
    // of that size fits only if the space in front of the unread key is reclaimed, and the key
    // must survive this.
    const int room = QueueBus::queueSize - bus.queued();
    bus.write(pieceOf(room));
    EXPECT_EQ(errors.lastResult(), 0);
    MessagePtr key(bus.read()), piece(bus.read());
    EXPECT_EQ(key->kind(), kind::Mkey);
    const AloadFile* file = message_cast<AloadFile>(piece.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->data.length(), room - 14);
    // 5 * 7 = 35, a check that the contents arrived in place and not just the length.
    EXPECT_EQ(file->data.data()[5], uint8_t(35));
}

TEST(QueueBus, MessageWithANullTextIsNotQueued) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    Mbadnickname broken("x");
    // Leaves the message without a text, which cannot be encoded.
    broken.reason.release();
    bus.write(Mkey(1));
    bus.write(broken);
    // Written after the failure to show that the broken message left no partial bytes between the
    // two keys.
    bus.write(Mkey(2));
    EXPECT_NE(lastReport(errors).find("bad outstring"), std::string::npos);
    MessagePtr one(bus.read()), two(bus.read());
    EXPECT_EQ(printed(*one), "Mkey[0,0][1]");
    EXPECT_EQ(printed(*two), "Mkey[0,0][2]");
    EXPECT_EQ(bus.read(), nullptr);
}

// The write is accepted and the kind is replaced on reading. The origin comes through unchanged,
// and the error list ends with result -7.
TEST(QueueBus, KindOutsideTheCatalogueReadsAsMunknown) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    Message odd(2043);
    odd.setOrigin(4);
    bus.write(odd);
    MessagePtr back(bus.read());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind(), kind::Munknown);
    EXPECT_EQ(back->origin().value(), 4);
    EXPECT_EQ(errors.lastResult(), -7);
}

TEST(QueueBus, TracesEveryWriteOnlyWhenTracing) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    // The trace stream is global, so the current one is kept and put back before the test ends.
    std::ostream* saved = traceStream;
    setTraceStream(nullptr);
    bus.write(Mkey(27)); // nothing to see, nothing crashes
    std::ostringstream trace;
    setTraceStream(&trace);
    Mboot_begin boot;
    bus.write(boot);
    Ulogin login("ABC", "pw", 42);
    bus.write(login);
    setTraceStream(saved);
    // The key written while tracing was off does not appear, and the login's password field is
    // left empty.
    EXPECT_EQ(trace.str(), "L<<Mboot_begin[0,0][]\nL<<Ulogin[0,0][ABC,,42]\n");
}

TEST(QueueBus, RoutesAsARoutingBus) {
    ErrorList errors;
    QueueBus bus("U", &errors);
    // The bus and the recorders are declared before rootChannel, so they outlive the channel that
    // points to them.
    Recorder root, session("session");
    Channel rootChannel(&bus, &root);
    // Allocated on the heap so that it can be deleted halfway through, which hands the bus back to
    // the root channel.
    auto* sessionChannel = new Channel(&bus, &session);
    bus.write(Udisconnect());
    pump(&bus);
    delete sessionChannel;
    bus.write(Udisconnect());
    pump(&bus);
    EXPECT_EQ(session.kinds.size(), 1u);
    // One each: the newest channel alone gets the first message, and the root gets the second only
    // after that channel is gone.
    EXPECT_EQ(root.kinds.size(), 1u);
}

} // namespace

// A writer that fails its own request takes post: a message that cannot be queued whole is
// refused by the result alone, the list stays clean, and the queue goes on as before.
TEST(QueueBus, PostRefusesWhatDoesNotFitWithoutAReport) {
    // The key written first takes 8 bytes, so a piece of queueSize - 8 fills the queue exactly and
    // one more byte is too many.
    struct Row {
        int total; // the piece's whole encoded size
        bool fits;
        const char* why;
    } rows[] = {
        {QueueBus::queueSize - 8, true, "fits beside the key already queued"},
        {QueueBus::queueSize - 7, false, "one byte too many beside it"},
        {QueueBus::queueSize + 1, false, "larger than the whole queue"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ErrorList errors;
        QueueBus bus("U", &errors);
        bus.write(Mkey(13));
        EXPECT_EQ(bus.fits(pieceOf(r.total)), r.fits);
        // The piece is built afresh for fits and for post. fits only answers the question: the
        // byte count checked below includes the piece once.
        EXPECT_EQ(bus.post(pieceOf(r.total)), r.fits ? 0 : -1);
        EXPECT_EQ(errors.lastResult(), 0) << "nothing for the readers to stop on";
        EXPECT_EQ(bus.queued(), r.fits ? QueueBus::queueSize : 8);
        MessagePtr first(bus.read());
        EXPECT_EQ(printed(*first), "Mkey[0,0][13]");
        // Null when the piece was refused, since the key was then the only message.
        MessagePtr second(bus.read());
        EXPECT_EQ(second != nullptr, r.fits);
        ASSERT_EQ(bus.post(Mkey(27)), 0) << "the queue works on";
        MessagePtr next(bus.read());
        EXPECT_EQ(printed(*next), "Mkey[0,0][27]");
    }
}
