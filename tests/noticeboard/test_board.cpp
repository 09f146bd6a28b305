// The board: its search and rows, lock-in, lamps and clocks, quitting, and the requests whose
// answers may be refused at once or never come.
#include "board_fixture.h"

#include "noticeboard/Board.h"
#include "noticeboard/CallBack.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/MyDiary.h"
#include "noticeboard/PlayerCV.h"
#include "platform/clock.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"

namespace {
using namespace boardtest;

// Drives a real Board with a recording owner and hand-fed service answers, so each test decides
// what arrives and when. A test builds the board, lets serve() carry its requests out, answers
// them by fid or by message, and then compares the board's fields, its busy state, the requests
// sent and the messages the owner got. The board's own search is on fid 1, and whatever a test
// leaves unanswered stays outstanding. Those logs gather until cleared, so tests empty them just
// before the step they measure. Switches such as gameMode, lineLost and boardScreens lie outside
// the board and outlive it.
class BoardScreen : public BoardTest {
  protected:
    // The clock starts at a fixed second, which the clocks test also writes out as a literal when
    // it works out its log-in time.
    void SetUp() override {
        BoardTest::SetUp();
        clockAt(1'000'000);
    }
    // The board goes first. As a member it would otherwise live until the fixture object is
    // destroyed, which is after the base TearDown has run.
    void TearDown() override {
        board.reset();
        BoardTest::TearDown();
    }
    // The board built and shown, its first search answered with these rows.
    void open(const std::vector<uint8_t>& rows) {
        // The new board is constructed before the assignment destroys an old one, so two would
        // exist for a moment. Tests that call open() more than once therefore reset the board and
        // serve() first.
        board = std::make_unique<Board>(owner->self());
        serve();
        fill(1, rows);
    }
    // Hides the fixture's tick of the same name, so the call inside has to be qualified to be
    // found at all.
    void tick(int times = 1) { BoardTest::tick(board.get(), times); }
    std::vector<std::string> lines(const std::unique_ptr<ScrollBox>& box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->GetCount(); ++i) out.push_back(box->GetField(i));
        return out;
    }
    std::unique_ptr<Board> board;
};

// The board searches as soon as it is built, without a click. The filter's parts and the fields
// above the rows tell the same defaults: NOW is the time, 1,10 reads as skill "1-10", and the
// stars leave the rest open.
TEST_F(BoardScreen, FirstSearchFillsTheRowsInArrivalOrder) {
    board = std::make_unique<Board>(owner->self());
    serve();
    // Popen has gone out but nothing has answered it, so the wait cursor must show. It turns back
    // to the pointer once fill() has brought the rows to their end.
    EXPECT_EQ(cursor(), kCursorWait);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Popen);
    EXPECT_STREQ(sent()[0].packet.u.open.name, "registry/proposal");
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "ALF,NOW,1,10,*,*,*");
    for (auto [name, text] : {std::pair{"game", "ALL"},
                              {"proposer", "ANYONE"},
                              {"time", "NOW"},
                              {"skill", "1-10"},
                              {"total", "0"}})
        EXPECT_STREQ(board->field(name)->GetText(), text) << name;

    // Each row fills at most one of the three names after the game, and that choice gives the
    // icon: "Top" in the first makes L, "Winter" in the second E, "Cup" in the third K, and none
    // of them F. The closing letter goes to the kind column unchanged and does not decide the
    // icon.
    fill(1, proposals({{7, "BOB", "Chess", "Top", "", "", 'A'},
                       {9, "CAT", "Go", "", "Winter", "", 'N'},
                       {4, "DAN", "Draughts", "", "", "Cup", 'I'},
                       {2, "ALF", "Chess", "", "", "", 'M'}}));
    ProposalRows& rows = board->rows();
    using Lines = std::vector<std::string>;
    EXPECT_EQ(lines(rows.icon), (Lines{"L", "E", "K", "F"})) << "ladder, league, knockout, free";
    EXPECT_EQ(lines(rows.game), (Lines{"Chess", "Go", "Draughts", "Chess"}));
    EXPECT_EQ(lines(rows.proposer), (Lines{"BOB", "CAT", "DAN", "ALF"}));
    EXPECT_EQ(lines(rows.id), (Lines{"7", "9", "4", "2"}));
    EXPECT_EQ(lines(rows.kind), (Lines{"A", "N", "I", "M"}));
    EXPECT_EQ(lines(rows.skill), (Lines{"3-7", "3-7", "3-7", "3-7"}));
    EXPECT_EQ(lines(rows.number), (Lines{"2", "2", "2", "2"}));
    EXPECT_EQ(lines(rows.line), (Lines{"Y", "Y", "Y", "Y"}));
    EXPECT_EQ(lines(rows.time)[0], "15/12/126 18:00");
    EXPECT_STREQ(board->field("total")->GetText(), "4");
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_TRUE(errors().empty());
}

