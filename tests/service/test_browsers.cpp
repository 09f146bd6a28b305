/*
 * Checks the browsers that page server tables to a screen, with the test playing the server by
 * hand-built replies. A request goes out through fidOpen, fidNext or fidClose, its reply comes
 * back through fidReply, and fidPoll then hands out a due record as an Anext. The screen's side is
 * read from the drained answers, the server's side from the packets the link recorded. The calls
 * share the globals fidTable, recordTable and vkErrorText, so what one call leaves there decides
 * how the next one behaves. A browser takes one request at a time: until the reply arrives, a
 * further next or close is refused.
 */
#include "client2_support.h"

#include "message/RecordTable.h"
#include "service/Browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
// Packs the records back to back, as a read reply carries them, with ids counting from 1. The
// nicknames used here all pack to 29 bytes a record whatever their length, which is where the
// offsets 29 and 87 in the tests come from.
std::vector<uint8_t> users(std::initializer_list<const char*> nicks) {
    std::vector<uint8_t> out;
    int32_t id = 1;
    for (const char* nick : nicks) {
        user u{};
        u.id = id++;
        // Copying one byte less than the field keeps the final zero that u{} put there, so a long
        // nickname is cut but still terminated.
        std::strncpy(u.nickname, nick, sizeof u.nickname - 1);
        u.online = 'Y';
        u.status = '1';
        uint8_t line[kRecordLineMax];
        int32_t n = user_pack(&u, line);
        out.insert(out.end(), line, line + n);
    }
    return out;
}

// The size is only reported on to the screen in Aopen. It does not limit reading: openUsers passes
// 0 and the tests still read records afterwards.
RegPacket opened(int32_t fid, int32_t seq, int32_t size) {
    RegPacket p = packetOf(Ropen);
    p.u.open.fid = fid;
    p.u.open.seq = seq;
    p.u.open.size = size;
    return p;
}

// The packet borrows the bytes of data, so the vector must live until fidReply has taken the
// packet. An empty vector gives a null pointer and a count of 0, which a browser takes as the end
// of its table.
RegPacket readOf(int32_t fid, const std::vector<uint8_t>& data) {
    RegPacket p = packetOf(Rread);
    p.u.io.fid = fid;
    p.u.io.count = int32_t(data.size());
    p.u.io.data = data.empty() ? nullptr : data.data();
    return p;
}

RegPacket closedOf(int32_t fid, int32_t seq) {
    RegPacket p = packetOf(Rclose);
    p.u.open.fid = fid;
    p.u.open.seq = seq;
    return p;
}

class BrowserTest : public ::testing::Test {
  protected:
    ListenLink link;
    // Returned by reference so that a test can clear the list and then count only the packets of
    // its next step.
    std::vector<SentPacket>& sent() { return link.stream->packets; }
    // The fid's browser opened and answered.
    void openUsers(int32_t fid) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(fidOpen(3, fid, "", ""), 0);
        // Through the road every reply takes, which also marks the open answered.
        V2A reply = replyOf(opened(fid, 1, 0));
        ASSERT_TRUE(apiServeCommon(&reply, nullptr, nullptr));
        // Takes the Aopen away, so that a later drainA shows only what the test itself caused.
        link.drainA();
    }
    // Call it after a drainA, as each use here does. The check is an EXPECT because gtest's ASSERT
    // macros need a function that returns void.
    const Anext& lastNext() {
        auto* next = message_cast<Anext>(link.answers.back().get());
        EXPECT_NE(next, nullptr);
        return *next;
    }
};

