// Answers reach the screen that asked. The line keeps requests in order, so the service's
// answers come in the order of the requests; a refusal names neither record nor fid, only the
// kind it refuses. Two stand-in screens with channels on "A" ask as screens do, from inside
// their own service, and the main loop's dispatch hands out what comes back.
#include "client2_support.h"

#include "message/Channel.h"
#include "message/Process.h"
#include "message/RecordTable.h"
#include "message/pump.h"
#include "service/Browser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// This file's own names, kept apart from those of the other files of its test program.
namespace answerstest {

namespace {

// A screen that takes the client API's answers: each one it is handed is kept by kind name.
class AskingScreen : public Process {
  public:
    explicit AskingScreen(const char* name) : Process(name), m_a(new Channel(vkA, this)) {}
    void service(Message* message) override {
        if (m_ask) {
            auto ask = std::move(m_ask);
            m_ask = nullptr;
            ask();
            return;
        }
        got.push_back(messageName(message->kind()));
        if (auto* error = message_cast<Merror>(message))
            got.back() += ":" + std::string(error->text.c_str());
    }
    // Asks as a screen does: from inside its own service.
    void ask(std::function<void()> request) {
        m_ask = std::move(request);
        Mshow show;
        pumpServe(this, &show);
    }
    // The screen goes: its channel on "A" closes.
    void close() { m_a.reset(); }
    std::vector<std::string> got;

  private:
    std::unique_ptr<Channel> m_a;
    std::function<void()> m_ask;
};

player keyFor(const char* nickname) {
    player p{};
    std::strncpy(p.nickname, nickname, sizeof p.nickname - 1);
    return p;
}

RegPacket refusalOf(uint8_t cmd, const char* reason) {
    RegPacket p = packetOf(Rerror);
    p.u.error.cmd = cmd;
    std::strncpy(p.u.error.reason, reason, sizeof p.u.error.reason - 1);
    return p;
}

RegPacket foundOf(const player& record, std::vector<uint8_t>& bytes) {
    uint8_t line[kRecordLineMax];
    const int32_t n = player_pack(&record, line);
    bytes.assign(line, line + n);
    RegPacket p = packetOf(Rfind);
    std::strcpy(p.u.obj.object, "player");
    p.u.obj.size = n;
    p.u.obj.data = bytes.data();
    return p;
}

RegPacket browserReplyOf(uint8_t kind, int32_t fid) {
    RegPacket p = packetOf(kind);
    if (kind == Rread) {
        p.u.io.fid = fid;
    } else {
        p.u.open.fid = fid;
        p.u.open.seq = 1;
    }
    return p;
}

class Answers : public ::testing::Test {
  protected:
    void TearDown() override { fidReset(); }
    // A reply from the service, through the road every signed-on process takes, then handed
    // out as the main loop does.
    void serviceSends(const RegPacket& packet) {
        V2A reply = replyOf(packet);
        ASSERT_TRUE(apiServeCommon(&reply, nullptr, nullptr));
        for (int i = 0; i < 20; ++i) {
            fidPoll();
            vkDispatch();
        }
    }
    std::vector<SentPacket>& sent() { return link.stream->packets; }