TEST_F(BoardScreen, ASearchThatFindsNothingShowsZeroAndThePointer) {
    open({});
    EXPECT_EQ(board->rows().game->GetCount(), 0);
    EXPECT_STREQ(board->field("total")->GetText(), "0");
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(BoardScreen, RefreshWhileReadingKeepsTheRowsAndSaysSo) {
    board = std::make_unique<Board>(owner->self());
    serve();
    // The open and a single read are answered one by one instead of through fill(), which leaves
    // the search with a row shown but not yet read to its end. That is the state in which a
    // Refresh must be turned away, without clearing the row already there.
    reply(Ropen, 1);
    const auto rows = proposals({{7, "BOB", "Chess", "", "", "", 'A'}});
    reply(Rread, 1, &rows);
    ASSERT_EQ(board->rows().game->GetCount(), 1);
    click(board.get(), board->button("refresh"));
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"Search in progress|1"});
    EXPECT_EQ(board->rows().game->GetCount(), 1);
}

// Only two API texts have a meaning of their own here: a fid in use means a search is still
// running, and a bad fid is named as such. Any other text, even a reason worded by the service,
// falls to the general message. The number after the bar is the message's kind, 1 for the running
// search and 2 for the failures.
TEST_F(BoardScreen, SearchOpenFailuresAreNamedByTheApiText) {
    struct Case {
        const char* api;
        const char* shown;
    } cases[] = {{vkTextInUse, "Search in progress|1"},
                 {vkTextBadFid, "BAD FID|2"},
                 {vkTextOperationFailed, "Unexpected return from vkFileOpen|2"},
                 {"the service's own reason", "Unexpected return from vkFileOpen|2"}};
    for (const Case& c : cases) {
        const SearchFailure f = searchFailure(c.api);
        EXPECT_EQ(std::string(f.text) + "|" + std::to_string(f.kind), c.shown) << c.api;
    }
    // The board itself: the API refuses while a game runs.
    gameMode = 1;
    // gameMode is set before the board is built because the first search goes out on opening. The
    // refusal comes from the API itself, so the error shows without a reply being fed in.
    board = std::make_unique<Board>(owner->self());
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"Unexpected return from vkFileOpen|2"});
}

