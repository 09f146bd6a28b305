// How a search that fills a list ends, on every screen that reads one: the competitions, a
// club's members, the tables, a parameter's values. Nothing found is said once, when the
// browser closes without a row and nothing went wrong; a search the service refused, or one
// whose close it refused, shows that refusal alone; and under the noticeboard controller, a
// search that the lost line ends tells nothing over the lost line.
#include "results_fixture.h"

#include "competition/CandCList.h"
#include "competition/Club.h"
#include "competition/ClubMembers.h"
#include "competition/KnockoutDraw.h"
#include "competition/LadderTable.h"
#include "noticeboard/NoticeBoard.h"
#include "noticeboard/ParamBox.h"
#include "screens/PendingRequest.h"
#include "screens/client.h"
#include "service/Browser.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace comptest;

struct ListScreen {
    const char* name;
    int32_t fid;
    std::function<Process*(Address)> make;
    const char* none; // its nothing-found, as "text|kind"
};

const ListScreen kListScreens[] = {
    {"the clubs", 2,
     [](Address o) -> Process* { return new CandCList(o, Club::kClub, Club::kMember); },
     "No clubs found|0"},
    {"a club's members", 6, [](Address o) -> Process* { return new ClubMembers(o, "Chess", 1); },
     "No club members found|0"},
    {"a ladder", 12,
     [](Address o) -> Process* { return new LadderTable(o, "Rungs", "Chess", 2, 1); },
     "No ladder members found|0"},
    {"a knockout draw", 14,
     [](Address o) -> Process* { return new KnockoutDraw(o, "Cup", "Chess", 1); },
     "No knockout draw found|0"},
    {"a parameter's values", 10,
     [](Address o) -> Process* { return new ParamBox(o, "Chess", "Colour"); },
     "No values for this parameter|0"},
};

class SearchEnds : public CompTest {
  protected:
    void SetUp() override {
        CompTest::SetUp();
        clockAt(2'000'000);
        lineLost = 0;
    }
    void TearDown() override {
        screen.reset();
        controller.reset();
        lineLost = 0;
        CompTest::TearDown();
    }
    void show(const ListScreen& s, Address owner) {
        screen.reset(s.make(owner));
        serve();
    }

    // The service's side of the search, a letter a step: o, r and c answer the open, a read
    // and the close; O, R and C refuse them, as the client API hands a refusal on; t lets the
    // clock reach the limit of the answer's wait.
    void play(const char* steps, int32_t fid) {
        for (const char* step = steps; *step; ++step) {
            // Each answer is for the one request of the browser that is out.
            if (*step != 't') apiOutstandingReset();
            switch (*step) {
            case 'o':
                reply(Ropen, fid);
                break;
            case 'r':
                reply(Rread, fid);
                break;
            case 'c':
                reply(Rclose, fid);
                break;
            case 't':
                clock(screen.get(), kAnswerTicks);
                break;
            default:
                fidRefusedOn(fid,
                             *step == 'O'   ? Popen
                             : *step == 'R' ? Pread
                                            : Pclose,
                             Merror(String("Registry unavailable")));
                serve();
                break;
            }
        }
    }
    // The screen goes, and the browsers it left open are answered and closed.
    void close() {
        screen.reset();
        controller.reset();
        serve();
        apiOutstandingReset();
        closeOpenBrowsers();
        owner->got.clear();
    }
    std::unique_ptr<Process> screen;
    std::unique_ptr<NoticeBoard> controller;
};

TEST_F(SearchEnds, NothingFoundIsSaidOnlyOfASearchNoErrorEnded) {
    const char* const kRefused = "Registry unavailable|1";
    struct End {
        const char* why;
        const char* steps;
        const char* told; // null: the screen's nothing-found
    } ends[] = {
        {"read to its end without a row", "orc", nullptr},
        {"closed by the service before a row was read", "oc", nullptr},
        {"its open refused", "O", kRefused},
        {"its first read refused", "oR", kRefused},
        // Read to its end, but what the player hears is the refusal: one text, not two.
        {"read to its end, its close refused", "orC", kRefused},
        {"its open never answered, then answered late", "torc", "operation timed out|1"},
    };
    for (const ListScreen& s : kListScreens)
        for (const End& e : ends) {
            SCOPED_TRACE(std::string(s.name) + ", " + e.why);
            show(s, owner->self());
            owner->got.clear();
            play(e.steps, s.fid);
            EXPECT_EQ(errors(), std::vector<std::string>{e.told ? e.told : s.none});
            EXPECT_EQ(fidTable[s.fid], nullptr) << "the browser closed";
            EXPECT_EQ(cursor(), kCursorPointer);
            close();
        }
}

// The lost line answers the request of the search that is out with the client API's
// "Connection Lost", and closes the browser behind it. Over the noticeboard controller the
// player hears none of it until the next tick ends the visit with the lost line.
TEST_F(SearchEnds, ASearchTheLostLineEndsTellsNothingOverIt) {
    struct Phase {
        const char* why;
        const char* steps; // as play() reads them
    } phases[] = {
        {"its open on its way", ""},
        {"its first read on its way", "o"},
        {"read to its end, its close on its way", "or"},
    };
    for (const ListScreen& s : kListScreens)
        for (const Phase& p : phases) {
            SCOPED_TRACE(std::string(s.name) + ", " + p.why);
            controller = std::make_unique<NoticeBoard>(owner->self());
            drain();
            show(s, controller->self());
            play(p.steps, s.fid);
            owner->got.clear();
            const size_t from = log().size();
            // As the main loop does: the poll that sees the link's end sets the flag, and the
            // requests still out are answered.
            lineLost = 1;
            apiOutstandingLost();
            serve();
            EXPECT_EQ(fidTable[s.fid], nullptr) << "the browser closed";
            EXPECT_TRUE(errors().empty()) << errors().front();
            const std::string held = log().substr(from);
            const size_t line = held.find("NoticeBoard: line lost, not shown: Mdisperror[");
            EXPECT_NE(line, std::string::npos) << "the screen told it, the controller held it back";
            EXPECT_NE(held.find("][Connection Lost,", line), std::string::npos) << held;
            lineLost = 0;
            close();
        }
}

} // namespace
