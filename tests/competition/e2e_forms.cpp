// Creating competitions and reading their tables end to end: ALF creates a club, a ladder, a
// league and a knockout from the competition search screen, changes the ladder he created,
// looks at a ladder somebody else created (it shows, nothing in it changes), opens a ladder's
// table and challenges one player within its distance and one beyond it, pages a league's
// divisions and reads a knockout's draw. BETTY, on a connection of her own, finds what he
// created as he saved it.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace compforms {

namespace {
using namespace compe2e;
using compe2e::colours;
using compe2e::CompetitionRun;
using compe2e::linesShown;
using compe2e::region;
using compe2e::Script;

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\nCYRIL,CYRILPW\nDORA,DORAPW\n"
                             "EDGAR,EDGARPW\n";

// ALF is fourth on BETTY's ladder, whose challenge distance is 2; he plays in the first of the
// league's two divisions and in the knockout's first round.
const char* const kTables =
    "club name=Chess Club; managed=Y; creator=BETTY; prospectus=Friendly games\n"
    "clubmember club=Chess Club; player=BETTY\n"
    "clubmember club=Chess Club; player=ALF\n"
    "ladder name=Chess Ladder; managed=Y; creator=BETTY; game=Chess; prospectus=Climb it; "
    "club=Chess Club; maxentry=16; challenge=2; period=7; drop=1\n"
    "laentrant ladder=Chess Ladder; player=BETTY; position=1\n"
    "laentrant ladder=Chess Ladder; player=CYRIL; position=2\n"
    "laentrant ladder=Chess Ladder; player=DORA; position=3\n"
    "laentrant ladder=Chess Ladder; player=ALF; position=4\n"
    "laentrant ladder=Chess Ladder; player=EDGAR; position=5\n"
    "league name=Winter League; managed=Y; creator=CYRIL; game=Draughts; prospectus=Ten weeks; "
    "club=Chess Club; numdiv=2; sizediv=6; places=1; win=3; draw=1; lose=0; start=01/12/99; "
    "length=10; numgame=2\n"
    "leentrant league=Winter League; player=CYRIL; division=1; gameswon=2; gameslost=1; "
    "gamesdrawn=0; points=6\n"
    "leentrant league=Winter League; player=ALF; division=1; gameswon=1; gameslost=1; "
    "gamesdrawn=1; points=4\n"
    "leentrant league=Winter League; player=DORA; division=2; gameswon=0; gameslost=2; "
    "gamesdrawn=0; points=0\n"
    "knockout name=Spring Cup; managed=N; creator=DORA; game=Chess; prospectus=Sixteen players; "
    "club=Chess Club; maxentry=16; drawdate=01/03/99; length=10\n"
    "knentrant knockout=Spring Cup; player=DORA\n"
    "knentrant knockout=Spring Cup; player=ALF\n"
    "kndraw knockout=Spring Cup; round=1; match=1; player1=DORA; player2=ALF\n"
    "kndraw knockout=Spring Cup; round=1; match=2; player1=BETTY; player2=CYRIL\n";

// Beside the shared points: the ladder's challenge distance's up arrow; the tables' challenge,
// the time dialog's now and ok, and the league's next division.
constexpr At kChallengeUp{583, 189}, kChallenge{423, 316}, kNow{400, 202}, kTimeOk{347, 306},
    kNextDivision{218, 251};
constexpr int kEntrantX = 400, kEntrantLine = 203;

enum Type { kClub, kLadder, kLeague, kKnockout };

// A new competition: its fields typed in the order of the form's focus ring, saved, the
// notice's picture taken, and the form closed.
Script& create(Script& s, Type type, const char* form, std::initializer_list<const char*> fields,
               const char* created, const std::string& picture) {
    chooseType(s, type);
    click(s, kNew).await(form).settle();
    bool first = true;
    for (const char* f : fields) {
        if (!first) s.key("Tab");
        s.type(f);
        first = false;
    }
    s.settle().png(picture + ".png");
    click(s, type == kLeague ? kLeagueSave : kFormSave).got("Acreate");
    s.notice(created, picture + "-created.png");
    return click(s, type == kLeague ? kLeagueCancel : kFormCancel)
        .await(std::string("~") + form)
        .settle();
}

class CompetitionForms : public CompetitionRun {};

TEST_F(CompetitionForms, CreateChangeViewAndTheTablesWithLadderChallenges) {
    auto service = serve(kPlayers, kTables);
    ASSERT_NE(service->port(), 0) << service->log();

    Script s;
    s.toTheBoard().toClubs();
    create(s, kClub, "NewClub", {"Chess Friends", "Weekly games", "ROOK"}, "Club created", "club");
    create(s, kLadder, "NewLadder", {"Quick Ladder", "Chess Friends", "Chess", "Fast games"},
           "Ladder created", "ladder");
    create(s, kLeague, "NewLeague", {"Quick League", "Chess Friends", "Draughts", "Short"},
           "League created", "league");
    create(s, kKnockout, "NewKnockout", {"Quick Cup", "Chess Friends", "Chess", "One round"},
           "Knockout created", "knockout");

    // His own ladder, which he has not entered: changed, the challenge distance one up.
    chooseType(s, kLadder);
    chooseMembership(s, kNo);
    search(s, 3).png("others.png");
    click(click(s, kFirstResult), kDetails).await("NewLadder").got("Afind").settle();
    s.png("own.png");
    click(s, kChallengeUp).settle().png("changed.png");
    click(s, kFormSave).got("Aupdate").notice("Ladder updated", "updated.png");
    click(s, kFormCancel).await("~NewLadder").settle();
    click(s, kResultsContinue).await("~CandCList").settle();

    // BETTY's ladder, which he has entered: shown; a key and a click where save stands in the
    // other modes change nothing.
    chooseMembership(s, kYes);
    search(s, 3);
    click(click(s, kFirstResult), kDetails).await("NewLadder").got("Afind").settle();
    s.png("view.png").type("XYZ");
    click(s, kFormSave).settle().png("view-typed.png");
    click(s, kFormCancel).await("~NewLadder").settle();

    // Its table: BETTY is beyond his reach, CYRIL two places above him within it.
    click(s, kTable).await("LadderTable").got("Aclose[0,0][12,").settle().png("ladder-table.png");
    s.click(kEntrantX, kEntrantLine);
    click(s, kChallenge)
        .notice("The selected player is beyond the allowed challenge distance", "beyond.png");
    s.click(kEntrantX, kEntrantLine + 13);
    click(s, kChallenge).await("NewTime").settle();
    click(click(s, kNow), kTimeOk).got("Acreate").notice("Proposal created", "challenged.png");
    click(s, kTableContinue).await("~LadderTable").settle();
    click(s, kResultsContinue).await("~CandCList").settle();

    // The league's first division, then its second.
    chooseType(s, kLeague);
    search(s, 4);
    click(click(s, kFirstResult), kTable).await("LeagueTable").got("Aclose[0,0][13,");
    s.settle().png("division1.png");
    click(s, kNextDivision).got("Aclose[0,0][13,").settle().png("division2.png");
    click(s, kTableContinue).await("~LeagueTable").settle();
    click(s, kResultsContinue).await("~CandCList").settle();

    // The knockout's draw.
    chooseType(s, kKnockout);
    search(s, 5);
    click(click(s, kFirstResult), kTable).await("KnockoutDraw").got("Aclose[0,0][14,");
    s.settle().png("draw.png");
    click(s, kTableContinue).await("~KnockoutDraw").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    click(s, kNoticeboard).await("~Clubs").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    // What the service received: the four creates with what was typed and ALF as creator,
    // the one update, and one challenge, to CYRIL.
    const std::string got = service->log();
    for (const char* record :
         {"record Pcreate club id=0 name='Chess Friends' managed='N' creator='ALF' "
          "prospectus='Weekly games",
          "record Pcreate ladder id=0 name='Quick Ladder' managed='N' creator='ALF' game='Chess' "
          "prospectus='Fast games",
          "' club='Chess Friends' maxentry=25 challenge=2 period=10 drop=2\n",
          "record Pcreate league id=0 name='Quick League' managed='N' creator='ALF' "
          "game='Draughts' prospectus='Short",
          "record Pcreate knockout id=0 name='Quick Cup' managed='N' creator='ALF' game='Chess' "
          "prospectus='One round",
          "' club='Chess Friends' maxentry=25 challenge=3 period=10 drop=2\n"})
        EXPECT_NE(got.find(record), std::string::npos) << record << "\n" << got;
    EXPECT_EQ(got.find("record Pupdate ladder id=0 name='Chess Ladder'"), std::string::npos)
        << "the ladder viewed is not written";
    EXPECT_EQ(got.find("packet Pupdate"), got.rfind("packet Pupdate")) << "one update";
    EXPECT_NE(got.find("record Pcreate proposal id=0 player='ALF' game='Chess' club='' "
                       "opponent='CYRIL' number=2 minskill=1 maxskill=10 ladder='Chess Ladder' "
                       "league='' knockout='' start='NOW'"),
              std::string::npos)
        << got;
    EXPECT_EQ(got.find("opponent='BETTY'"), std::string::npos) << "the refused challenge";

    // BETTY finds what ALF created as he saved it.
    e2e::SecondConnection betty(uint16_t(service->port()));
    ASSERT_TRUE(betty.connected);
    ASSERT_EQ(betty.logOn("BETTY", 20), "");
    const auto ladders =
        compe2e::browse<ladder, ladder_unpack>(betty, 3, "registry/ladder", "BETTY,NonMember");
    ASSERT_EQ(ladders.size(), 1u);
    EXPECT_STREQ(ladders[0].name, "Quick Ladder");
    EXPECT_STREQ(ladders[0].creator, "ALF");
    EXPECT_EQ(ladders[0].challenge, 3);
    const auto clubs =
        compe2e::browse<club, club_unpack>(betty, 2, "registry/club", "BETTY,NonMember");
    ASSERT_EQ(clubs.size(), 1u);
    EXPECT_STREQ(clubs[0].name, "Chess Friends");
    EXPECT_STREQ(clubs[0].password, "ROOK");
    const auto leagues =
        compe2e::browse<league, league_unpack>(betty, 4, "registry/league", "BETTY,NonMember");
    ASSERT_EQ(leagues.size(), 2u);
    EXPECT_STREQ(leagues[1].name, "Quick League");
    const auto knockouts = compe2e::browse<knockout, knockout_unpack>(betty, 5, "registry/knockout",
                                                                      "BETTY,NonMember");
    ASSERT_EQ(knockouts.size(), 2u);
    EXPECT_STREQ(knockouts[1].name, "Quick Cup");

    // What ALF saw.
    const testscript::Screenshot club = shot("club.png"), own = shot("own.png"),
                                 changed = shot("changed.png"), view = shot("view.png"),
                                 typed = shot("view-typed.png"), table = shot("ladder-table.png"),
                                 beyond = shot("beyond.png"), d1 = shot("division1.png"),
                                 d2 = shot("division2.png"), draw = shot("draw.png");
    EXPECT_GE(colours(club, 486, 277, 100, 11).size(), 2u) << "the password, masked";
    // The fetched ladder in its fields: name, club, game; the distance goes from 2 to 3.
    for (int y : {124, 153, 182}) EXPECT_GE(colours(own, 201, y, 300, 11).size(), 2u) << y;
    EXPECT_NE(region(changed, 541, 182, 36, 13), region(own, 541, 182, 36, 13));
    EXPECT_GE(colours(view, 201, 124, 300, 11).size(), 2u) << "the viewed ladder's name";
    // Nothing in the viewed form changed: its texts and its numbers.
    for (At field : {At{199, 123}, At{176, 152}, At{176, 181}, At{541, 182}, At{541, 229},
                     At{541, 277}, At{396, 275}})
        EXPECT_EQ(region(typed, field.x, field.y, 36, 13), region(view, field.x, field.y, 36, 13))
            << field.x << "," << field.y;
    EXPECT_EQ(region(typed, 203, 210, 235, 49), region(view, 203, 210, 235, 49));
    EXPECT_EQ(linesShown(table, 307, 198, 230, 5), 5) << "the ladder's five entrants";
    EXPECT_NE(region(beyond, 137, 237, 397, 11), region(table, 137, 237, 397, 11))
        << "the refusal is up";
    // The first reading names the league alone, so it shows every division's entrants.
    EXPECT_EQ(linesShown(d1, 263, 206, 150, 5), 3) << "CYRIL, ALF and DORA";
    EXPECT_EQ(linesShown(d2, 263, 206, 150, 5), 1) << "DORA";
    EXPECT_EQ(linesShown(draw, 232, 206, 165, 5), 2) << "the first round's two matches";
}

} // namespace

} // namespace compforms