TEST_F(BoardScreen, ARecordNotOfThisSearchEndsIt) {
    board = std::make_unique<Board>(owner->self());
    serve();
    reply(Ropen, 1);
    // A record of another browser: a user row on fid 5.
    ASSERT_EQ(fidOpen(3, 5, "", ""), 0);
    // The second browser is taken through its steps by hand: its open is answered, the next record
    // is asked for, and only then is the read's answer handed in. That leaves a genuine handle to
    // a user record in fid 5's table.
    RegPacket open = browserReply(Ropen, 5, nullptr);
    fidReply(&open);
    std::vector<uint8_t> users;
    user u{};
    std::strcpy(u.nickname, "EVE");
    packInto<user, user_pack>(users, u);
    ASSERT_EQ(fidNext(5), 0);
    RegPacket read = browserReply(Rread, 5, &users);
    fidReply(&read);
    const int32_t foreign = fidTable[5]->handleAt(0);
    ASSERT_NE(foreign, 0);
    while (vkA->ready() > 0) delete vkA->read();
    // Both handles arrive under the board's own fid 1. The first leads to a real record, but a
    // user's and another browser's; the second is a bare number the test took from no browser.
    // Neither may become a row, and the second is still reported although the first has already
    // ended the search.
    for (int32_t handle : {foreign, int32_t(0x7fff0001)}) {
        owner->got.clear();
        Anext next(1, handle);
        board->service(&next);
        drain();
        EXPECT_EQ(errors(), std::vector<std::string>{"Unexpected record from the service|2"});
        EXPECT_EQ(board->rows().game->GetCount(), 0);
        EXPECT_EQ(cursor(), kCursorPointer);
    }
}

TEST_F(BoardScreen, LockInOpensTheRoomInTheRightMode) {
    struct Case {
        int row;
        int32_t id;
        int32_t own;
    } cases[] = {{0, 7, 0}, {1, 2, 1}};
    // Row 0 is BOB's proposal and row 1 is ALF's own. The same lock-in opens the room in both
    // cases, but the start button is listed only where the player is the proposer.
    for (const Case& c : cases) {
        open(proposals({{7, "BOB", "Chess", "", "", "", 'A'}, {2, "ALF", "Go", "", "", "", 'N'}}));
        (void)requests();
        // Nothing is selected yet, so this click must end in the message and send no request. The
        // one after SetState sends the lock-in with the id of the chosen row, "Ulockin[7]" for row
        // 0.
        click(board.get(), board->button("locker"));
        drain();
        EXPECT_EQ(errors(), std::vector<std::string>{"No Game Selected|1"});
        (void)board->rows().game->SetState(c.row);
        click(board.get(), board->button("locker"));
        EXPECT_EQ(board->busy(), 1);
        EXPECT_EQ(requests(), std::vector<std::string>{"Ulockin[" + std::to_string(c.id) + "]"});
        // Clicks are ignored while the lock-in is outstanding, keys still reach the panel.
        click(board.get(), board->button("diary"));
        serve();
        EXPECT_EQ(board->diary(), nullptr);
        answer(Alockin(c.id));
        ASSERT_NE(board->candidate(), nullptr);
        // The busy value tells which answer is awaited: 1 while the lock-in is out, 2 while the
        // lock-out is, and 0 when the board is free.
        EXPECT_EQ(board->busy(), 0);
        EXPECT_EQ(board->candidate()->proposalId(), c.id);
        EXPECT_EQ(board->candidate()->listed(board->candidate()->button("start")), c.own == 1);
        EXPECT_STREQ(board->candidate()->field("game")->GetText(), c.row ? "Go" : "Chess");
        // Back to the board: the room is left, then the search runs again.
        Mcandidate_notice notice;
        board->service(&notice);
        EXPECT_EQ(board->candidate(), nullptr);
        EXPECT_EQ(board->busy(), 2);
        EXPECT_EQ(requests(), std::vector<std::string>{"Ulockout[]"});
        // Cleared between the lock-out request and its answer, so the one packet counted below can
        // only be the search that the answer sets off.
        sent().clear();
        answer(Alockout());
        EXPECT_EQ(board->busy(), 0);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].packet.kind, Popen);
        fill(1, {});
        board.reset();
        owner->got.clear();
        serve();
    }
}

