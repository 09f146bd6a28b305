// The board over the whole road to the test service: the noticeboard controller and the board
// with the client API over the real stack, the emulated modem and the test service, on the test
// clock, and a recording owner where the start-up controller stands.
#include "competition/CandCList.h"
#include "competition/Club.h"
#include "message/AlarmBus.h"
#include "noticeboard/Board.h"
#include "noticeboard/NewProposal.h"
#include "noticeboard/NoticeBoard.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "service/Browser.h"
#include "tests/screens/screen_fixture.h"
#include "tools/road.h"

#include <string>
#include <vector>

namespace {
using screentest::Got;
using screentest::ScreenTest;

const char* const kPlayers = "ALF,SECRET\n";
const char kLost[] = "[Connection to Vornakel lost - try again]";

// What the player asks of the service on the board: a Refresh, a new proposal's create, a
// search of the clubs; each waits under the same limit of ticks.
enum class Ask { Refresh, Proposal, Search };
const char* name(Ask ask) {
    switch (ask) {
    case Ask::Refresh:
        return "a Refresh";
    case Ask::Proposal:
        return "a proposal";
    case Ask::Search:
        return "a search of the clubs";
    }
    return "";
}

class BoardRoadTest : public ScreenTest {
  protected:
    BoardRoadTest() { openApi = false; }
    void SetUp() override {
        ScreenTest::SetUp();
        vkAbortFlag.store(0);
        road = std::make_unique<Road>(kPlayers);
        ASSERT_TRUE(road->ready()) << road->problem();
    }
    void TearDown() override {
        boardScreens = BoardScreens{};
        controller.reset();
        drain();
        (void)vkDisconnect();
        road.reset();
        lineLost = 0;
        ScreenTest::TearDown();
    }
    // One pass of the main loop.
    void pass() {
        road->settle(1);
        if (vkPoll() & 1) {
            if (!lineLost) {
                lostAt = pc_ticks_ms();
                toldBeforeLost = owner->got.size();
            }
            lineLost = 1;
        }
        vkDispatch();
        drain();
    }
    // Passes until a tick has reached the board: its clocks bring the service's date up to date.
    void untilTick() {
        param->serviceSecond = -1;
        while (param->serviceSecond == -1) pass();
    }
    // Logged on, through the welcome page's board link to the board with its first search read.
    void toTheBoard() {
        ASSERT_EQ(vkConnect(), 0) << vkErrorText;
        ASSERT_EQ(vkLogin("ALF", "SECRET", nullptr), 0) << vkErrorText;
        param->nickname = "ALF";
        param->loginClock = param->serviceClock = int32_t(pc_time());
        lineLost = 0;
        lostAt = 0;
        owner->got.clear();
        controller = std::make_unique<NoticeBoard>(owner->self());
        drain();
        Mwelcome_quit link;
        owner->channel()->sendto(link, controller->self());
        drain();
        ASSERT_NE(controller->board(), nullptr);
        for (int i = 0; i < 400 && (controller->board()->busy() || fidTable[1] || i < 100); ++i)
            pass();
        ASSERT_EQ(fidTable[1], nullptr) << "the first search read to its end";
    }
    int count(uint16_t kind) const { return owner->count(kind); }
    void askASilentFarEnd(Ask ask);

