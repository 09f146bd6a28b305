// The diary: its own search on its own fid, its lock-in road back to itself, and the
// details screen.
#include "board_fixture.h"

#include "noticeboard/Candidate.h"
#include "noticeboard/MyDiary.h"
#include "screens/Boot.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"

namespace {
using namespace boardtest;

// The diary is built on owner->self(), so the fixture drops it before BoardTest takes its own
// parts down. Tests that build the diary by hand rely on the same TearDown.
class DiaryScreen : public BoardTest {
  protected:
    void TearDown() override {
        diary.reset();
        BoardTest::TearDown();
    }
    // serve() lets the diary send its search before fill() answers it on fid 11. An empty vector
    // gives a finished search without rows.
    void open(const std::vector<uint8_t>& rows) {
        diary = std::make_unique<MyDiary>(owner->self());
        serve();
        fill(11, rows);
    }
    std::unique_ptr<MyDiary> diary;
};

TEST_F(DiaryScreen, SearchesTheDiaryOnItsOwnFid) {
    diary = std::make_unique<MyDiary>(owner->self());
    serve();
    EXPECT_EQ(owner->got.front().kind, kind::Mgrey) << "greys the board";
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(int32_t(sent()[0].packet.u.open.fid), 11);
    EXPECT_STREQ(sent()[0].packet.u.open.name, "registry/proposal");
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "ALF,MYDIARY");
    fill(11, proposals({{3, "ALF", "Chess", "", "", "", 'A'}, {5, "BOB", "Go", "", "", "", 'I'}}));
    EXPECT_EQ(diary->rows().game->GetCount(), 2);
    EXPECT_STREQ(diary->total()->GetText(), "2");
    EXPECT_STREQ(diary->rows().kind->GetField(1), "I");
}

TEST_F(DiaryScreen, AnEmptyDiaryShowsZero) {
    open({});
    EXPECT_STREQ(diary->total()->GetText(), "0");
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(DiaryScreen, RedoWhileReadingSaysSearchInProgress) {
    diary = std::make_unique<MyDiary>(owner->self());
    serve();
    // Answered by hand rather than with fill(): the open and one read get replies but not the end
    // of the list, so the search is still running when redo is clicked. The row already read must
    // stay, hence the count of 1.
    reply(Ropen, 11);
    const auto rows = proposals({{3, "ALF", "Chess", "", "", "", 'A'}});
    reply(Rread, 11, &rows);
    click(diary.get(), diary->button("redo"));
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"Search in progress|1"});
    EXPECT_EQ(diary->rows().game->GetCount(), 1);
}

TEST_F(DiaryScreen, ReturningFromTheRoomRefreshesTheDiary) {
    open(proposals({{3, "ALF", "Chess", "", "", "", 'A'}}));
    (void)requests();
    (void)diary->rows().game->SetState(0);
    click(diary.get(), diary->button("locker"));
    EXPECT_EQ(requests(), std::vector<std::string>{"Ulockin[3]"});
    click(diary.get(), diary->button("notice"));
    drain();
    EXPECT_EQ(owner->count(kind::Mmydiary_notice), 0) << "clicks wait for the lock-in";
    answer(Alockin(3));
    ASSERT_NE(diary->candidate(), nullptr);
    EXPECT_TRUE(diary->candidate()->listed(diary->candidate()->button("start")))
        << "the player's own proposal";
    Mcandidate_notice back;
    // Feeding the notice straight to the diary plays the room's way out. The diary first asks for
    // the lock-out and searches again once Alockout has come; sent() is cleared in between so the
    // single packet counted is that search.
    diary->service(&back);
    EXPECT_EQ(requests(), std::vector<std::string>{"Ulockout[]"});
    sent().clear();
    answer(Alockout());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(int32_t(sent()[0].packet.u.open.fid), 11) << "the diary's search, not the board's";
    fill(11, {});
    click(diary.get(), diary->button("notice"));
    drain();
    EXPECT_EQ(owner->count(kind::Mmydiary_notice), 1);
}

TEST_F(DiaryScreen, ARoomClosedByTheServiceIsLeftAtOnceWithoutARequest) {
    open(proposals({{5, "BOB", "Chess", "", "", "", 'A'}}));
    (void)diary->rows().game->SetState(0);
    click(diary.get(), diary->button("locker"));
    answer(Alockin(5));
    // Kept to click in the room after the service has closed it. Once serve() has run below, the
    // diary has no candidate, so room must not be used past that point.
    Candidate* room = diary->candidate();
    ASSERT_NE(room, nullptr);
    (void)requests();
    sent().clear();
    answer(Acancel());
    answer(Alockout());
    EXPECT_EQ(errors(), std::vector<std::string>{"This game has been cancelled by the proposer|0"});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(int32_t(sent()[0].packet.u.open.fid), 11) << "the diary's search behind the room";
    fill(11, {});
    // The refresh has already run behind the room, so leaving it must send neither a lock-out
    // request nor a second search.
    sent().clear();
    click(room, room->button("noticeboard"));
    serve();
    EXPECT_EQ(diary->candidate(), nullptr);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(diary->busy(), 0);
    click(diary.get(), diary->button("notice"));
    drain();
    EXPECT_EQ(owner->count(kind::Mmydiary_notice), 1) << "the diary takes clicks at once";
}

TEST_F(DiaryScreen, LockInRefusedAtOnceFreesTheMouse) {
    open(proposals({{3, "ALF", "Chess", "", "", "", 'A'}}));
    (void)diary->rows().game->SetState(0);
    // With gameMode at 1 the lock-in is refused without a round trip, so busy() must read 0
    // although no answer from the service is fed in.
    gameMode = 1;
    click(diary.get(), diary->button("locker"));
    drain();
    EXPECT_EQ(diary->busy(), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});
}

TEST_F(DiaryScreen, MissingSelectionsAreNamed) {
    open({});
    click(diary.get(), diary->button("locker"));
    click(diary.get(), diary->button("cv"));
    drain();
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(errors(), (std::vector<std::string>{"No Game Selected|1", "No Player Selected|1"}));
}

// Takes the registration screen's place: make() fits the bootScreens entry and records the mode it
// was called with. lastMode starts at -1, so a factory that was not called cannot pass for mode 1.
struct FakeRegister : Process {
    FakeRegister() : Process("FakeRegister") {}
    void service(Message*) override {}
    static Process* make(Address, int mode) {
        lastMode = mode;
        return new FakeRegister;
    }
    static inline int lastMode = -1;
};

TEST_F(DiaryScreen, DetailsOpenTheRegistrationInUpdateMode) {
    open({});
    // bootScreens outlives the test, so the copy goes back before the first ASSERT, which could
    // leave the test early with the fake still in place. The restore has to follow serve(), by
    // which time the factory must have been called.
    BootScreens saved = bootScreens;
    bootScreens.registration = FakeRegister::make;
    click(diary.get(), diary->button("details"));
    serve();
    bootScreens = saved;
    ASSERT_NE(diary->registration(), nullptr);
    EXPECT_EQ(FakeRegister::lastMode, 1);
    Mregister_end end;
    diary->service(&end);
    EXPECT_EQ(diary->registration(), nullptr);
    EXPECT_EQ(diary->rows().game->GetCount(), 0);
}

} // namespace
