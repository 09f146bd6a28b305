// The club members screen: the members found, their CVs, and a challenge through the game and
// time dialogs that ends as a proposal in the registry.
#include "results_fixture.h"

#include "competition/ClubMembers.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/PlayerCV.h"
#include "noticeboard/ProposalRows.h"
#include "noticeboard/TimeDialogs.h"
#include "screens/Dialog.h"
#include "ui/Field.h"

namespace {
using namespace comptest;

// The fid the screen's open packet carries. The tests play the service themselves, so their
// replies must name this number or the screen will not take them as its own.
constexpr int32_t kFid = 6;

// Builds the packed bytes of one read's answer, a record per player in the order given. Each
// record starts zeroed, so fields not set here go out empty. An empty list gives no bytes at all,
// which is how a club without members is played.
std::vector<uint8_t> members(std::initializer_list<const char*> players) {
    std::vector<uint8_t> out;
    for (const char* p : players) {
        clubmember r{};
        copyText(r.club, sizeof r.club, "Chess");
        copyText(r.player, sizeof r.player, p);
        packInto<clubmember, clubmember_pack>(out, r);
    }
    return out;
}

class Members : public CompTest {
  protected:
    // The screen goes before the base fixture is torn down, because its destruction still sends
    // messages to the owner.
    void TearDown() override {
        screen.reset();
        CompTest::TearDown();
    }
    // The old screen is destroyed and its last messages are served before the records are cleared,
    // so what sent() and the owner hold afterwards comes from the new screen alone. On return its
    // open request is out but unanswered.
    ClubMembers* open(const char* club, int32_t challenge = 1) {
        screen.reset();
        serve();
        sent().clear();
        owner->got.clear();
        screen = std::make_unique<ClubMembers>(owner->self(), club, challenge);
        serve();
        return screen.get();
    }
    // Opens the screen for "Chess", answers its search with these players and forgets the traffic,
    // so a test can count packets and errors from zero. The club name is fixed; tests that need
    // another call open and fill themselves.
    ClubMembers* found(std::initializer_list<const char*> players, int32_t challenge = 1) {
        open("Chess", challenge);
        fill(kFid, members(players));
        sent().clear();
        owner->got.clear();
        return screen.get();
    }
    void press(const char* button) {
        click(screen.get(), screen->button(button));
        serve();
    }
    // Lines count from 0, so pick(2) on BOB, ALF, CAT selects CAT.
    void pick(int line) { (void)screen->members()->SetState(line); }
    // The two dialogs' answers, as they would send them.
    void gameChosen(const char* game) {
        // The answer is handed straight to the screen, so the dialog's own typing and checks play
        // no part in these tests.
        Mnew_game_ok ok{String(game)};
        screen->service(&ok);
        serve();
    }
    // With now set to 1 the proposal starts at "NOW" and the text is ignored; with 0 the text is
    // the start.
    void timeChosen(const char* time, int32_t now) {
        Mnew_time_ok ok{String(time), now};
        screen->service(&ok);
        serve();
    }
    std::unique_ptr<ClubMembers> screen;
};

TEST_F(Members, ListsTheClubsMembersInArrivalOrder) {
    open("Chess");
    EXPECT_STREQ(screen->nameField()->GetText(), "Chess");
    EXPECT_EQ(cursor(), kCursorWait);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(int32_t(sent()[0].packet.u.open.fid), kFid);
    EXPECT_STREQ(sent()[0].packet.u.open.name, "registry/clubmember");
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "Chess");
    fill(kFid, members({"BOB", "ALF", "CAT"}));
    // The names are neither sorted nor filtered; BOB stays ahead of ALF as received.
    EXPECT_EQ(lines(screen->members()), (std::vector<std::string>{"BOB", "ALF", "CAT"}));
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_TRUE(errors().empty());

    open("Empty");
    fill(kFid, {});
    EXPECT_EQ(errors(), std::vector<std::string>{"No club members found|0"});
    EXPECT_EQ(cursor(), kCursorPointer);
}