// The service may close a room the player is in (the proposer withdrew it): the room's
// lock-out then comes while the room is still open, the client API ends its room, and the way
// back to the board must neither ask to leave again nor wait for an answer that cannot come.
// However the service says it, each player hears once why the room went.
TEST_F(BoardScreen, ARoomClosedByTheServiceIsLeftAtOnceWithoutARequest) {
    struct Closing {
        const char* what;
        std::vector<uint16_t> said; // the notices, in order
    } closings[] = {
        {"cancel, then lock-out", {kind::Acancel, kind::Alockout}},
        {"withdrawn, then lock-out", {kind::Awithdrawn, kind::Alockout}},
        {"lock-out alone", {kind::Alockout}},
    };
    struct Mode {
        int row;
        int32_t id;
        const char* told;
    } modes[] = {{0, 7, "This game has been cancelled by the proposer|0"},
                 {1, 2, "Game has been cancelled by you|0"}};
    // Three ways of closing times two rooms makes six runs. Where two notices come, the second
    // must not repeat the message the first has caused, and a lock-out alone must still cause it.
    for (const Closing& closing : closings) {
        for (const Mode& mode : modes) {
            const std::string what =
                std::string(closing.what) + ", row " + std::to_string(mode.row);
            open(proposals(
                {{7, "BOB", "Chess", "", "", "", 'A'}, {2, "ALF", "Go", "", "", "", 'N'}}));
            (void)board->rows().game->SetState(mode.row);
            click(board.get(), board->button("locker"));
            answer(Alockin(mode.id));
            Candidate* room = board->candidate();
            ASSERT_NE(room, nullptr) << what;
            // The room's own searches, on fids 7 to 9, are answered empty, so nothing of the
            // room's is outstanding when the closing notices arrive.
            fill(7, {});
            fill(8, {});
            fill(9, {});
            if (mode.row == 1) {
                // The proposer withdraws: the proposal is marked, then the room cancelled.
                (void)requests();
                // Withdrawing takes two requests in turn: the cancel goes out only after the
                // update of the proposal has been answered.
                click(room, room->button("withdraw"));
                answer(Aupdate(String("proposal"), 0));
                EXPECT_EQ(requests(), std::vector<std::string>{"Ucancel[]"}) << what;
            }
            (void)requests();
            sent().clear();
            owner->got.clear();
            for (uint16_t k : closing.said) {
                std::unique_ptr<Message> notice(newMessage(k, nullptr));
                answer(*notice);
            }
            EXPECT_TRUE(room->closed()) << what;
            EXPECT_EQ(errors(), std::vector<std::string>{mode.told}) << what;
            EXPECT_EQ(board->busy(), 0) << what;
            // The search runs as soon as the room is closed, while the room is still on the
            // screen. That is why the way back below needs no search of its own and finds the one
            // row already read.
            ASSERT_EQ(sent().size(), 1u) << what << ": the search behind the room";
            EXPECT_EQ(sent()[0].packet.kind, Popen) << what;
            fill(1, proposals({{7, "BOB", "Chess", "", "", "", 'A'}}));
            // A closed room offers nothing that would need the service: withdraw is gone in both
            // modes, and so is start for the proposer or challenge for the other player.
            EXPECT_FALSE(room->listed(room->button("withdraw"))) << what;
            EXPECT_FALSE(room->listed(room->button(mode.row ? "start" : "challenge"))) << what;

            // Back to the board: at once, asking nothing, and the board takes clicks.
            sent().clear();
            click(room, room->button("noticeboard"));
            serve();
            EXPECT_EQ(board->candidate(), nullptr) << what;
            EXPECT_TRUE(requests().empty()) << what;
            EXPECT_TRUE(sent().empty()) << what;
            EXPECT_EQ(board->busy(), 0) << what;
            EXPECT_FALSE(board->lockWaiting()) << what;
            EXPECT_EQ(board->rows().game->GetCount(), 1) << what;
            click(board.get(), board->button("diary"));
            serve();
            EXPECT_NE(board->diary(), nullptr) << what << ": the board takes clicks";
            fill(11, {});
            EXPECT_EQ(errors(), std::vector<std::string>{mode.told}) << what << ": nothing more";

            // The next room is left as ever.
            Mmydiary_notice diaryBack;
            board->service(&diaryBack);
            serve();
            fill(1, proposals({{7, "BOB", "Chess", "", "", "", 'A'}}));
            (void)board->rows().game->SetState(0);
            click(board.get(), board->button("locker"));
            answer(Alockin(7));
            ASSERT_NE(board->candidate(), nullptr) << what;
            (void)requests();
            Mcandidate_notice back;
            board->service(&back);
            // The same notice that left the board free after the closed room now makes it wait for
            // a lock-out. Whatever the board remembers of a closed room must not carry over to the
            // next one.
            EXPECT_EQ(board->busy(), 2) << what;
            EXPECT_EQ(requests(), std::vector<std::string>{"Ulockout[]"}) << what;
            board.reset();
            owner->got.clear();
            serve();
        }
    }
}