TEST_F(BrowserTest, ScreenCallsRefuseBadArgumentsAndChangeNothing) {
    // Fid 3 is left waiting for its open reply, which makes it the fid in use for both tables of
    // cases below.
    ASSERT_EQ(fidOpen(4, 3, "", ""), 0);
    struct Case {
        int32_t type, fid;
        const char* text;
    } cases[] = {
        {15, 1, vkTextBadBrowser}, {-1, 1, vkTextBadBrowser}, {0, 20, vkTextBadFid},
        {0, -1, vkTextBadFid},     {0, 3, vkTextInUse},
    };
    for (const Case& c : cases) {
        // Cleared before each call so that a text left by the case before cannot pass for this
        // one. The comparison below is of pointers, not of characters.
        vkErrorText = nullptr;
        EXPECT_EQ(fidOpen(c.type, c.fid, "", ""), -1) << c.type << "/" << c.fid;
        EXPECT_EQ(vkErrorText, c.text) << c.type << "/" << c.fid;
    }
    EXPECT_EQ(sent().size(), 1u); // the one good open
    for (int32_t fid : {1, 2, 4}) EXPECT_EQ(fidTable[fid], nullptr);

    struct Other {
        int32_t (*call)(int32_t);
        int32_t fid;
        const char* text;
    } others[] = {
        {fidNext, 20, vkTextBadFid},  {fidNext, 5, vkTextNotInUse},  {fidNext, 3, vkTextInUse},
        {fidClose, -1, vkTextBadFid}, {fidClose, 5, vkTextNotInUse}, {fidClose, 3, vkTextInUse},
    };
    for (const Other& c : others) {
        vkErrorText = nullptr;
        EXPECT_EQ(c.call(c.fid), -1) << c.fid;
        EXPECT_EQ(vkErrorText, c.text) << c.fid;
    }
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(BrowserTest, OpenSendsThePathAndFilter) {
    std::string longName(200, 'n');
    // The cases reach both ends of the ranges, types 0 and 14 and fids 0 and 19. An empty name
    // leaves no trailing slash, as in "registry/club". The last path is cut to 127 characters: 15
    // of "registry/offer/" and 112 of the name. No open is answered here, so each case needs a fid
    // of its own.
    struct Case {
        int32_t type, fid;
        std::string name, filter, path;
    } cases[] = {
        {4, 2, "", ",NOW,1,10,*,*,*", "registry/club"},
        {1, 7, "12", "", "room/12"},
        {6, 0, "proposal", "42", "registry/parameter/proposal"},
        {0, 19, "", "", "playing"},
        {14, 5, "", ",MYDIARY", "registry/proposal"},
        {13, 6, longName, "", ("registry/offer/" + longName).substr(0, 127)},
    };
    for (const Case& c : cases) {
        sent().clear();
        ASSERT_EQ(fidOpen(c.type, c.fid, c.name.c_str(), c.filter.c_str()), 0) << c.path;
        ASSERT_EQ(sent().size(), 1u);
        const RegPacket& p = sent()[0].packet;
        EXPECT_EQ(p.kind, Popen);
        EXPECT_EQ(int32_t(p.u.open.fid), c.fid);
        EXPECT_EQ(std::string(p.u.open.name), c.path);
        EXPECT_EQ(std::string(p.u.open.filter), c.filter);
        // Busy from the moment the request is sent; the flag is what makes fidNext and fidClose
        // refuse until the reply.
        EXPECT_TRUE(fidTable[c.fid]->flags & kBrowserBusy);
    }
}

TEST_F(BrowserTest, PathIsBoundedByItsBuffer) {
    char out[16];
    // Filled with a non-zero byte so that a missing terminator would show in the comparisons.
    std::memset(out, 'x', sizeof out);
    // The 16 bytes hold 15 characters and the terminator: "registry/club/" takes 14, which leaves
    // room for one letter of the name.
    browserPath(4, "a-name-that-goes-on", out, sizeof out);
    EXPECT_EQ(std::string(out), "registry/club/a");
    // Type 15 is past the last type. The buffer must still be written, as an empty string, or the
    // path of the call before would remain in it.
    browserPath(15, "x", out, sizeof out);
    EXPECT_EQ(std::string(out), "");
    browserPath(2, "", out, sizeof out);
    EXPECT_EQ(std::string(out), "selected");
}

TEST_F(BrowserTest, StridesAreTheLongestLinesOfTheirRecords) {
    // Guards two tables that must change together: a browser type's stride has to equal the
    // longest line of the record type it names, and the browser that make() returns must carry the
    // same code and stride.
    for (const BrowserType& t : browserTypes) {
        const RecordType* row = recordTypeByCode(t.record);
        ASSERT_NE(row, nullptr) << t.name;
        EXPECT_EQ(t.stride, row->longest) << t.name;
        std::unique_ptr<Browser> b(t.make());
        EXPECT_EQ(b->type, t.code);
        EXPECT_EQ(b->stride, t.stride);
    }
}

TEST_F(BrowserTest, ReadsATableToItsEnd) {
    ASSERT_EQ(fidOpen(3, 4, "", ""), 0);
    EXPECT_EQ(fidNext(4), -1); // not answered yet
    EXPECT_EQ(vkErrorText, vkTextInUse);
    RegPacket reply = opened(4, 9, 3);
    fidReply(&reply);
    ASSERT_EQ(link.drainA(), std::vector<std::string>{"Aopen"});
    auto* open = message_cast<Aopen>(link.answers.back().get());
    EXPECT_EQ(open->fid, 4);
    EXPECT_EQ(open->seq, 9);
    EXPECT_EQ(open->size, 3);

    sent().clear();
    ASSERT_EQ(fidNext(4), 0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Pread);
    EXPECT_EQ(int32_t(sent()[0].packet.u.io.offset), 0);
    EXPECT_EQ(int32_t(sent()[0].packet.u.io.count), 4096);
    EXPECT_EQ(int32_t(sent()[0].packet.u.io.fid), 4);
    fidPoll();
    EXPECT_TRUE(link.drainA().empty()); // nothing to hand out before the read's reply

    auto data = users({"ALF", "BOB", "CAT"});
    reply = readOf(4, data);
    fidReply(&reply);
    // The offset moves when the reply is unpacked, not when records are delivered: 3 records of 29
    // bytes give 87 although the screen has seen none yet.
    EXPECT_EQ(fidTable[4]->offset, 87);
    fidPoll();
    ASSERT_EQ(link.drainA(), std::vector<std::string>{"Anext"});
    // An Anext carries a handle, not the record itself; the record is looked up in recordTable.
    const user* first = recordTable().find<const user>(lastNext().record);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->nickname, "ALF");

    for (const char* nick : {"BOB", "CAT"}) {
        ASSERT_EQ(fidNext(4), 0);
        fidPoll();
        ASSERT_EQ(link.drainA(), std::vector<std::string>{"Anext"});
        const user* u = recordTable().find<const user>(lastNext().record);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u->nickname, nick);
    }
    EXPECT_EQ(sent().size(), 1u); // served from the list
    // The list is used up after CAT, so this call has to go to the server again, from offset 87.
    ASSERT_EQ(fidNext(4), 0);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(int32_t(sent()[1].packet.u.io.offset), 87);

    // An empty read makes the browser send its own close at once. The screen still gets an answer
    // to its fidNext at the poll: an Anext with record 0, which marks the end.
    reply = readOf(4, {});
    fidReply(&reply);
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[2].packet.kind, Pclose);
    EXPECT_EQ(int32_t(sent()[2].packet.u.fid), 4);
    fidPoll();
    ASSERT_EQ(link.drainA(), std::vector<std::string>{"Anext"});
    EXPECT_EQ(lastNext().record, 0);

    int32_t handle = 0;
    {
        // Records stay readable until the close arrives.
        handle = fidTable[4]->handleAt(0);
        EXPECT_NE(recordTable().find(handle), nullptr);
    }
    // Only this reply removes the browser from fidTable; until then the fid stays taken.
    reply = closedOf(4, 9);
    fidReply(&reply);
    ASSERT_EQ(link.drainA(), std::vector<std::string>{"Aclose"});
    EXPECT_EQ(fidTable[4], nullptr);
    EXPECT_EQ(recordTable().find(handle), nullptr); // the reference went with its browser
    EXPECT_EQ(fidNext(4), -1);
    EXPECT_EQ(vkErrorText, vkTextNotInUse);
}