    ListenLink link;
};

// Two players' CVs asked one after the other: the first a nickname the service refuses. In
// every order of going and staying, each answer reaches its own panel or nobody.
TEST_F(Answers, EachDatabaseAnswerReachesTheScreenThatAsked) {
    struct Case {
        const char* what;
        bool firstGone; // the first panel closed before its answer
        std::vector<std::string> first, second;
    } cases[] = {
        {"the first panel closed", true, {}, {"Afind"}},
        {"both still open", false, {"Merror:Nickname not registered"}, {"Afind"}},
    };
    for (const Case& c : cases) {
        AskingScreen zed("zed's panel");
        const player zedKey = keyFor("ZED");
        zed.ask([&] { ASSERT_EQ(vkFind(RECORD_player, &zedKey), 0); });
        if (c.firstGone) zed.close();
        AskingScreen betty("betty's panel");
        const player bettyKey = keyFor("BETTY");
        betty.ask([&] { ASSERT_EQ(vkFind(RECORD_player, &bettyKey), 0); });

        serviceSends(refusalOf(Pfind, "Nickname not registered"));
        std::vector<uint8_t> bytes;
        serviceSends(foundOf(bettyKey, bytes));
        EXPECT_EQ(zed.got, c.first) << c.what;
        EXPECT_EQ(betty.got, c.second) << c.what;
    }
}

// A refusal of another kind of request leaves the database's answers in their places, and
// one for a request nobody is known to have made still reaches the newest screen.
TEST_F(Answers, ARefusalTakesTheRequestOfItsKind) {
    AskingScreen form("form");
    club key{};
    std::strcpy(key.name, "Chess");
    form.ask([&] { ASSERT_EQ(vkFind(RECORD_club, &key), 0); });
    AskingScreen room("room");
    // A room's offer refused: nothing of the database's waits on it.
    serviceSends(refusalOf(Poffer, "You have an offer already"));
    EXPECT_TRUE(form.got.empty());
    EXPECT_EQ(room.got, std::vector<std::string>{"Merror:You have an offer already"});
    serviceSends(refusalOf(Pfind, "Record not found"));
    EXPECT_EQ(form.got, std::vector<std::string>{"Merror:Record not found"});
    serviceSends(refusalOf(Pfind, "Record not found"));
    EXPECT_EQ(room.got.size(), 2u) << "asked by nobody known: the newest screen";
}

// A browser's refusal goes to the screen that opened it, which of two opens it refuses
// being the older; the browser it ends is freed.
TEST_F(Answers, ABrowserRefusalReachesItsOwnScreenAndFreesItsFid) {
    AskingScreen clubs("clubs");
    clubs.ask([&] { ASSERT_EQ(vkFileOpen(4, 2, "", "x"), 0); });
    AskingScreen members("members");
    members.ask([&] { ASSERT_EQ(vkFileOpen(5, 6, "", "Chess"), 0); });
    serviceSends(refusalOf(Popen, "No such table"));
    EXPECT_EQ(clubs.got, (std::vector<std::string>{"Merror:No such table", "Aclose"}));
    EXPECT_TRUE(members.got.empty());
    EXPECT_EQ(fidTable[2], nullptr);
    ASSERT_NE(fidTable[6], nullptr);
    serviceSends(browserReplyOf(Ropen, 6));
    EXPECT_EQ(members.got, std::vector<std::string>{"Aopen"});
}

// A list closed while its search is out and opened again at once: the new open waits for
// the old browser's close and then goes out; its answers reach the new screen alone.
TEST_F(Answers, AListOpenedWhileItsOldSearchClosesWaitsForTheClose) {
    const int32_t fid = 11;
    struct Case {
        const char* what;
        bool oldAnswerFirst; // the old open's answer has come before the list reopens
    } cases[] = {{"reopened before the old open is answered", false},
                 {"reopened while the old close is out", true}};
    for (const Case& c : cases) {
        sent().clear();
        auto old = std::make_unique<AskingScreen>("old diary");
        old->ask([&] { ASSERT_EQ(vkFileOpen(14, fid, "", "ALF,MYDIARY"), 0); });
        ASSERT_EQ(vkFileAbandon(fid), 0);
        old.reset();
        if (c.oldAnswerFirst) serviceSends(browserReplyOf(Ropen, fid));

        AskingScreen diary("diary");
        diary.ask([&] { ASSERT_EQ(vkFileOpen(14, fid, "", "ALF,MYDIARY"), 0) << vkErrorText; });
        const size_t before = sent().size();
        if (!c.oldAnswerFirst) serviceSends(browserReplyOf(Ropen, fid));
        EXPECT_EQ(sent().back().packet.kind, Pclose) << c.what;
        EXPECT_EQ(sent().size(), c.oldAnswerFirst ? before : before + 1) << c.what;
        serviceSends(browserReplyOf(Rclose, fid));
        ASSERT_EQ(sent().back().packet.kind, Popen) << c.what << ": the new search goes out";
        EXPECT_STREQ(sent().back().packet.u.open.filter, "ALF,MYDIARY");
        EXPECT_TRUE(diary.got.empty()) << c.what << ": the old browser's end is nobody's";
        serviceSends(browserReplyOf(Ropen, fid));
        EXPECT_EQ(diary.got, std::vector<std::string>{"Aopen"}) << c.what;
        fidReset();
    }
}

// The list that reopened goes too before the old close is answered: nothing more goes out
// for it, and the fid comes free.
TEST_F(Answers, AWaitingOpenGoesWithItsScreen) {
    const int32_t fid = 11;
    {
        AskingScreen old("old diary");
        old.ask([&] { ASSERT_EQ(vkFileOpen(14, fid, "", "ALF,MYDIARY"), 0); });
        ASSERT_EQ(vkFileAbandon(fid), 0);
    }
    {
        AskingScreen diary("diary");
        diary.ask([&] { ASSERT_EQ(vkFileOpen(14, fid, "", "ALF,MYDIARY"), 0); });
        vkErrorText = nullptr;
        diary.ask([&] { EXPECT_EQ(vkFileOpen(14, fid, "", "ALF,MYDIARY"), -1); });
        EXPECT_EQ(vkErrorText, vkTextInUse) << "one open waits at a time";
        ASSERT_EQ(vkFileAbandon(fid), 0);
    }
    serviceSends(browserReplyOf(Ropen, fid));
    serviceSends(browserReplyOf(Rclose, fid));
    EXPECT_EQ(sent().back().packet.kind, Pclose);
    EXPECT_EQ(fidTable[fid], nullptr);
}

} // namespace

} // namespace answerstest