TEST_F(BoardScreen, RoomRequestsRefusedOrUnansweredDoNotLeaveTheBoardBusy) {
    open(proposals({{7, "BOB", "Chess", "", "", "", 'A'}}));
    (void)board->rows().game->SetState(0);
    gameMode = 1; // the API refuses every request at once
    click(board.get(), board->button("locker"));
    drain();
    EXPECT_EQ(board->busy(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});

    gameMode = 0;
    owner->got.clear();
    click(board.get(), board->button("locker"));
    EXPECT_EQ(board->busy(), 1);
    // The limit is counted in ticks from the click: after kAnswerTicks - 1 of them the lock-in is
    // still awaited, and the next one gives it up, frees the board and shows the time-out.
    tick(kAnswerTicks - 1);
    EXPECT_EQ(board->busy(), 1) << "still within the time limit";
    tick();
    EXPECT_EQ(board->busy(), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    click(board.get(), board->button("diary"));
    serve();
    EXPECT_NE(board->diary(), nullptr) << "the board takes clicks again";
}

// An error takes the place of the Alockin that would have come. It must free the board just as the
// answer would, and the service's text is shown word for word.
TEST_F(BoardScreen, AServiceErrorClearsTheLock) {
    open(proposals({{7, "BOB", "Chess", "", "", "", 'A'}}));
    (void)board->rows().game->SetState(0);
    click(board.get(), board->button("locker"));
    answer(Merror(String("Proposal is full")));
    EXPECT_EQ(board->busy(), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"Proposal is full|1"});
}

TEST_F(BoardScreen, LineLostAndUnavailableOnOneTickQuitOnce) {
    struct Case {
        int lost, unavailable;
        const char* text;
    } cases[] = {{1, 0, "[Connection to Vornakel lost - try again]"},
                 {0, 1, "[The Vornakel service is not available at present]"},
                 {1, 1, "[Connection to Vornakel lost - try again]"}};
    // Two ticks are run although the first already quits, so a second quit would be counted. When
    // both flags are set the lost line wins. The flags go back to 0 before the next round opens
    // its board.
    for (const Case& c : cases) {
        open({});
        owner->got.clear();
        lineLost = c.lost;
        serviceUnavailable = c.unavailable;
        tick(2);
        EXPECT_EQ(owner->count(kind::Mboard_quit), 1) << c.text;
        EXPECT_EQ(owner->first(kind::Mboard_quit), c.text);
        board.reset();
        serve();
        lineLost = serviceUnavailable = 0;
    }
}

TEST_F(BoardScreen, ABoardThatHasQuitSendsNothingMore) {
    // A Refresh never answered; the line is seen lost on the tick on which its limit runs out.
    open(proposals({{7, "BOB", "Chess", "", "", "", 'A'}}));
    click(board.get(), board->button("refresh"));
    serve();
    owner->got.clear();
    tick(kAnswerTicks - 1);
    EXPECT_TRUE(owner->got.empty()) << "within the limit";
    // Set between two ticks, so that the next one meets both the lost line and the end of the
    // Refresh's limit. The owner's whole list is then compared, which would show a time-out
    // message reported beside the quit.
    lineLost = 1;
    tick();
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mboard_quit}) << "the quit alone";
    // Until its owner closes it, nothing the board meets reaches the owner.
    tick(2);
    answer(Merror(String("too late")));
    Mhelp help{0};
    board->service(&help);
    drain();
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mboard_quit});
    lineLost = 0;
}