TEST_F(BrowserTest, EmptyTableGivesOneEmptyAnswerAndCloses) {
    openUsers(1);
    ASSERT_EQ(fidNext(1), 0);
    RegPacket reply = readOf(1, {});
    fidReply(&reply);
    fidPoll();
    ASSERT_EQ(link.drainA(), std::vector<std::string>{"Anext"});
    EXPECT_EQ(lastNext().record, 0);
    reply = closedOf(1, 1);
    fidReply(&reply);
    EXPECT_EQ(link.drainA(), std::vector<std::string>{"Aclose"});
    EXPECT_EQ(fidTable[1], nullptr);
}

TEST_F(BrowserTest, SeveralPagesAdvanceTheOffsetByWholeRecords) {
    openUsers(2);
    std::vector<std::string> seen;
    const char* pages[][2] = {{"A1", "A2"}, {"B1", "B2"}, {"C1", nullptr}};
    for (auto& page : pages) {
        ASSERT_EQ(fidNext(2), 0);
        ASSERT_EQ(sent().back().packet.kind, Pread);
        // Whole records seen so far times 29: the three pages are asked for at offsets 0, 58 and
        // 116.
        EXPECT_EQ(int32_t(sent().back().packet.u.io.offset), int32_t(seen.size()) * 29);
        auto data = page[1] ? users({page[0], page[1]}) : users({page[0]});
        RegPacket reply = readOf(2, data);
        fidReply(&reply);
        // The fidNext that sent the read is still owed the page's first record, so only the second
        // record needs a call of its own, and that one is served from the list without a new read.
        for (int i = 0; i < (page[1] ? 2 : 1); ++i) {
            if (i > 0) {
                ASSERT_EQ(fidNext(2), 0);
            }
            fidPoll();
            ASSERT_EQ(link.drainA().size(), 1u);
            seen.push_back(recordTable().find<const user>(lastNext().record)->nickname);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "B1", "B2", "C1"}));
}

