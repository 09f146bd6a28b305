// The noticeboard controller: its tick through the alarm endpoint, the texts a visit ends with
// and their order, the road from the welcome page's board link to the board and back out.
#include "board_fixture.h"

#include "message/AlarmBus.h"
#include "noticeboard/Board.h"
#include "noticeboard/MyDiary.h"
#include "noticeboard/NoticeBoard.h"
#include "platform/clock.h"
#include "screens/DispError.h"
#include "screens/PendingRequest.h"
#include "screens/Welcome.h"
#include "ui/Display.h"

namespace {
using namespace boardtest;

const char kLost[] = "Connection to Vornakel lost - try again";
const char kUpgrade[] = "To use Vornakel you must upgrade your software";
const char kRun[] = "Now click on Quit and then type UPGRADE";
constexpr int32_t kBoardSearchFid = 1;

class NoticeBoardTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        clockAt(2'000'000);
        upgradeNeeded = 0;
    }
    void TearDown() override {
        controller.reset();
        BoardTest::TearDown();
    }
    void open() {
        controller = std::make_unique<NoticeBoard>(owner->self());
        drain();
    }
    // Seconds of the clock pass; the alarms that fall due are delivered, and what they start.
    void pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            pc_clock_advance(1);
            while (vkT->ready() > 0) pump(vkT);
            drain();
        }
    }
    void toController(Message& m) {
        owner->channel()->sendto(m, controller->self());
        drain();
    }
    std::vector<std::string> endTexts() const {
        std::vector<std::string> out;
        for (const Got& g : owner->got)
            if (g.kind == kind::Mnotice_end) out.push_back(g.body);
        return out;
    }
    std::unique_ptr<NoticeBoard> controller;
};

TEST_F(NoticeBoardTest, OpensTheWelcomePageAndTicksEveryThreeSecondsThroughDialogs) {
    open();
    ASSERT_NE(controller->welcome(), nullptr);
    EXPECT_EQ(upgradeNeeded, 1) << "set when the welcome page opens";
    EXPECT_EQ(controller->welcome()->owner(), controller->self());
    EXPECT_EQ(vkT->pending(), 1) << "one alarm outstanding";
    // The tick reaches the page: its clock brings the service date up to date.
    param->serviceSecond = -1;
    pass(2);
    EXPECT_EQ(param->serviceSecond, -1) << "not before three seconds";
    pass(1);
    const int first = param->serviceSecond;
    EXPECT_NE(first, -1);
    // With a dialog over the page the tick still comes through, by the dialog's forwarding.
    DispError dialog("over the page", controller->welcome()->self(), 0);
    drain();
    pass(3);
    EXPECT_EQ(param->serviceSecond, (first + 3) % 60);
    EXPECT_EQ(vkT->pending(), 1) << "always exactly one alarm outstanding";
}

TEST_F(NoticeBoardTest, TheVisitEndsWithTheTextOfTheLastErrorRequest) {
    struct Row {
        const char* why;
        std::vector<int> kinds; // the Mdisperror kinds that pass, in order
        int lost;
        const char* text;
    } rows[] = {
        {"nothing passed", {}, 0, kUpgrade},
        {"a notice (Download complete)", {0}, 0, kRun},
        {"an unexpected failure", {2}, 0, kRun},
        {"a refusal after the notice", {0, 1}, 0, kUpgrade},
        {"a notice after a refusal", {1, 0}, 0, kRun},
        {"the line lost wins over all", {0}, 1, kLost},
        {"the line lost, nothing passed", {}, 1, kLost},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        lineLost = 0;
        open();
        for (int k : r.kinds) {
            Mdisperror e{String("x"), int32_t(controller->welcome()->self().value()), int32_t(k)};
            toController(e);
        }
        EXPECT_EQ(owner->count(kind::Mdisperror), int(r.kinds.size())) << r.why << ": forwarded";
        lineLost = r.lost;
        Mwelcome_continue leave;
        toController(leave);
        EXPECT_EQ(controller->welcome(), nullptr) << r.why;
        EXPECT_EQ(endTexts(), std::vector<std::string>{std::string("[") + r.text + "]"}) << r.why;
        controller.reset();
    }
    lineLost = 0;
}