// A lamp's state is 0 while lit and 1 while out. A tick stands for three seconds, so kLampSeconds
// / 3 ticks run the timer down: one fewer leaves the lamp lit, the last puts it out and the timer
// at 0. Had the second offer not restarted the time, the 33 ticks before it would have counted too
// and the lamp would be out sooner.
TEST_F(BoardScreen, LampsStayLitForThreeMinutesAfterTheLastOne) {
    open({});
    EXPECT_EQ(board->receivedLamp()->GetState(), 1);
    answer(Aoffer(7, String("BOB")));
    EXPECT_EQ(board->receivedLamp()->GetState(), 0);
    EXPECT_EQ(board->receivedTimer(), kLampSeconds);
    tick(100 / 3); // 99 seconds
    answer(Aoffer(7, String("CAT")));
    EXPECT_EQ(board->receivedTimer(), kLampSeconds) << "a second offer starts the time again";
    tick(kLampSeconds / 3 - 1);
    EXPECT_EQ(board->receivedLamp()->GetState(), 0);
    tick();
    EXPECT_EQ(board->receivedLamp()->GetState(), 1);
    EXPECT_EQ(board->receivedTimer(), 0);
    // The accepted lamp is separate: a selection lights it and leaves the received lamp out.
    answer(Aselect(7, String("ALF")));
    EXPECT_EQ(board->acceptedLamp()->GetState(), 0);
    EXPECT_EQ(board->receivedLamp()->GetState(), 1);
}

TEST_F(BoardScreen, ClocksShowTimeConnectedAndTheServicesTime) {
    open({});
    // The log-in lies 7503 seconds back, which shows as 2h and 5m with the 3 seconds dropped.
    // Being so early in its minute, the text stays the same if the clock moves on by a few
    // seconds.
    param->loginClock = 1'000'000 - 2 * 3600 - 5 * 60 - 3; // 2h 5m before now
    param->serviceClock = param->loginClock + 3600;        // the service an hour ahead
    tick();
    // Each field shows what its width holds.
    auto shown = [](const std::string& text, Field* f) { return text.substr(0, f->Capacity()); };
    EXPECT_EQ(board->field("connect")->GetText(), shown("      2h    5m", board->field("connect")));
    // Read after the tick, so the expected text follows the clock even if the tick has moved it.
    // Both sides use local time, which keeps the test independent of the machine's time zone, and
    // serviceYear is compared as tm_year, counted from 1900.
    const std::time_t t = pc_time() + 3600;
    std::tm local{};
    (void)localtime_r(&t, &local);
    char expect[32];
    std::strftime(expect, sizeof expect, " %b %e %H:%M", &local);
    EXPECT_EQ(board->field("server")->GetText(), shown(expect, board->field("server")));
    EXPECT_EQ(param->serviceHour, local.tm_hour);
    EXPECT_EQ(param->serviceMinute, local.tm_min);
    EXPECT_EQ(param->serviceYear, local.tm_year);
}

TEST_F(BoardScreen, QuitGoesThroughTheCallBackDialogOnlyWithANumber) {
    open({});
    click(board.get(), board->button("quit"));
    drain();
    EXPECT_EQ(owner->first(kind::Mboard_quit), "[]");
    EXPECT_EQ(board->callBack(), nullptr);

    // A board that has quit tells its owner nothing more, so the case with a number needs a fresh
    // one.
    board.reset();
    owner->got.clear();
    serve();
    param->callbackNumber = "0123 456";
    open({});
    click(board.get(), board->button("quit"));
    drain();
    ASSERT_NE(board->callBack(), nullptr);
    // With a number set, the quit waits for the dialog: cancelling returns to the board with
    // nothing sent, and only the dialog's end lets the quit through, with the same empty text as
    // before.
    EXPECT_EQ(owner->count(kind::Mboard_quit), 0);
    Mcallback_cancel cancel;
    board->service(&cancel);
    EXPECT_EQ(board->callBack(), nullptr);
    click(board.get(), board->button("quit"));
    drain();
    Mcallback_end end;
    board->service(&end);
    drain();
    EXPECT_EQ(board->callBack(), nullptr);
    EXPECT_EQ(owner->first(kind::Mboard_quit), "[]");
}