// The club's name is the browser's filter, which the service splits at ',' and reads '*' in
// as any: such a name would list other clubs' members.
TEST_F(Members, AClubNameThatWouldChangeTheFilterIsRefused) {
    for (const char* name : {"Chess, Go", "*", "Star*Club"}) {
        open(name);
        // The refusal comes before any packet, so no answer is awaited and the cursor must be back
        // to the pointer already.
        EXPECT_TRUE(sent().empty()) << name;
        EXPECT_EQ(errors(), std::vector<std::string>{std::string(kFilterNameText) + "|1"});
        EXPECT_EQ(cursor(), kCursorPointer);
    }
}

TEST_F(Members, AChallengeAsksForTheGameThenTheTimeThenProposes) {
    found({"BOB", "ALF", "CAT"});
    pick(2);
    press("challenge");
    ASSERT_NE(screen->gameDialog(), nullptr);
    EXPECT_EQ(screen->timeDialog(), nullptr);
    gameChosen("Chess");
    EXPECT_EQ(screen->gameDialog(), nullptr);
    ASSERT_NE(screen->timeDialog(), nullptr);
    EXPECT_TRUE(sent().empty()) << "nothing before the time";
    timeChosen("20/12/26 20:00:00", 0);
    EXPECT_EQ(screen->timeDialog(), nullptr);
    ASSERT_EQ(count(Pcreate), 1);
    EXPECT_STREQ(sent()[0].packet.u.obj.object, "proposal");
    proposal p{};
    ASSERT_TRUE((lastSent<proposal, proposal_unpack>(Pcreate, p)));
    EXPECT_STREQ(p.player, "ALF");
    EXPECT_STREQ(p.club, "Chess");
    EXPECT_STREQ(p.opponent, "CAT");
    // This is the game's name from gameChosen, which here happens to equal the club's.
    EXPECT_STREQ(p.game, "Chess");
    EXPECT_STREQ(p.start, "20/12/26 20:00:00");
    // No dialog asks for the number of players or the skill range; the screen fills in 2 and 1 to
    // 10 itself, and leaves the ladder empty.
    EXPECT_EQ(p.number, 2);
    EXPECT_EQ(p.minskill, 1);
    EXPECT_EQ(p.maxskill, 10);
    EXPECT_EQ(p.ladder[0], '\0');
    // The screen stays busy from the create until its answer, and the wait cursor goes with it.
    EXPECT_EQ(screen->busy(), 1);
    EXPECT_EQ(cursor(), kCursorWait);
    answer(Acreate(String("proposal"), apiRecordHandle));
    EXPECT_EQ(errors(), std::vector<std::string>{"Proposal created|0"});
    EXPECT_EQ(screen->busy(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(Members, TheProposalsTextsAreCutToTheirFields) {
    // 45 characters against the 40 the proposal keeps. The game has 21 and is cut to 15, so both
    // texts prove the copy is bounded by its field.
    const std::string longClub(45, 'k');
    open(longClub.c_str());
    fill(kFid, members({"BOB"}));
    pick(0);
    press("challenge");
    gameChosen("Backgammon-Tournament");
    timeChosen("ignored", 1);
    proposal p{};
    ASSERT_TRUE((lastSent<proposal, proposal_unpack>(Pcreate, p)));
    EXPECT_EQ(std::string(p.club), std::string(40, 'k'));
    EXPECT_STREQ(p.game, "Backgammon-Tour") << "15 characters";
    EXPECT_STREQ(p.start, "NOW");
}

TEST_F(Members, APlayerMayChallengeHimself) {
    found({"BOB", "ALF"});
    pick(1);
    press("challenge");
    gameChosen("Go");
    timeChosen("", 1);
    proposal p{};
    ASSERT_TRUE((lastSent<proposal, proposal_unpack>(Pcreate, p)));
    EXPECT_STREQ(p.player, "ALF");
    EXPECT_STREQ(p.opponent, "ALF");
}

TEST_F(Members, CancellingEitherDialogCreatesNothing) {
    found({"BOB"});
    pick(0);
    press("challenge");
    Mnew_game_cancel gameCancel;
    screen->service(&gameCancel);
    serve();
    EXPECT_EQ(screen->gameDialog(), nullptr);
    EXPECT_EQ(screen->timeDialog(), nullptr) << "the time is never asked";
    // The line is not picked again: the selection survives a cancelled dialog.
    press("challenge");
    gameChosen("Go");
    Mnew_time_cancel timeCancel;
    screen->service(&timeCancel);
    serve();
    EXPECT_EQ(screen->timeDialog(), nullptr);
    EXPECT_EQ(count(Pcreate), 0);
    EXPECT_EQ(screen->busy(), 0);
}

TEST_F(Members, NobodySelectedIsSaidForAChallengeOrACV) {
    found({"BOB"});
    for (const char* b : {"challenge", "playercv"}) {
        owner->got.clear();
        press(b);
        EXPECT_EQ(errors(), std::vector<std::string>{"No player has been selected|1"}) << b;
    }
    EXPECT_EQ(screen->gameDialog(), nullptr);
    EXPECT_EQ(screen->cvPanel(), nullptr);
}

TEST_F(Members, TheCVPanelShowsTheSelectedMember) {
    found({"BOB", "CAT"});
    pick(1);
    press("playercv");
    ASSERT_NE(screen->cvPanel(), nullptr);
    // The panel looks the player up by nickname, so the key of its find shows which line was
    // taken.
    player wanted{};
    ASSERT_TRUE((lastSent<player, player_unpack>(Pfind, wanted)));
    EXPECT_STREQ(wanted.nickname, "CAT");
    Mplayercv_ok ok;
    screen->service(&ok);
    serve();
    EXPECT_EQ(screen->cvPanel(), nullptr);
}

TEST_F(Members, WithoutTheFlagThereIsNoChallengeButton) {
    found({"BOB"}, 0);
    pick(0);
    // The button object exists without the flag but is left out of the screen's button list. The
    // click is therefore aimed at its centre, to show that the place where it would stand is dead
    // too.
    const Button* challenge = screen->button("challenge");
    for (int32_t i = 0; i < screen->buttons.count(); ++i)
        EXPECT_NE(screen->buttons.at(i), challenge);
    click(screen.get(), centre(challenge));
    serve();
    EXPECT_EQ(screen->gameDialog(), nullptr);
    EXPECT_EQ(challenge->GetState(), 0);
}

TEST_F(Members, WhileTheProposalIsOnItsWayClicksDoNothingAndARefusalEndsIt) {
    found({"BOB"});
    pick(0);
    press("challenge");
    gameChosen("Go");
    timeChosen("", 1);
    ASSERT_EQ(screen->busy(), 1);
    press("continue");
    press("challenge");
    EXPECT_EQ(owner->count(kind::Mclubmember_end), 0);
    EXPECT_EQ(screen->gameDialog(), nullptr);
    answer(Merror(String("Opponent not available")));
    EXPECT_EQ(errors(), std::vector<std::string>{"Opponent not available|1"});
    EXPECT_EQ(screen->busy(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    // The refusal has already ended the wait, so a create answer arriving now matches nothing
    // pending and is only traced.
    answer(Acreate(String("proposal"), apiRecordHandle));
    EXPECT_NE(log().find("ClubMembers::service: acreate unexpected case\n"), std::string::npos);
    press("continue");
    EXPECT_EQ(owner->count(kind::Mclubmember_end), 1);
}

TEST_F(Members, AProposalNeverAnsweredIsGivenUp) {
    found({"BOB"});
    pick(0);
    press("challenge");
    gameChosen("Go");
    timeChosen("", 1);
    // Runs the clock to the full limit in one go; the wait ends by itself, without any answer from
    // the service.
    clock(screen.get(), kAnswerTicks);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    EXPECT_EQ(screen->busy(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(Members, ClosedWithADialogOpenTheDialogGoesTooAndTheFidIsFreed) {
    open("Chess");
    // Answering the open makes the screen send its first read, so it is destroyed with that read
    // outstanding. The close can go out only when the read is answered, and the fid is free only
    // after the close is answered in turn.
    reply(Ropen, kFid); // a read on its way
    screen.reset();
    serve();
    EXPECT_EQ(owner->count(kind::Mrestore), 1);
    sent().clear();
    reply(Rread, kFid);
    EXPECT_EQ(count(Pclose), 1);
    reply(Rclose, kFid);
    EXPECT_EQ(fidTable[kFid], nullptr);

    found({"BOB"});
    pick(0);
    press("challenge");
    ASSERT_NE(screen->gameDialog(), nullptr);
    // Taken after the dialog opened, so the "~NewGame" line found below must come from the
    // screen's destruction.
    const size_t from = log().size();
    screen.reset();
    serve();
    EXPECT_NE(log().find("~NewGame\n", from), std::string::npos);
}

} // namespace
