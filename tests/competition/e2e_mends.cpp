// What trying every competition screen turned up, end to end: a new ladder named with a
// filter's characters and the table of a ladder the service holds under such a name; a
// ladder's table closed before its rows arrive and opened again; updates of ALF's own ladder,
// league (a prospectus line wider than its box, a start in the past, a division size below its
// range) and knockout (a draw date that is no date, a length below its range) saved as they
// came, and once with the date stepped on.
#include "tests/competition/e2e_run.h"

#include <ctime>

// This file's own names, kept apart from those of the other files of its test program.
namespace compmends {

namespace {
using namespace compe2e;
using compe2e::CompetitionRun;
using compe2e::linesShown;
using compe2e::region;
using compe2e::Script;

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\nCYRIL,CYRILPW\n";

// One line of 99 characters, wider than the prospectus box.
const char* const kProspectus = "Friendly games on Tuesday evenings in the back room of the "
                                "Crown, all welcome, bring your own board";

// ALF is on BETTY's ladder and on the ladder that an older client let BETTY call "*"; the
// big ladder (its numbers beyond every range), the league and the knockout are his own, and
// he has entered none of them.
std::string tables() {
    return std::string("ladder name=Chess Ladder; managed=Y; creator=BETTY; game=Chess; "
                       "prospectus=Climb it; maxentry=16; challenge=2; period=7; drop=1\n"
                       "laentrant ladder=Chess Ladder; player=BETTY; position=1\n"
                       "laentrant ladder=Chess Ladder; player=ALF; position=2\n"
                       "ladder name=*; managed=Y; creator=BETTY; game=Go; prospectus=Stars; "
                       "maxentry=16; challenge=2; period=7; drop=1\n"
                       "laentrant ladder=*; player=ALF; position=1\n"
                       "ladder name=Big Ladder; managed=N; creator=ALF; game=Chess; "
                       "prospectus=Wide; maxentry=300; challenge=2; period=32767; drop=-5\n"
                       "league name=Long League; managed=N; creator=ALF; game=Draughts; "
                       "prospectus=") +
           kProspectus +
           "; club=; numdiv=2; sizediv=6; places=2; win=3; draw=1; lose=0; "
           "start=01/12/99; length=10; numgame=2\n"
           "leentrant league=Long League; player=BETTY; division=1; gameswon=0; gameslost=0; "
           "gamesdrawn=0; points=0\n"
           "knockout name=Quick Cup; managed=N; creator=ALF; game=Chess; prospectus=One round; "
           "club=; maxentry=16; drawdate=99/99/99; length=4\n";
}

// Today and tomorrow as the forms write dates.
std::string dayText(int daysOn) {
    const std::time_t now = std::time(nullptr) + std::time_t(daysOn) * 86400;
    std::tm fields{};
    localtime_r(&now, &fields);
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", fields.tm_mday, fields.tm_mon + 1,
                  fields.tm_year % 100);
    return text;
}

// Beside the shared points: the results' second line and the knockout's draw date's right
// arrow.
constexpr At kSecondResult{300, 184}, kDrawDateRight{596, 283};

enum Type { kLadder = 1, kLeague, kKnockout };

Script& choose(Script& s, Type type, At membership) {
    chooseType(s, type);
    return chooseMembership(s, membership);
}

class CompetitionMends : public CompetitionRun {
  protected:
    // The run's script from the board's competitions on, back to the board at its end.
    int finish(Script& s) {
        click(s, kNoticeboard).await("~Clubs").settle();
        return run(s.text(), env(*service));
    }
    void SetUp() override {
        CompetitionRun::SetUp();
        service = serve(kPlayers, tables().c_str());
        ASSERT_NE(service->port(), 0) << service->log();
        script.toTheBoard().toClubs();
    }
    std::unique_ptr<clientrun::Service> service;
    Script script;
};

// The service reads a ladder's name as its entrants' filter, "*" as any: a new ladder so named
// is refused and nothing is created, and the table of one the service holds asks for nothing.
TEST_F(CompetitionMends, NamesTheFiltersCannotHoldAreRefused) {
    Script& s = script;
    choose(s, kLadder, kYes);
    click(s, kNew).await("NewLadder").settle();
    s.type("X*Y").key("Tab").key("Tab").type("Chess").settle();
    click(s, kFormSave).notice("Names cannot contain ',' or '*'", "named.png");
    click(s, kFormCancel).await("~NewLadder").settle();
    search(s, 3).png("ladders.png");
    click(click(s, kSecondResult), kTable).await("LadderTable");
    s.notice("Names cannot contain ',' or '*'", "starred.png");
    click(s, kTableContinue).await("~LadderTable").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    ASSERT_EQ(finish(s), 0) << errors;

    const std::string got = service->log(), seen = trace();
    EXPECT_EQ(got.find("Pcreate ladder"), std::string::npos) << got;
    EXPECT_EQ(seen.find("u.open.name='registry/laentrant'"), std::string::npos) << seen;
    const testscript::Screenshot ladders = shot("ladders.png"), starred = shot("starred.png"),
                                 named = shot("named.png");
    EXPECT_NE(region(starred, 137, 237, 397, 11), region(ladders, 137, 237, 397, 11))
        << "the refusal is up";
    EXPECT_NE(region(named, 137, 237, 397, 11), region(ladders, 137, 237, 397, 11));
}

// BETTY's ladder's table closed at once, while its rows are on their way, then opened again:
// the old answer reaches no screen and the second table reads its rows.
TEST_F(CompetitionMends, ATableClosedBeforeItsRowsArriveOpensAgain) {
    Script& s = script;
    choose(s, kLadder, kYes);
    search(s, 3);
    // The browser closes on the service when the answer on its way arrives.
    click(click(click(s, kFirstResult), kTable), kTableContinue);
    s.await("V2A[0,0][Rclose u.open.fid=12 ", 15).settle();
    click(s, kTable).await("LadderTable").got("Aclose[0,0][12,").settle().png("table.png");
    click(s, kTableContinue).await("~LadderTable").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    ASSERT_EQ(finish(s), 0) << errors;

    const std::string seen = trace();
    EXPECT_EQ(seen.find("Boot got unexpected message"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("[Search in progress,"), std::string::npos) << seen;
    EXPECT_EQ(linesShown(shot("table.png"), 307, 198, 230, 5), 2) << "BETTY and ALF";
}

// ALF's league saved as it came: the prospectus line wider than its box whole, shown over the
// box's lines, the start in the past and the division size below its range.
TEST_F(CompetitionMends, AnUpdateKeepsTheProspectusAndTheStartAsTheyCame) {
    Script& s = script;
    choose(s, kLeague, kNo);
    search(s, 4);
    click(click(s, kFirstResult), kDetails).await("NewLeague").got("Afind").settle();
    s.png("league.png");
    click(s, kLeagueSave).got("Aupdate").notice("League updated", "league-saved.png");
    click(s, kLeagueCancel).await("~NewLeague").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    ASSERT_EQ(finish(s), 0) << errors;

    const std::string got = service->log();
    EXPECT_NE(got.find(std::string("record Pupdate league id=0 name='Long League' managed='N' "
                                   "creator='ALF' game='Draughts' prospectus='") +
                       kProspectus + "' club=''"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("start='01/12/99'"), std::string::npos) << got;
    EXPECT_NE(got.find(" sizediv=6 "), std::string::npos) << got;
    EXPECT_GE(linesShown(shot("league.png"), 205, 210, 230, 3), 2) << "the line goes on below";
}

// ALF's ladder, whose numbers lie beyond their ranges: shown as they came (the period, too wide
// for its field, as marks that fill it), in fields that stay where they were laid out, and saved
// so; nothing is left on the screen once the form has closed.
TEST_F(CompetitionMends, NumbersBeyondTheirRangesAreShownAndSavedAsTheyCame) {
    Script& s = script;
    choose(s, kLadder, kNo);
    search(s, 3).png("others.png");
    click(click(s, kFirstResult), kDetails).await("NewLadder").got("Afind").settle();
    s.png("big.png");
    click(s, kFormSave).got("Aupdate").notice("Ladder updated", "big-saved.png");
    click(s, kFormCancel).await("~NewLadder").settle().png("closed.png");
    click(s, kResultsContinue).await("~CandCList").settle();
    ASSERT_EQ(finish(s), 0) << errors;

    const std::string got = service->log();
    EXPECT_NE(
        got.find("record Pupdate ladder id=0 name='Big Ladder' managed='N' creator='ALF' "
                 "game='Chess' prospectus='Wide' club='' maxentry=300 challenge=2 period=32767 "
                 "drop=-5\n"),
        std::string::npos)
        << got;
    const testscript::Screenshot others = shot("others.png"), big = shot("big.png"),
                                 closed = shot("closed.png");
    // The challenge distance's right arrow, where it was laid out (2 pixels after its field).
    EXPECT_GE(compe2e::colours(big, 579, 181, 15, 15).size(), 2u);
    // Right of the form's number fields, before and after: no strip stays.
    EXPECT_EQ(region(closed, 600, 150, 40, 150), region(others, 600, 150, 40, 150));
}

// ALF's knockout, whose draw date is no date and whose length lies below its range: shown as
// today and saved as it came, then stepped from today a day on.
TEST_F(CompetitionMends, AnUpdateKeepsADateThatIsNoDateAndStepsFromToday) {
    Script& s = script;
    choose(s, kKnockout, kNo);
    search(s, 5);
    click(click(s, kFirstResult), kDetails).await("NewKnockout").got("Afind").settle();
    click(s, kFormSave).got("Aupdate").notice("Knockout updated", "knockout-saved.png");
    click(s, kDrawDateRight).settle();
    click(s, kFormSave).got("Aupdate").notice("Knockout updated", "knockout-stepped.png");
    click(s, kFormCancel).await("~NewKnockout").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    ASSERT_EQ(finish(s), 0) << errors;

    const std::string got = service->log();
    const std::string knockout = "record Pupdate knockout id=0 name='Quick Cup'";
    const size_t first = got.find(knockout);
    ASSERT_NE(first, std::string::npos) << got;
    const size_t second = got.find(knockout, first + 1);
    ASSERT_NE(second, std::string::npos) << got;
    EXPECT_EQ(got.find("drawdate='99/99/99' length=4\n", first), got.find("drawdate=", first))
        << got;
    EXPECT_EQ(got.find("drawdate='" + dayText(1) + "'", second), got.find("drawdate=", second))
        << got;
}

} // namespace

} // namespace compmends