TEST_F(BrowserTest, ARecordThatWillNotUnpackEndsTheTable) {
    openUsers(3);
    ASSERT_EQ(fidNext(3), 0);
    auto data = users({"GOOD"});
    std::vector<uint8_t> bad = {0, 0, 0, 9, 0, 0}; // a text length of 0 is refused
    data.insert(data.end(), bad.begin(), bad.end());
    // The reply is 35 bytes, one whole record of 29 and 6 that will not unpack. The good record is
    // kept and delivered, and the next read starts at 29, where the bad bytes begin.
    RegPacket reply = readOf(3, data);
    fidReply(&reply);
    EXPECT_EQ(fidTable[3]->offset, 29); // only the whole record counts
    fidPoll();
    ASSERT_EQ(link.drainA().size(), 1u);
    EXPECT_NE(lastNext().record, 0);

    ASSERT_EQ(fidNext(3), 0);
    EXPECT_EQ(int32_t(sent().back().packet.u.io.offset), 29);
    reply = readOf(3, bad); // the same bad bytes again
    fidReply(&reply);
    // Not read again at the same offset: the browser ends instead.
    EXPECT_EQ(sent().back().packet.kind, Pclose);
    fidPoll();
    ASSERT_EQ(link.drainA().size(), 1u);
    EXPECT_EQ(lastNext().record, 0);
    EXPECT_EQ(fidTable[3]->offset, 29);
}

TEST_F(BrowserTest, CloseDuringAReadWaitsForTheRead) {
    openUsers(5);
    ASSERT_EQ(fidNext(5), 0);
    EXPECT_EQ(fidClose(5), -1);
    EXPECT_EQ(vkErrorText, vkTextInUse);
    auto data = users({"ONE", "TWO"});
    RegPacket reply = readOf(5, data);
    fidReply(&reply);
    EXPECT_EQ(fidClose(5), 0); // the read's due record still goes out first
    EXPECT_EQ(sent().back().packet.kind, Pclose);
    reply = closedOf(5, 4);
    fidReply(&reply);
    // The test calls no fidPoll, yet the due record is expected. There is a single Anext although
    // two records arrived, because only one was asked for.
    EXPECT_EQ(link.drainA(), (std::vector<std::string>{"Aclose", "Anext"}));
    EXPECT_EQ(fidTable[5], nullptr);
}

