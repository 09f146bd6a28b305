// Searching, joining and leaving a club end to end: ALF opens the competitions from the board,
// searches the clubs he does not belong to, joins the one with a password (a wrong password
// first), finds it among his own clubs, lists its members, looks at a member's CV, challenges
// her and leaves the club. BETTY, on a connection of her own, finds the challenge in her diary.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace clubsearch {

namespace {
using compe2e::colours;
using compe2e::CompetitionRun;
using compe2e::linesShown;
using compe2e::region;

const char* const kPlayers = "ALF,ALFPASS\n"
                             "BETTY,BETTYPW,cv=Chess most evenings after eight\n"
                             "CYRIL,CYRILPW\n";

// ALF belongs to the Chess Club only; the Go Society asks for its password.
const char* const kClubPassword = "KEYSTONE";
const char* const kTables =
    "club name=Chess Club; managed=Y; creator=BETTY; prospectus=Friendly games\n"
    "club name=Draughts Circle; managed=N; creator=CYRIL; prospectus=Open to all\n"
    "club name=Go Society; managed=N; creator=CYRIL; prospectus=Members only; "
    "password=KEYSTONE\n"
    "clubmember club=Chess Club; player=BETTY\n"
    "clubmember club=Chess Club; player=ALF\n"
    "clubmember club=Draughts Circle; player=CYRIL\n"
    "clubmember club=Go Society; player=CYRIL\n"
    "clubmember club=Go Society; player=BETTY\n";

// Where things are. The search screen's membership arrow and search button; the membership
// dialog's radios and ok; the results' list (a line of 13 pixels from its first line's
// middle) and buttons; the password dialog's field; the members' list and buttons; the game
// and time dialogs.
constexpr int kMemberArrow[] = {150, 239}, kSearch[] = {88, 273}, kNoticeboard[] = {88, 326};
constexpr int kYes[] = {394, 217}, kNo[] = {394, 247}, kFilterOk[] = {347, 306};
constexpr int kResultLine = 171, kResultX = 300;
constexpr int kContinue[] = {223, 316}, kJoinOrLeave[] = {333, 316}, kMembers[] = {443, 316};
constexpr int kMemberLine = 203, kMemberX = 400;
constexpr int kMembersContinue[] = {307, 316}, kChallenge[] = {423, 316}, kPlayerCV[] = {539, 316};
constexpr int kCvOk[] = {357, 293}, kFirstGame[] = {400, 194}, kNow[] = {400, 202},
              kDialogOk[] = {347, 306};

class ClubSearch : public CompetitionRun {};

// The clubs of one membership: the dialog, then the search until its browser has closed.
compe2e::Script& search(compe2e::Script& s, const int (&membership)[2]) {
    s.click(kMemberArrow[0], kMemberArrow[1]).await("FilterMember").settle();
    s.click(membership[0], membership[1]).click(kFilterOk[0], kFilterOk[1]);
    return s.await("~FilterMember").settle().click(kSearch[0], kSearch[1]).got("Aclose[0,0][2,");
}

TEST_F(ClubSearch, JoinWithThePasswordListMembersCvChallengeAndLeave) {
    auto service = serve(kPlayers, kTables);
    ASSERT_NE(service->port(), 0) << service->log();

    compe2e::Script s;
    s.toTheBoard().png("board.png").toClubs();
    // The clubs ALF may join: the Draughts Circle and the Go Society, in the service's order.
    search(s, kNo).settle().png("others.png");
    s.click(kResultX, kResultLine + 13).click(kJoinOrLeave[0], kJoinOrLeave[1]);
    // The password dialog traces nothing when built; its bar does.
    s.await("Common")
        .settle()
        .type("keystone")
        .key("Enter")
        .notice("Invalid password", "wrong.png");
    for (int i = 0; i < 8; ++i) s.key("Backspace");
    s.type(kClubPassword).settle().png("typed.png").key("Enter").await("~GetPassword");
    s.got("Acreate").notice("You have joined this club", "joined.png").png("joined-list.png");
    // Among his own clubs now, with its members.
    s.click(kContinue[0], kContinue[1]).await("~CandCList").settle();
    search(s, kYes).settle().png("mine.png");
    s.click(kResultX, kResultLine + 13).click(kMembers[0], kMembers[1]);
    s.got("Aclose[0,0][6,").settle().png("members.png");
    // BETTY's CV, then a challenge to her: a game now.
    s.click(kMemberX, kMemberLine + 13).click(kPlayerCV[0], kPlayerCV[1]).got("Afind");
    s.settle().png("cv.png").click(kCvOk[0], kCvOk[1]).await("~PlayerCV").settle();
    s.click(kChallenge[0], kChallenge[1]).await("NewGame").settle();
    s.click(kFirstGame[0], kFirstGame[1]).click(kDialogOk[0], kDialogOk[1]).await("NewTime");
    s.settle().click(kNow[0], kNow[1]).click(kDialogOk[0], kDialogOk[1]).got("Acreate");
    s.notice("Proposal created", "challenged.png");
    // Out of the members and out of the club.
    s.click(kMembersContinue[0], kMembersContinue[1]).await("~ClubMembers").settle();
    s.click(kResultX, kResultLine + 13).click(kJoinOrLeave[0], kJoinOrLeave[1]).got("Adelete");
    s.notice("You have left this club", "left.png").png("left-list.png");
    s.click(kContinue[0], kContinue[1]).await("~CandCList").settle();
    s.click(kNoticeboard[0], kNoticeboard[1]).await("~Clubs").settle().png("board2.png");
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    // What the service received: one join (the wrong password sent nothing), the challenge,
    // the leave.
    const std::string got = service->log();
    const std::string join = "record Pcreate clubmember id=0 club='Go Society' player='ALF'\n";
    ASSERT_NE(got.find(join), std::string::npos) << got;
    EXPECT_EQ(got.find(join, got.find(join) + 1), std::string::npos) << "joined once";
    EXPECT_NE(got.find("record Pcreate proposal id=0 player='ALF' game='Chess' club='Go Society' "
                       "opponent='BETTY' number=2 minskill=1 maxskill=10 ladder='' league='' "
                       "knockout='' start='NOW'"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("record Pdelete clubmember id=0 club='Go Society' player='ALF'\n"),
              std::string::npos)
        << got;
    EXPECT_LT(got.find(join), got.find("record Pdelete clubmember"));
    // The club's password came with the search but is written nowhere.
    for (const std::string& written : {trace(), errors, got})
        EXPECT_EQ(written.find(kClubPassword), std::string::npos);

    // BETTY finds the challenge among her proposals, and the club's members without ALF.
    e2e::SecondConnection betty(uint16_t(service->port()));
    ASSERT_TRUE(betty.connected);
    ASSERT_EQ(betty.logOn("BETTY", 20), "");
    const auto diary =
        compe2e::browse<proposal, proposal_unpack>(betty, 11, "registry/proposal", "BETTY,MYDIARY");
    ASSERT_EQ(diary.size(), 1u);
    EXPECT_STREQ(diary[0].player, "ALF");
    EXPECT_STREQ(diary[0].opponent, "BETTY");
    EXPECT_STREQ(diary[0].club, "Go Society");
    EXPECT_STREQ(diary[0].game, "Chess");
    const auto members = compe2e::browse<clubmember, clubmember_unpack>(
        betty, 6, "registry/clubmember", "Go Society");
    ASSERT_EQ(members.size(), 2u);
    for (const clubmember& m : members) EXPECT_STRNE(m.player, "ALF");

    // What ALF saw. Lists are drawn from (212, 165), members from (274, 198); the lines looked
    // at stop short of where the pointer stands.
    const testscript::Screenshot others = shot("others.png"), wrong = shot("wrong.png"),
                                 typed = shot("typed.png"), joined = shot("joined-list.png"),
                                 mine = shot("mine.png"), members_ = shot("members.png"),
                                 cv = shot("cv.png"), left = shot("left-list.png"),
                                 board = shot("board.png"), board2 = shot("board2.png");
    EXPECT_EQ(linesShown(others, 212, 165, 300, 6), 2) << "two clubs to join";
    EXPECT_NE(region(wrong, 137, 237, 397, 11), region(others, 137, 237, 397, 11))
        << "the refusal is up";
    EXPECT_GE(colours(typed, 214, 228, 100, 11).size(), 2u) << "the typed password, masked";
    EXPECT_EQ(linesShown(joined, 212, 165, 300, 6), 1) << "the joined club left the list";
    EXPECT_EQ(region(joined, 212, 165, 300, clientrun::kTextLine),
              region(others, 212, 165, 300, clientrun::kTextLine))
        << "the other club stays on the first line";
    EXPECT_EQ(linesShown(mine, 212, 165, 300, 6), 2) << "the Chess Club and the Go Society";
    EXPECT_EQ(linesShown(members_, 274, 198, 270, 7), 3) << "CYRIL, BETTY and ALF";
    EXPECT_GE(colours(cv, 272, 217, 232, 45).size(), 2u) << "BETTY's CV";
    EXPECT_EQ(linesShown(left, 212, 165, 300, 6), 1) << "the club left is off ALF's list";
    EXPECT_EQ(region(left, 212, 165, 300, clientrun::kTextLine),
              region(mine, 212, 165, 300, clientrun::kTextLine));
    // The board whole again once the competitions are closed (away from where the pointer
    // stood in either picture).
    EXPECT_EQ(region(board2, 180, 127, 460, 225), region(board, 180, 127, 460, 225));
}

} // namespace

} // namespace clubsearch