// While the line is lost the controller holds back only what the lost line's end of a request
// made, the client API's "Connection Lost": the next tick ends the visit with the lost line.
// Everything else goes on to the owner, as it does with the line up.
TEST_F(NoticeBoardTest, WhileTheLineIsLostOnlyWhatItEndedIsHeldBack) {
    struct Row {
        const char* text;
        int kind;
        int lost;
        bool passed;
        const char* why;
    } rows[] = {
        {"Connection Lost", 1, 1, false, "a request the lost line ended"},
        {"Connection Lost", 1, 0, true, "the same words before the loss is seen"},
        {"Download complete", 0, 1, true, "a download that came whole"},
        {"Download failed: File too large", 1, 1, true, "a download's own failure"},
        {"Cannot run game", 1, 1, true, "a game that cannot be started"},
        {"No Game Selected", 1, 1, true, "the answer to a click"},
        {"Registry unavailable", 1, 1, true, "a refusal the service sent before the end"},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        lineLost = r.lost;
        open();
        Mdisperror e{String(r.text), int32_t(controller->welcome()->self().value()),
                     int32_t(r.kind)};
        toController(e);
        const std::vector<std::string> told{std::string(r.text) + "|" + std::to_string(r.kind)};
        EXPECT_EQ(errors(), r.passed ? told : std::vector<std::string>{}) << r.why;
        controller.reset();
    }
    lineLost = 0;
}

TEST_F(NoticeBoardTest, TheWelcomePageLeftTwiceEndsTheVisitOnce) {
    open();
    lineLost = 1;
    // The page sees the lost line at the tick; a close on the same turn comes to nothing more.
    Mwelcome_continue a, b;
    owner->channel()->sendto(a, controller->self());
    owner->channel()->sendto(b, controller->self());
    drain();
    pass(3);
    EXPECT_EQ(endTexts(), std::vector<std::string>{std::string("[") + kLost + "]"});
    lineLost = 0;
}

TEST_F(NoticeBoardTest, TheBoardLinkOpensTheBoardWhoseQuitEndsTheVisitWithItsText) {
    open();
    Mwelcome_quit link;
    owner->channel()->sendto(link, controller->self());
    serve();
    EXPECT_EQ(controller->welcome(), nullptr) << "the welcome page is closed";
    ASSERT_NE(controller->board(), nullptr);
    EXPECT_EQ(controller->board()->owner(), controller->self());
    EXPECT_TRUE(endTexts().empty()) << "the visit goes on";
    // The tick now reaches the board (its clocks and its checks of the line).
    lineLost = 1;
    pass(3);
    EXPECT_EQ(controller->board(), nullptr) << "the board's quit deletes it";
    EXPECT_EQ(endTexts(), std::vector<std::string>{std::string("[") + kLost + "]"});
    EXPECT_EQ(displaySet->display->Cursor(), kCursorPointer);
    lineLost = 0;

    owner->got.clear();
    controller.reset();
    open();
    owner->channel()->sendto(link, controller->self());
    serve();
    Mboard_quit quit{String("")};
    toController(quit);
    EXPECT_EQ(endTexts(), std::vector<std::string>{"[]"}) << "the board's own text, empty too";
}