TEST_F(BrowserTest, DueBrowsersDeliverInOnePollLowerFidFirst) {
    openUsers(9);
    openUsers(2);
    // Fid 9 is asked and answered first, so the order checked below can come only from the fid and
    // not from the time of arrival.
    for (int32_t fid : {9, 2}) {
        ASSERT_EQ(fidNext(fid), 0);
        auto data = users({fid == 2 ? "TWO" : "NINE"});
        RegPacket reply = readOf(fid, data);
        fidReply(&reply);
    }
    fidPoll();
    ASSERT_EQ(link.drainA().size(), 2u);
    EXPECT_EQ(message_cast<Anext>(link.answers[link.answers.size() - 2].get())->fid, 2);
    EXPECT_EQ(lastNext().fid, 9);
    fidPoll();
    EXPECT_TRUE(link.drainA().empty()); // one delivery per request
}

TEST_F(BrowserTest, RepliesForNoBrowserAreIgnored) {
    auto data = users({"X"});
    RegPacket replies[] = {readOf(6, data), closedOf(6, 1), opened(6, 1, 1), readOf(-3, data)};
    for (const RegPacket& r : replies) fidReply(&r);
    EXPECT_TRUE(link.drainA().empty());
    // Fids 6 and -3 above are simply dropped, while a fid past the table, such as 25, also sets
    // the error text. Clearing it first shows that this reply set it.
    vkErrorText = nullptr;
    RegPacket far = opened(25, 1, 1);
    fidReply(&far);
    EXPECT_EQ(vkErrorText, vkTextBadFid);
    EXPECT_TRUE(link.drainA().empty());
}

TEST_F(BrowserTest, FidIsReleasedWhenARequestCannotBeSent) {
    openUsers(7);
    // The browser was idle and healthy until now. When its read cannot leave, no reply will ever
    // come to clear the busy state, so the fid is given up at once.
    link.cut();
    EXPECT_EQ(fidNext(7), -1);
    EXPECT_EQ(vkErrorText, vkTextOperationFailed);
    EXPECT_EQ(fidTable[7], nullptr);
    EXPECT_EQ(fidOpen(3, 8, "", ""), -1); // an open that cannot leave keeps no browser
    EXPECT_EQ(fidTable[8], nullptr);
}

// A refusal names the request's kind but no fid: the answers come in the order of the
// requests, so it is the oldest request of that kind that is refused, and its browser is
// freed so the screen can open the fid again.
TEST_F(BrowserTest, ARefusedRequestFreesTheOneBrowserWaitingOnIt) {
    struct Case {
        const char* what;
        std::vector<int32_t> opening; // fids left waiting on their open
        std::vector<int32_t> reading; // fids opened, then waiting on a read
        uint8_t refused;
        std::vector<int32_t> freed;
    } cases[] = {
        {"refused open", {4}, {}, Popen, {4}},
        {"refused read", {}, {6}, Pread, {6}},
        {"read refused beside an open", {4}, {6}, Pread, {6}},
        {"two opens: the older is the one refused", {4, 5}, {}, Popen, {4}},
        {"refusal of another request", {4}, {6}, Pcreate, {}},
    };
    for (const Case& c : cases) {
        for (int32_t fid : c.opening) ASSERT_EQ(fidOpen(3, fid, "", ""), 0) << c.what;
        for (int32_t fid : c.reading) {
            openUsers(fid);
            ASSERT_EQ(fidNext(fid), 0) << c.what;
        }
        // The refusal carries only the kind of the refused request. It goes through apiServeCommon
        // like the replies in openUsers, since the order of outstanding requests is needed to find
        // its browser.
        RegPacket refusal = packetOf(Rerror);
        refusal.u.error.cmd = c.refused;
        std::strcpy(refusal.u.error.reason, "no such table");
        V2A reply = replyOf(refusal);
        ASSERT_TRUE(apiServeCommon(&reply, nullptr, nullptr));
        // The refusal, then the end of the browser it ended: a screen waiting for its
        // search to end sees it.
        std::vector<std::string> answers{"Merror"};
        for (size_t i = 0; i < c.freed.size(); ++i) answers.push_back("Aclose");
        EXPECT_EQ(link.drainA(), answers) << c.what;
        if (!c.freed.empty()) {
            auto* close = message_cast<Aclose>(link.answers.back().get());
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->fid, c.freed.front()) << c.what;
        }
        std::vector<int32_t> all = c.opening;
        all.insert(all.end(), c.reading.begin(), c.reading.end());
        // Checks the browsers that must survive as well as the freed one: with opens waiting on
        // fids 4 and 5, a refused Popen frees 4 and leaves 5.
        for (int32_t fid : all) {
            bool freed = std::find(c.freed.begin(), c.freed.end(), fid) != c.freed.end();
            EXPECT_EQ(fidTable[fid] == nullptr, freed) << c.what << ": fid " << fid;
        }
        fidReset();
        // Without this, requests left unanswered by one case would still count as the oldest ones
        // in the next, and the wrong browser would be freed.
        apiOutstandingReset(); // the visit's requests go with it
        // With fids 4 and 6 in use and 6 freed by the refusal, the reset has one browser left to
        // end; when the refusal matched none, it has two.
        EXPECT_EQ(link.drainA().size(), all.size() - c.freed.size()) << "an Aclose each";
    }
}