// Takes the place of a filter screen: make() fits boardScreens.filter and notes what the board
// passed when opening it. It ignores its messages, so the test itself sends the board the cancel
// or the search such a screen would send.
struct FakeFilter : Process {
    FakeFilter() : Process("FakeFilter") {}
    void service(Message*) override {}
    static Process* make(Address, const char* game, const char*, const char*, const char*,
                         int32_t flag) {
        lastGame = game;
        lastFlag = flag;
        return new FakeFilter;
    }
    static inline std::string lastGame;
    static inline int32_t lastFlag = -1;
};

TEST_F(BoardScreen, FilterCancelKeepsTheSearchAndASearchReplacesIt) {
    open({});
    click(board.get(), board->button("edit"));
    serve();
    EXPECT_EQ(board->filter(), nullptr) << "no filter screen in this build";
    EXPECT_NE(log().find("Board: no filter screen in this build"), std::string::npos);

    boardScreens.filter = FakeFilter::make;
    click(board.get(), board->button("edit"));
    serve();
    ASSERT_NE(board->filter(), nullptr);
    EXPECT_EQ(FakeFilter::lastGame, "ALL");
    Mbasefilter_cancel cancel;
    board->service(&cancel);
    EXPECT_EQ(board->filter(), nullptr);
    EXPECT_STREQ(board->searchKey().c_str(), "ALF,NOW,1,10,*,*,*");

    click(board.get(), board->button("edit"));
    serve();
    sent().clear();
    // The first text is the whole new search key, used as it stands for the next open. The four
    // after it only fill the fields above the rows, and the closing 1 becomes the club flag.
    Mbasefilter_dosearch search(String("ALF,TODAY,2,5,Chess,*,*"), String("Chess"),
                                String("ANYONE"), String("TODAY"), String("2-5"), 1);
    board->service(&search);
    serve();
    // boardScreens is shared by the whole test program, so the factory is taken out again before
    // other tests look for a missing screen.
    boardScreens.filter = nullptr;
    EXPECT_EQ(board->filter(), nullptr);
    EXPECT_STREQ(board->searchKey().c_str(), "ALF,TODAY,2,5,Chess,*,*");
    EXPECT_EQ(board->clubFlag(), 1);
    for (auto [name, text] :
         {std::pair{"game", "Chess"}, {"proposer", "ANYONE"}, {"time", "TODAY"}, {"skill", "2-5"}})
        EXPECT_STREQ(board->field(name)->GetText(), text) << name;
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "ALF,TODAY,2,5,Chess,*,*");
}

TEST_F(BoardScreen, ScrollButtonsMoveTheShownListsTogether) {
    std::vector<uint8_t> many;
    // Twelve packed records laid end to end arrive as one read, enough rows for the lists to move
    // down by two.
    for (int i = 1; i <= 12; ++i) {
        auto one = proposals({{i, "BOB", "Chess", "", "", "", 'A'}});
        many.insert(many.end(), one.begin(), one.end());
    }
    open(many);
    ASSERT_EQ(board->rows().game->GetCount(), 12);
    click(board.get(), board->button("down"));
    click(board.get(), board->button("down"));
    // One row's parts lie in separate lists, so a list left behind would show them against another
    // game. The id and kind lists are not among those checked.
    for (ScrollBox* box :
         {board->rows().icon.get(), board->rows().game.get(), board->rows().proposer.get(),
          board->rows().time.get(), board->rows().number.get(), board->rows().skill.get(),
          board->rows().line.get()})
        EXPECT_EQ(box->Top(), 2) << box->name();
    click(board.get(), board->button("up"));
    EXPECT_EQ(board->rows().game->Top(), 1);
}