// A search that is never answered is given up on its eleventh tick. With the line seen lost
// just before that tick the visit ends with the lost line alone: no time-out shows over the
// nickname screen that follows, neither the board's own nor that of the diary over it, whose
// tick comes before the board's quit. With the line up, that same tick tells the time-out.
TEST_F(NoticeBoardTest, ABoardThatQuitsOnItsSearchsLastTickTellsOnlyTheLostLine) {
    struct Row {
        const char* why;
        bool diary; // the diary's search over the board, the board's own read
        int lost;
    } rows[] = {
        {"the board's search, the line up", false, 0},
        {"the board's search, the line lost", false, 1},
        {"the diary's search, the line up", true, 0},
        {"the diary's search, the line lost", true, 1},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        lineLost = 0;
        open();
        Mwelcome_quit link;
        owner->channel()->sendto(link, controller->self());
        serve();
        Board* board = controller->board();
        ASSERT_NE(board, nullptr) << r.why;
        if (r.diary) {
            fill(kBoardSearchFid, {});
            click(board, board->button("diary"));
            serve();
            ASSERT_NE(board->diary(), nullptr) << r.why;
        }
        pass(kTickSeconds * (kAnswerTicks - 1));
        EXPECT_TRUE(errors().empty()) << r.why << ": still within its limit";
        lineLost = r.lost;
        pass(kTickSeconds);
        if (r.lost) {
            EXPECT_EQ(controller->board(), nullptr) << r.why;
            EXPECT_EQ(endTexts(), std::vector<std::string>{std::string("[") + kLost + "]"})
                << r.why;
            EXPECT_TRUE(errors().empty()) << r.why << ": " << errors().front();
            pass(2 * kTickSeconds);
            EXPECT_TRUE(errors().empty()) << r.why << ": nothing comes later either";
            EXPECT_EQ(endTexts().size(), 1u) << r.why;
        } else {
            EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"})
                << r.why << ": the tick is the limit's";
            EXPECT_TRUE(endTexts().empty()) << r.why;
        }
        controller.reset();
        // The next visit finds every fid free.
        serve();
        closeOpenBrowsers();
        lineLost = 0;
    }
}

TEST_F(NoticeBoardTest, NothingIsPassedOnFromAClosedScreenNorOnceTheVisitHasEnded) {
    open();
    const Address page = controller->welcome()->self();
    Mwelcome_quit link;
    owner->channel()->sendto(link, controller->self());
    serve();
    ASSERT_NE(controller->board(), nullptr);
    const Address board = controller->board()->self();
    // As a screen's own message would arrive, sent before it was closed.
    auto from = [&](Address origin, Message& m) {
        m.setOrigin(origin);
        m.setTarget(controller->self());
        localBus->write(m);
        drain();
    };
    Mdisperror late{String("from the page"), int32_t(page.value()), 0};
    from(page, late);
    EXPECT_TRUE(errors().empty()) << "the welcome page has gone";
    EXPECT_EQ(upgradeNeeded, 1) << "and chooses no text";
    Mdisperror live{String("from the board"), int32_t(board.value()), 1};
    from(board, live);
    EXPECT_EQ(errors(), std::vector<std::string>{"from the board|1"}) << "the board is open";

    Mboard_quit quit{String("")};
    from(board, quit);
    EXPECT_EQ(controller->board(), nullptr);
    Mdisperror after{String("after the quit"), int32_t(board.value()), 1};
    from(board, after);
    Mhelp help{int32_t(controller->self().value())};
    toController(help);
    EXPECT_EQ(errors().size(), 1u) << "nothing from the closed board";
    EXPECT_EQ(owner->count(kind::Mhelp), 0) << "nothing at all once the visit's end is told";
    EXPECT_EQ(endTexts(), std::vector<std::string>{"[]"});
}

TEST_F(NoticeBoardTest, WhatItDoesNotHandleGoesToTheOwner) {
    open();
    Mkey esc{int16_t(27)};
    toController(esc);
    Mhelp help{int32_t(controller->self().value())};
    toController(help);
    EXPECT_EQ(owner->count(kind::Mkey), 1);
    EXPECT_EQ(owner->count(kind::Mhelp), 1);
}

TEST_F(NoticeBoardTest, DestroyedWithItsScreensAndTheAlarmStillOutstandingIsDropped) {
    open();
    Mwelcome_quit link;
    owner->channel()->sendto(link, controller->self());
    serve();
    ASSERT_NE(controller->board(), nullptr);
    controller.reset();
    drain();
    EXPECT_EQ(vkT->pending(), 1);
    const std::string before = log();
    pass(4);
    EXPECT_EQ(vkT->pending(), 0) << "the alarm came due and went nowhere";
    const std::string trace = log();
    EXPECT_NE(trace.find("~NoticeBoard\n~Board"), std::string::npos) << trace;
    EXPECT_NE(trace.find("NoticeBoard::stop()"), std::string::npos);
    EXPECT_EQ(trace.size(), before.size()) << "nothing ran for the late alarm";
}

} // namespace