TEST_F(BrowserTest, FidIsReleasedWhenTheVisitEnds) {
    openUsers(0);
    ASSERT_EQ(fidNext(0), 0);
    auto data = users({"KEPT"});
    RegPacket reply = readOf(0, data);
    fidReply(&reply);
    int32_t handle = fidTable[0]->handleAt(0);
    ASSERT_NE(recordTable().find(handle), nullptr);
    // Drops the answers so far, so that the single Aclose below is known to come from fidReset.
    link.drainA();
    fidReset();
    EXPECT_EQ(fidTable[0], nullptr);
    EXPECT_EQ(recordTable().find(handle), nullptr);
    EXPECT_EQ(link.drainA(), std::vector<std::string>{"Aclose"}) << "the screen hears the end";
    EXPECT_EQ(message_cast<Aclose>(link.answers.back().get())->fid, 0);
    EXPECT_EQ(fidOpen(3, 0, "", ""), 0);
}

TEST_F(BrowserTest, EndWithNoLinkStillDeliversAndFreesTheFid) {
    openUsers(11);
    ASSERT_EQ(fidNext(11), 0);
    // Cut after the read has gone out, so the read's reply can still be handled but the close it
    // leads to cannot be sent. The browser must last until the poll has delivered the final Anext,
    // and then free its fid without waiting for a close reply.
    link.cut();
    RegPacket reply = readOf(11, {});
    fidReply(&reply); // the close cannot go out: nothing will ever answer it
    fidPoll();
    ASSERT_EQ(link.drainA().size(), 1u);
    EXPECT_EQ(lastNext().record, 0);
    EXPECT_EQ(fidTable[11], nullptr);
}

TEST_F(BrowserTest, ScreenCallsKeepTheGuard) {
    // gameMode is a global. The checks before it is set back are EXPECTs, which do not leave the
    // test, so a failure there cannot keep it at 1 for later tests.
    gameMode = 1;
    vkErrorText = nullptr;
    EXPECT_EQ(vkFileOpen(3, 1, "", ""), -1);
    EXPECT_EQ(vkErrorText, vkTextOperationFailed);
    EXPECT_EQ(fidTable[1], nullptr);
    gameMode = 0;
    // The screen's call accepts null for the name and the filter.
    EXPECT_EQ(vkFileOpen(3, 1, nullptr, nullptr), 0);
    EXPECT_EQ(vkFileClose(1), -1); // busy until the open's reply
    EXPECT_EQ(vkErrorText, vkTextInUse);
}
} // namespace