TEST_F(BoardScreen, CvNeedsAProposerAndOpensThePanel) {
    open(proposals({{7, "BOB", "Chess", "", "", "", 'A'}}));
    click(board.get(), board->button("cv"));
    drain();
    EXPECT_EQ(errors(), std::vector<std::string>{"No Player Selected|1"});
    (void)board->rows().proposer->SetState(0);
    click(board.get(), board->button("cv"));
    serve();
    ASSERT_NE(board->playerCV(), nullptr);
    Mplayercv_ok ok;
    board->service(&ok);
    EXPECT_EQ(board->playerCV(), nullptr);
}

TEST_F(BoardScreen, ANewProposalReportedRefreshesAndTellsTheOwner) {
    open({});
    sent().clear();
    // An empty text means that no proposal was made, so the board must not search again. With a
    // text, the board passes it to the owner and reads the rows afresh.
    Mnewproposal_cancel quiet{String("")};
    board->service(&quiet);
    drain();
    EXPECT_TRUE(sent().empty());
    Mnewproposal_cancel made{String("Proposal created")};
    board->service(&made);
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"Proposal created|0"});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Popen);
}

// The board going with screens open over it: its bar first, then each open screen with its own
// lines, the screens over a room before the room's stop line, the board's stop line last.
TEST_F(BoardScreen, ClosingTheBoardTakesItsOpenScreensDownInOrder) {
    // Each search still being read.
    const auto rows = proposals({{3, "ALF", "Chess", "", "", "", 'A'}});
    board = std::make_unique<Board>(owner->self());
    serve();
    reply(Ropen, 1);
    reply(Rread, 1, &rows);
    (void)board->rows().proposer->SetState(0);
    click(board.get(), board->button("cv"));
    serve();
    ASSERT_NE(board->playerCV(), nullptr);
    Mboard_mydiary openDiary;
    board->service(&openDiary);
    serve();
    MyDiary* diary = board->diary();
    ASSERT_NE(diary, nullptr);
    // The diary reads on fid 11, beside the board's fid 1. Both searches get one row and no end,
    // so the board is later closed with two reads still open.
    reply(Ropen, 11);
    reply(Rread, 11, &rows);
    (void)diary->rows().game->SetState(0);
    click(diary, diary->button("locker"));
    answer(Alockin(3));
    ASSERT_NE(diary->candidate(), nullptr);
    owner->got.clear();
    // Marks where the log stands, so that only the lines written by the closing are compared.
    const size_t before = log().size();
    board.reset();
    serve();
    // The order follows what lies over what, not the order of opening: the room was opened from
    // the diary, so it goes entirely between the diary's bar and the diary's stop line. The CV
    // panel, opened before the diary, comes down after it and has no bar of its own.
    EXPECT_EQ(log().substr(before),
              "~Board\n"
              "~Common\nafter ~helpbt\nafter ~quitbt\nafter ~newsbt\nafter ~vornbt\n"
              "~MyDiary\n"
              "~Common\nafter ~helpbt\nafter ~quitbt\nafter ~newsbt\nafter ~vornbt\n"
              "~Candidate\n"
              "~Common\nafter ~helpbt\nafter ~quitbt\nafter ~newsbt\nafter ~vornbt\n"
              "Candidate::stop()\n"
              "MyDiary::stop()\n"
              "~PlayerCV\n"
              "Board::stop()\n");
    EXPECT_TRUE(owner->got.empty()) << "a full screen greys and restores nobody";
    // The pointer must be back even though neither search was read to its end.
    EXPECT_EQ(cursor(), kCursorPointer);
}

} // namespace
