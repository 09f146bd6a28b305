// Every competition form and table screen greys its owner when built, traces its name, and on
// destruction restores the owner, traces its end and stops.
#include "tests/noticeboard/board_fixture.h"

#include "competition/FilterDialogs.h"
#include "competition/GetPassword.h"
#include "competition/KnockoutDraw.h"
#include "competition/LadderTable.h"
#include "competition/LeagueTable.h"
#include "competition/NewClub.h"
#include "competition/NewKnockout.h"
#include "competition/NewLadder.h"
#include "competition/NewLeague.h"

#include <functional>

namespace {
using namespace boardtest;

class CompetitionScreens : public BoardTest {};

TEST_F(CompetitionScreens, TraceTheirLifeAndGreyTheirOwnerMeanwhile) {
    struct Case {
        const char* name;
        std::function<Process*(Address)> make;
    } cases[] = {
        {"NewClub", [](Address o) { return new NewClub(o, 0, ""); }},
        {"NewLadder", [](Address o) { return new NewLadder(o, 2, "Rungs"); }},
        {"NewLeague", [](Address o) { return new NewLeague(o, 1, "Table"); }},
        {"NewKnockout", [](Address o) { return new NewKnockout(o, 0, ""); }},
        {"LadderTable", [](Address o) { return new LadderTable(o, "Rungs", "Chess", 2, 1); }},
        {"LeagueTable", [](Address o) { return new LeagueTable(o, "Table", "Chess", 3, 0); }},
        {"KnockoutDraw", [](Address o) { return new KnockoutDraw(o, "Cup", "Chess", 1); }},
    };
    for (const Case& c : cases) {
        owner->got.clear();
        const size_t before = log().size();
        std::unique_ptr<Process> screen(c.make(owner->self()));
        serve();
        EXPECT_EQ(owner->count(kind::Mgrey), 1) << c.name;
        EXPECT_EQ(owner->count(kind::Mrestore), 0) << c.name;
        screen.reset();
        serve();
        EXPECT_EQ(owner->count(kind::Mrestore), 1) << c.name;
        const std::string lines = log().substr(before);
        const std::string name = c.name;
        const size_t built = lines.find(name + "\n");
        const size_t ended = lines.find("~" + name + "\n");
        const size_t stopped = lines.find(name + "::stop()\n");
        ASSERT_NE(built, std::string::npos) << c.name;
        ASSERT_NE(ended, std::string::npos) << c.name;
        ASSERT_NE(stopped, std::string::npos) << c.name;
        EXPECT_LT(built, ended) << c.name;
        EXPECT_LT(ended, stopped) << c.name;
        sent().clear();
        (void)requests();
    }
}

// The forms in each mode and the small dialogs over them, line by line: the bar is built after
// the screen's own name, and goes after its "~" line, button by button; the stop line comes
// last, once the owner has been restored.
TEST_F(CompetitionScreens, GoLineByLineInTheOrderTheirTraceGives) {
    struct Case {
        const char* name;
        bool named; // writes its name when built
        std::function<Process*(Address)> make;
    } cases[] = {
        {"NewClub", true, [](Address o) { return new NewClub(o, 0, ""); }},
        {"NewClub", true, [](Address o) { return new NewClub(o, 1, "Chess"); }},
        {"NewLadder", true, [](Address o) { return new NewLadder(o, 2, "Rungs"); }},
        {"NewLeague", true, [](Address o) { return new NewLeague(o, 0, ""); }},
        {"NewKnockout", true, [](Address o) { return new NewKnockout(o, 1, "Cup"); }},
        {"FilterComp", true, [](Address o) { return new FilterComp(o, 2); }},
        {"FilterMember", true, [](Address o) { return new FilterMember(o, 1); }},
        {"GetPassword", false, [](Address o) { return new GetPassword(o, "KEY"); }},
    };
    const std::string bar = "~Common\nafter ~helpbt\nafter ~quitbt\nafter ~newsbt\nafter ~vornbt\n";
    for (const Case& c : cases) {
        owner->got.clear();
        const std::string name = c.name;
        size_t before = log().size();
        std::unique_ptr<Process> screen(c.make(owner->self()));
        serve();
        EXPECT_EQ(log().substr(before), (c.named ? name + "\n" : "") + "Common\n") << c.name;
        before = log().size();
        screen.reset();
        serve();
        EXPECT_EQ(log().substr(before), "~" + name + "\n" + bar + name + "::stop()\n") << c.name;
        EXPECT_EQ(owner->count(kind::Mrestore), 1) << c.name << ": sent before the channels close";
        sent().clear();
        (void)requests();
    }
}

} // namespace