// A screen that goes while its browser still waits for an answer cannot close it (the close is
// refused while a request is outstanding), so the fid would stay taken for the next search:
// abandoning it closes it at the answer instead, and nothing of it reaches another screen.
TEST_F(BrowserTest, AnAbandonedBrowserClosesAtItsAnswerAndTellsNobody) {
    // The state the browser is in when it is abandoned. Opening, Reading and Ending have a request
    // on its way; Idle and Due have none, so only those two can send their close immediately.
    enum class Stage { Opening, Reading, Idle, Due, Ending };
    struct Case {
        const char* what;
        Stage stage;
        bool closedAtOnce; // the close goes out at the abandon itself
    } cases[] = {
        {"open on its way", Stage::Opening, false},
        {"read on its way", Stage::Reading, false},
        {"opened, nothing asked", Stage::Idle, true},
        {"a record due at the next poll", Stage::Due, true},
        {"its own close on its way", Stage::Ending, false},
    };
    const int32_t fid = 2;
    for (const Case& c : cases) {
        ASSERT_EQ(fidOpen(3, fid, "", ""), 0) << c.what;
        // Declared outside the branches because answer borrows these bytes and, in the Reading
        // case, is delivered only after the abandon.
        auto rows = users({"ONE"});
        // Holds the reply still owed at the abandon: the open's reply for Opening, replaced below
        // by the read's for Reading.
        RegPacket answer = opened(fid, 1, 1);
        if (c.stage != Stage::Opening) {
            fidReply(&answer);
            if (c.stage != Stage::Idle) {
                ASSERT_EQ(fidNext(fid), 0) << c.what;
            }
            answer = readOf(fid, rows);
            if (c.stage == Stage::Due) fidReply(&answer);
            // One record is delivered first, then a second read comes back empty, so the browser's
            // own close is already out when it is abandoned.
            if (c.stage == Stage::Ending) {
                fidReply(&answer);
                fidPoll();
                ASSERT_EQ(fidNext(fid), 0) << c.what;
                answer = readOf(fid, {}); // the end: the browser sends its close
                fidReply(&answer);
            }
        }
        link.drainA();
        // Forgets the requests of the setup, including the close already sent for Ending, so that
        // the count below covers the abandon alone. Ending must add none: a second close would be
        // one too many.
        sent().clear();

        ASSERT_EQ(fidAbandon(fid), 0) << c.what;
        EXPECT_EQ(sent().size(), c.closedAtOnce ? 1u : 0u) << c.what;
        if (c.stage == Stage::Opening || c.stage == Stage::Reading) {
            fidReply(&answer);
            ASSERT_EQ(sent().size(), 1u) << c.what << ": the close meets the answer";
        }
        if (!sent().empty()) {
            EXPECT_EQ(sent().back().packet.kind, Pclose) << c.what;
        }
        RegPacket closing = closedOf(fid, 1);
        fidReply(&closing);
        // For the Due case this poll shows that the record waiting for delivery was dropped with
        // the abandon.
        fidPoll();
        EXPECT_TRUE(link.drainA().empty()) << c.what << ": no answer reaches another screen";
        EXPECT_EQ(fidTable[fid], nullptr) << c.what;
        EXPECT_EQ(fidOpen(3, fid, "", ""), 0) << c.what << ": the next search opens";
        // Ends the browser just opened, so that the next case finds the fid free.
        fidReset();
        link.drainA();
    }
    vkErrorText = nullptr;
    EXPECT_EQ(fidAbandon(fid), -1);
    EXPECT_EQ(vkErrorText, vkTextNotInUse);
}

TEST_F(BrowserTest, AnAbandonedBrowserIsFreedByARefusalOrALostLink) {
    ASSERT_EQ(fidOpen(3, 4, "", ""), 0);
    ASSERT_EQ(fidAbandon(4), 0);
    // The refusal frees the fid as it does for a browser still in use, but no Aclose follows,
    // because the screen that asked is gone.
    fidRefused(Popen);
    EXPECT_EQ(fidTable[4], nullptr);
    EXPECT_TRUE(link.drainA().empty());

    openUsers(4);
    link.cut();
    ASSERT_EQ(fidAbandon(4), 0) << "the close cannot leave: the fid is free at once";
    EXPECT_EQ(fidTable[4], nullptr);
    EXPECT_TRUE(link.drainA().empty());
}