    std::unique_ptr<Road> road;
    std::unique_ptr<NoticeBoard> controller;
    uint64_t lostAt = 0;
    size_t toldBeforeLost = 0; // what the owner had heard when the line was seen lost
};

// Asks a far end gone silent with its carrier kept, at several phases of the three-second tick.
// The link gives up after its probes (28 to 29 seconds), before the request's own limit (its
// eleventh tick) on every phase; on some the two fall on one tick.
void BoardRoadTest::askASilentFarEnd(Ask ask) {
    boardScreens.newProposal = [](Address owner) -> Process* { return new NewProposal(owner); };
    boardScreens.clubs = [](Address owner) -> Process* {
        return new CandCList(owner, Club::kClub, Club::kMember);
    };
    // How many frames the service takes up to the board's first search read: from the next
    // one on it answers nothing, not even the link's probes; the carrier stays.
    toTheBoard();
    const int frames = road->lastSession()->link().counters().frames_in;
    controller.reset();
    drain();
    ASSERT_EQ(vkDisconnect(), 0);
    road->settle(50);

    {
        int onTheLimitsTick = 0;
        for (int offsetMs = 0; offsetMs < 3000; offsetMs += 500) {
            SCOPED_TRACE(std::string(name(ask)) + " " + std::to_string(offsetMs) +
                         " ms after a tick");
            road->options.faults.silent_after = frames;
            toTheBoard();
            Board* board = controller->board();
            if (ask == Ask::Proposal) {
                click(board, board->button("proposal"));
                drain();
                auto* form = dynamic_cast<NewProposal*>(board->newProposal());
                ASSERT_NE(form, nullptr);
                Mnew_game_ok game{String("Chess")};
                form->service(&game);
                drain();
            }
            untilTick();
            const uint64_t tick = pc_ticks_ms();
            while (pc_ticks_ms() < tick + uint64_t(offsetMs)) pass();
            const uint64_t asked = pc_ticks_ms();
            owner->got.clear();
            switch (ask) {
            case Ask::Refresh:
                click(board, board->button("refresh"));
                break;
            case Ask::Proposal: {
                auto* form = static_cast<NewProposal*>(board->newProposal());
                click(form, form->create());
                drain();
                EXPECT_EQ(form->busy(), 1) << "the create went out";
                break;
            }
            case Ask::Search:
                click(board, board->button("clubs"));
                drain();
                ASSERT_NE(board->clubs(), nullptr);
                break;
            }
            drain();
            // The ticks that reach the board, and the one on which it quits (which sets no
            // clocks).
            int ticks = 1;
            param->serviceSecond = -1;
            while (count(kind::Mnotice_end) == 0 && pc_ticks_ms() < asked + 60'000) {
                pass();
                if (param->serviceSecond == -1) continue;
                ++ticks;
                param->serviceSecond = -1;
            }
            ASSERT_EQ(count(kind::Mnotice_end), 1);
            EXPECT_EQ(owner->first(kind::Mnotice_end), kLost);
            ASSERT_GT(lostAt, asked) << "the link gave up";
            EXPECT_LE(pc_ticks_ms() - lostAt, 3100u) << "at the next tick";
            if (ticks == kAnswerTicks) ++onTheLimitsTick;
            // Until the owner closes the controller, nothing more comes; nothing came after the
            // end.
            for (int i = 0; i < 1000; ++i) pass();
            ASSERT_EQ(owner->got.back().kind, kind::Mnotice_end) << owner->got.back().body;
            // The request's limit never runs out before the link has given up, and what the
            // screen makes of the request's end once the line is lost is not shown over the
            // lost line: the player reads that alone.
            for (const Got& g : owner->got) EXPECT_NE(g.kind, kind::Mdisperror) << g.body;
            controller.reset();
            drain();
            EXPECT_EQ(vkDisconnect(), 0);
            road->settle(50);
            EXPECT_FALSE(road->modem()->off_hook()) << "hung up";
        }
        EXPECT_GT(onTheLimitsTick, 0) << name(ask) << ": some phase put the link's end on the "
                                      << "limit's tick";
    }

    // The next visit is a whole one.
    road->options = SessionOptions{};
    toTheBoard();
    EXPECT_EQ(count(kind::Mnotice_end), 0);
}

TEST_F(BoardRoadTest, ARefreshIntoASilentFarEndEndsTheVisitWithTheLostLineAlone) {
    askASilentFarEnd(Ask::Refresh);
}

TEST_F(BoardRoadTest, AProposalIntoASilentFarEndEndsTheVisitWithTheLostLineAlone) {
    askASilentFarEnd(Ask::Proposal);
}

TEST_F(BoardRoadTest, AClubsSearchIntoASilentFarEndEndsTheVisitWithTheLostLineAlone) {
    askASilentFarEnd(Ask::Search);
}

} // namespace
