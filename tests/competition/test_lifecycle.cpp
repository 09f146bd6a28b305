// Every competition form and table screen greys its owner when built, traces its name, and on
// destruction restores the owner, traces its end and stops.
#include "tests/noticeboard/board_fixture.h"

#include "competition/CandCList.h"
#include "competition/ClubMembers.h"
#include "competition/FilterDialogs.h"
#include "competition/GetPassword.h"
#include "competition/KnockoutDraw.h"
#include "competition/LadderTable.h"
#include "competition/LeagueTable.h"
#include "competition/NewClub.h"
#include "competition/NewKnockout.h"
#include "competition/NewLadder.h"
#include "competition/NewLeague.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/MyDiary.h"
#include "noticeboard/ParamBox.h"
#include "noticeboard/PlayerCV.h"
#include "screens/PendingRequest.h"
#include "service/Browser.h"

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

// Every screen that can go while its request is out takes that request's hourglass with it,
// and leaves the hourglass of a request still out behind it; a browser it had open is closed
// as its answer arrives, so the fid is free for the next screen and the answer reaches none.
TEST_F(CompetitionScreens, AScreenThatGoesWithARequestOutTakesItsHourglass) {
    struct Case {
        const char* name;
        int32_t fid; // the browser it opens when shown, -1 none
        std::function<Process*(Address)> make;
    } cases[] = {
        {"a form's find", -1, [](Address o) { return new NewLadder(o, 1, "Rungs"); }},
        {"a viewed form's find", -1, [](Address o) { return new NewKnockout(o, 2, "Cup"); }},
        {"a CV panel's find", -1, [](Address o) { return new PlayerCV(o, "BETTY"); }},
        {"a ladder table's rows", 12,
         [](Address o) { return new LadderTable(o, "Rungs", "Chess", 2, 1); }},
        {"a league table's rows", 13,
         [](Address o) { return new LeagueTable(o, "Table", "Chess", 3, 0); }},
        {"a knockout draw's rows", 14,
         [](Address o) { return new KnockoutDraw(o, "Cup", "Chess", 1); }},
        {"a club's members", 6, [](Address o) { return new ClubMembers(o, "Chess Club", 0); }},
        {"the diary's search", 11, [](Address o) { return new MyDiary(o); }},
        {"the room's three lists", 7,
         [](Address o) { return new Candidate(o, 5, "Chess", "BETTY", "", "1-10", 0, "A"); }},
        {"a parameter's values", 10, [](Address o) { return new ParamBox(o, "Chess", "Colour"); }},
    };
    for (bool behind : {false, true})
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (behind ? ", a request behind" : "");
            (void)displaySet->display->SetCursor(kCursorPointer);
            // A screen behind this one waiting for its own answer.
            PendingRequest back;
            if (behind) back.start();
            std::unique_ptr<Process> screen(c.make(owner->self()));
            serve();
            EXPECT_EQ(cursor(), kCursorWait) << what;
            if (c.fid >= 0) {
                EXPECT_NE(fidTable[c.fid], nullptr) << what << ": opened";
            }
            screen.reset();
            serve();
            EXPECT_EQ(cursor(), behind ? kCursorWait : kCursorPointer) << what;
            if (c.fid >= 0) {
                ASSERT_NE(fidTable[c.fid], nullptr) << what << ": its open is still answered";
                const size_t before = owner->got.size();
                reply(Ropen, c.fid);
                reply(Rclose, c.fid);
                EXPECT_EQ(fidTable[c.fid], nullptr) << what << ": closed at the answer";
                EXPECT_EQ(owner->got.size(), before) << what << ": the answer reached nobody";
            }
            back.finish();
            EXPECT_EQ(cursor(), kCursorPointer) << what;
            closeOpenBrowsers();
            sent().clear();
            (void)requests();
        }
}

} // namespace
