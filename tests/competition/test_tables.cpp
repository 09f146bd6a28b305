// The ladder, league and knockout tables: their rows from the browsers, the ladder's challenge
// distance, the league's divisions, the knockout's matches, CVs and challenges.
#include "tests/noticeboard/board_fixture.h"

#include "competition/KnockoutDraw.h"
#include "competition/LadderTable.h"
#include "competition/LeagueTable.h"
#include "noticeboard/PlayerCV.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Dialog.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <functional>
#include <memory>

namespace {
using namespace boardtest;

// Each type of table reads through a browser slot of its own. The cases use these numbers to
// address the answers in reply and fill, and to look in fidTable whether the slot is taken or
// free.
constexpr int32_t kLadderFid = 12, kLeagueFid = 13, kKnockoutFid = 14;

// Packs one ladder row per name, in the order given, into the byte form that a read's answer
// carries. Each record starts zeroed and strncpy stops one short of the field, so the names stay
// terminated.
std::vector<uint8_t> entrants(std::initializer_list<const char*> players) {
    std::vector<uint8_t> out;
    // Positions fall from 9 as the rows go on, so three names are packed with 9, 8 and 7 while the
    // table has to show 1, 2 and 3. A table that showed the stored position would fail the
    // ladder's row test.
    int16_t position = 9;
    for (const char* p : players) {
        laentrant r{};
        std::strncpy(r.ladder, "Rungs", sizeof r.ladder - 1);
        std::strncpy(r.player, p, sizeof r.player - 1);
        r.position = position--; // not what the table shows
        packInto<laentrant, laentrant_pack>(out, r);
    }
    return out;
}

// A league row as a case states it. The games played are left out on purpose of the data: the
// table has to add them up from won, lost and drawn.
struct Result {
    const char* player;
    int16_t won, lost, drawn, points;
};
std::vector<uint8_t> results(std::initializer_list<Result> rows) {
    std::vector<uint8_t> out;
    for (const Result& row : rows) {
        leentrant r{};
        std::strncpy(r.league, "Winter", sizeof r.league - 1);
        std::strncpy(r.player, row.player, sizeof r.player - 1);
        // The division is 1 in all rows, also when a case answers a reading of division 2 or 3.
        // What tells the divisions apart in these cases is the filter of the open, not the rows.
        r.division = 1;
        r.gameswon = row.won;
        r.gameslost = row.lost;
        r.gamesdrawn = row.drawn;
        r.points = row.points;
        packInto<leentrant, leentrant_pack>(out, r);
    }
    return out;
}

// A knockout row as a case states it. An empty string for a player stands for a place in the draw
// that nobody fills yet.
struct Match {
    int16_t round, match;
    const char* one;
    const char* two;
};
std::vector<uint8_t> draw(std::initializer_list<Match> rows) {
    std::vector<uint8_t> out;
    for (const Match& m : rows) {
        kndraw r{};
        std::strncpy(r.knockout, "Cup", sizeof r.knockout - 1);
        r.round = m.round;
        r.match = m.match;
        std::strncpy(r.player1, m.one, sizeof r.player1 - 1);
        std::strncpy(r.player2, m.two, sizeof r.player2 - 1);
        packInto<kndraw, kndraw_pack>(out, r);
    }
    return out;
}

// Copies a column from its first line to its last, including lines scrolled out of view, so a case
// can compare the whole column, its order and its length at once.
std::vector<std::string> lines(ScrollBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->GetCount(); ++i) out.push_back(box->GetField(i));
    return out;
}

// Holds one open table and plays the service to it. What the table asks for is found in sent(),
// what it passes up is found in owner->got, and the answers are handed in with reply, answer and
// fill. A case drives the table by clicks, each followed by serve so that the queued messages are
// delivered before anything is checked.
class TableTest : public BoardTest {
  protected:
    // The table was made with the owner's service, so it goes first, while the fixture's own parts
    // still stand.
    void TearDown() override {
        table.reset();
        BoardTest::TearDown();
    }

  public:
    // For the tables' cases, which open a table of any type.
    template <class T, class... A> T* openTable(A... args) { return open<T>(args...); }

  protected:
    // Closes the table before, delivers what its closing left in the queue, and only then empties
    // sent(), so that lastOpen and count see nothing but the new table's requests. owner->got is
    // left alone: a case that wants only new messages clears it itself. The pointer returned
    // belongs to table and dies with the next open or reset.
    template <class T, class... A> T* open(A... args) {
        table.reset();
        serve();
        sent().clear();
        auto* made = new T(owner->self(), args...);
        table.reset(made);
        serve();
        return made;
    }
    // Searches from the newest packet back, so after several readings it gives the latest open, or
    // null when there was none. The pointer leads into sent() and must not be kept across a clear
    // or further sending.
    const RegPacket* lastOpen() {
        for (auto it = sent().rbegin(); it != sent().rend(); ++it)
            if (it->packet.kind == Popen) return &it->packet;
        return nullptr;
    }
    int count(uint8_t kind) {
        int n = 0;
        // The comparison counts as 1 or 0, so the sum is the number of packets of that kind since
        // sent() was last cleared.
        for (const SentPacket& p : sent()) n += p.packet.kind == kind;
        return n;
    }
    // Unpacks the newest create that was sent. It returns false when there is none, and also when
    // that newest one does not unpack: an older create is not tried in its place.
    bool lastProposal(proposal& out) {
        for (auto it = sent().rbegin(); it != sent().rend(); ++it)
            if (it->packet.kind == Pcreate) {
                // Cleared first, because a case may pass the same proposal twice and fields of the
                // earlier one must not show through.
                out = proposal{};
                return proposal_unpack(it->packet.u.obj.data, &out, it->packet.u.obj.size) > 0;
            }
        return false;
    }
    // The time dialog's answer, as it would come.
    void timeChosen(const char* time, int now) {
        // The message goes straight to the table instead of through the dialog's buttons. With now
        // set to 1 the text does not matter: the proposal then starts at "NOW".
        Mnew_time_ok ok{String(time), now};
        table->service(&ok);
        serve();
    }
    // Lets time pass for the table alone: the ticks are handed to it directly, without any real
    // waiting, and what they caused is delivered once at the end.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            Mtime tick;
            table->service(&tick);
        }
        serve();
    }
    // Owns the open table. Resetting it is how the cases close a table.
    std::unique_ptr<CompetitionTable> table;
};

// ---- every table -----------------------------------------------------------------------------

struct TableCase {
    const char* what;
    int32_t fid;
    // Takes the fixture as an argument because the lambdas are not members of it, which is also
    // why openTable is public while open is not.
    std::function<CompetitionTable*(TableTest&, const char* name)> open;
    std::vector<uint8_t> rows;
};

// One case for each type of table, with rows of the record that type reads. The ladder is opened
// with a challenge distance of 2 and the challenge flag set, the league with two divisions.
std::vector<TableCase> tableCases() {
    return {
        {"ladder", kLadderFid,
         [](TableTest& t, const char* name) {
             return t.openTable<LadderTable>(name, "Chess", int32_t(2), int32_t(1));
         },
         entrants({"BOB", "ALF"})},
        {"league", kLeagueFid,
         [](TableTest& t, const char* name) {
             return t.openTable<LeagueTable>(name, "Draughts", int32_t(2), int32_t(1));
         },
         results({{"CYRIL", 2, 1, 0, 6}})},
        {"knockout", kKnockoutFid,
         [](TableTest& t, const char* name) {
             return t.openTable<KnockoutDraw>(name, "Chess", int32_t(1));
         },
         draw({{1, 1, "ALF", "BOB"}})},
    };
}

// A table closed while an answer of its browser is on its way (the open, or a read): the close
// it would ask for then is refused, so the browser is closed as the answer arrives; nothing of
// it climbs to the owner, and the next table of the type reads its rows.
TEST_F(TableTest, ClosedBeforeItsRowsArriveTheNextTableOfTheTypeReadsItsOwn) {
    for (const TableCase& c : tableCases()) {
        // In the first round the open is still unanswered when the table closes; in the second the
        // open has been answered and the read is what is outstanding.
        for (bool opened : {false, true}) {
            const std::string what = std::string(c.what) + (opened ? " reading" : " opening");
            c.open(*this, "Old");
            if (opened) reply(Ropen, c.fid);
            table.reset();
            serve();
            // Emptied after the table is gone, so the one close counted below can only have been
            // sent because the late answer arrived.
            sent().clear();
            owner->got.clear();
            if (opened)
                reply(Rread, c.fid, &c.rows);
            else
                reply(Ropen, c.fid);
            EXPECT_EQ(count(Pclose), 1) << what << ": closed as the answer arrives";
            reply(Rclose, c.fid);
            // The slot is free only once the close has been answered. Were it still held, the next
            // table of the type could not open its browser there.
            EXPECT_EQ(fidTable[c.fid], nullptr) << what;
            EXPECT_TRUE(owner->got.empty()) << what << ": nothing of the old table climbs";

            c.open(*this, "New");
            ASSERT_NE(lastOpen(), nullptr) << what;
            EXPECT_STREQ(lastOpen()->u.open.filter, "New") << what;
            fill(c.fid, c.rows);
            EXPECT_GT(table->column(0)->GetCount(), 0) << what;
            // The message after the check is evaluated only when the check fails, so front() is
            // not reached on an empty list.
            EXPECT_TRUE(errors().empty()) << what << ": " << errors().front();
            table.reset();
            serve();
        }
    }
}

// The name is the browser's filter, which the service splits at ',' and reads '*' in as any:
// such a name would show another competition's rows, or every competition's.
TEST_F(TableTest, ANameThatWouldChangeTheFilterIsRefusedAndNothingOpens) {
    for (const TableCase& c : tableCases()) {
        for (const char* name : {"*", "X*Y", "Div,2"}) {
            const std::string what = std::string(c.what) + " " + name;
            // Cleared before the opening, not after, since the refusal is reported while the table
            // is being opened.
            owner->got.clear();
            c.open(*this, name);
            EXPECT_EQ(count(Popen), 0) << what;
            EXPECT_EQ(fidTable[c.fid], nullptr) << what;
            // The figure after the bar is 1 for the refusals and failures in these cases and 0 for
            // plain news, such as an empty table or a proposal created.
            EXPECT_EQ(errors(), std::vector<std::string>{std::string(kFilterNameText) + "|1"})
                << what;
            EXPECT_EQ(cursor(), kCursorPointer) << what;
        }
    }
    // Paging a league so named asks for nothing either.
    LeagueTable* league = open<LeagueTable>("Div,2", "Draughts", 3, 1);
    // No search was started, so the click on next is not turned away with "Search in progress" but
    // reaches the check of the name a second time.
    EXPECT_FALSE(league->searching());
    click(league, league->nextButton());
    serve();
    EXPECT_EQ(count(Popen), 0);
    EXPECT_EQ(errors().back(), std::string(kFilterNameText) + "|1");
}

// ---- the ladder ------------------------------------------------------------------------------

TEST_F(TableTest, ALadderChallengeReachesUpToTheDistanceAboveThePlayer) {
    // The check needs only a list box and a nickname, so it is tried here on a box of its own,
    // without opening a table.
    DisplaySet& d = *displaySet;
    std::unique_ptr<ScrollBox> box(new_ScrollBox("entrant", d.full_frame, Rect(305, 197, 241, 98),
                                                 d.normal_font, d.high_font, d.hotfont, 1));
    for (const char* p : {"A", "B", "C", "D", "E", "ALF", "G"}) (void)box->AddField(p);
    const char* const self = "You cannot challenge yourself";
    const char* const lower = "The selected player is ranked lower than yourself";
    const char* const beyond = "The selected player is beyond the allowed challenge distance";
    struct Case {
        const char* nickname;
        int selected;
        int32_t distance;
        const char* text; // null: allowed
    } cases[] = {
        {"ALF", 5, 3, self},    {"ALF", 6, 3, lower},   {"ALF", 4, 3, nullptr},
        {"ALF", 3, 3, nullptr}, {"ALF", 2, 3, nullptr}, {"ALF", 1, 3, beyond},
        {"ALF", 4, 0, beyond},  {"ALF", 0, 5, nullptr}, {"alf", 4, 3, "not shown"},
    };
    for (const Case& c : cases) {
        const char* text = checkLadderChallenge(c.nickname, box.get(), c.selected, c.distance);
        const std::string what = std::string(c.nickname) + " on line " + std::to_string(c.selected);
        if (!c.text) {
            // The text is streamed only when the check fails, and then it is not null.
            EXPECT_EQ(text, nullptr) << what << ": " << text;
        } else {
            ASSERT_NE(text, nullptr) << what;
            // Only a part of the text has to match, so the wording around it may change without
            // touching the cases.
            EXPECT_NE(std::string(text).find(c.text), std::string::npos) << what << ": " << text;
        }
    }
    EXPECT_STREQ(checkLadderChallenge("ALF", box.get(), 4, 3), nullptr);
}

TEST_F(TableTest, LadderRowsAreNumberedInArrivalOrder) {
    LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 2, 1);
    ASSERT_NE(lastOpen(), nullptr);
    EXPECT_STREQ(lastOpen()->u.open.name, "registry/laentrant");
    EXPECT_STREQ(lastOpen()->u.open.filter, "Rungs");
    // The wait cursor shows from the opening until the rows are in.
    EXPECT_EQ(cursor(), kCursorWait);
    EXPECT_STREQ(ladder->nameField()->GetText(), "Rungs");
    fill(kLadderFid, entrants({"BETTY", "ALF", "CYRIL"}));
    EXPECT_EQ(lines(ladder->position()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(lines(ladder->entrant()), (std::vector<std::string>{"BETTY", "ALF", "CYRIL"}));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(cursor(), kCursorPointer);

    open<LadderTable>("Empty", "Chess", 2, 1);
    // A reading that ends without rows is reported as news and not as a failure.
    fill(kLadderFid, {});
    EXPECT_EQ(errors(), std::vector<std::string>{"No ladder members found|0"});
}

TEST_F(TableTest, ALadderChallengeBecomesAProposalOnceTheTimeIsChosen) {
    LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 1, 1);
    fill(kLadderFid, entrants({"BETTY", "CYRIL", "ALF"}));
    owner->got.clear();
    (void)ladder->entrant()->SetState(0);
    click(ladder, ladder->challengeButton());
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "The selected player is beyond the allowed challenge distance|1"});
    EXPECT_EQ(ladder->timeDialog(), nullptr);

    owner->got.clear();
    (void)ladder->entrant()->SetState(1);
    click(ladder, ladder->challengeButton());
    serve();
    EXPECT_TRUE(errors().empty());
    ASSERT_NE(ladder->timeDialog(), nullptr);
    // Cancelling takes the dialog down but keeps the selection, so the next click on challenge
    // works without choosing CYRIL again.
    Mnew_time_cancel cancel;
    ladder->service(&cancel);
    serve();
    EXPECT_EQ(ladder->timeDialog(), nullptr);
    EXPECT_EQ(count(Pcreate), 0) << "cancelled: nothing created";
    click(ladder, ladder->challengeButton());
    serve();
    ASSERT_NE(ladder->timeDialog(), nullptr);
    timeChosen("24/12/26 18:30:00", 0);
    EXPECT_EQ(ladder->timeDialog(), nullptr);
    proposal p;
    ASSERT_TRUE(lastProposal(p));
    EXPECT_STREQ(p.player, "ALF");
    EXPECT_STREQ(p.opponent, "CYRIL");
    EXPECT_STREQ(p.game, "Chess");
    EXPECT_STREQ(p.ladder, "Rungs");
    EXPECT_STREQ(p.league, "");
    EXPECT_STREQ(p.start, "24/12/26 18:30:00");
    // These three values come neither from the rows nor from the time dialog, and the table's own
    // two numbers are both 1 here: the challenge fills them in itself.
    EXPECT_EQ(p.number, 2);
    EXPECT_EQ(p.minskill, 1);
    EXPECT_EQ(p.maxskill, 10);
    // Busy lasts from sending the create until its answer, an error or the time limit. Meanwhile
    // clicks are dropped, so a second proposal cannot be sent on top of the first.
    EXPECT_EQ(ladder->busy(), 1);
    EXPECT_EQ(cursor(), kCursorWait);

    click(ladder, ladder->proceed());
    serve();
    EXPECT_EQ(owner->count(kind::Mladdertable_end), 0) << "clicks wait for the answer";
    answer(Acreate(String("proposal"), 0));
    EXPECT_EQ(errors().back(), "Proposal created|0");
    EXPECT_EQ(ladder->busy(), 0);
    // No create is outstanding now, so the same answer is only logged as unexpected and does not
    // announce another proposal.
    answer(Acreate(String("proposal"), 0));
    EXPECT_NE(log().find("LadderTable::service: acreate unexpected case"), std::string::npos);

    // Now: the start says so.
    click(ladder, ladder->challengeButton());
    serve();
    timeChosen("ignored", 1);
    ASSERT_TRUE(lastProposal(p));
    EXPECT_STREQ(p.start, "NOW");
}

TEST_F(TableTest, WithoutTheChallengeFlagThereIsNoChallenge) {
    LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 2, 0);
    EXPECT_FALSE(listed(*ladder, ladder->challengeButton()));
    EXPECT_FALSE(listed(*ladder, ladder->common().quit));
    fill(kLadderFid, entrants({"BETTY", "ALF"}));
    (void)ladder->entrant()->SetState(0);
    owner->got.clear();
    click(ladder, ladder->challengeButton());
    serve();
    EXPECT_TRUE(owner->got.empty());
    EXPECT_EQ(ladder->timeDialog(), nullptr);
}

TEST_F(TableTest, NoSelectionNoChallengeAndNoCV) {
    LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 2, 1);
    fill(kLadderFid, entrants({"BETTY", "ALF"}));
    owner->got.clear();
    // Both clicks are made before the queue is served, so both refusals have to arrive, one for
    // each button.
    click(ladder, ladder->challengeButton());
    click(ladder, ladder->playerCVButton());
    serve();
    EXPECT_EQ(errors(), (std::vector<std::string>{"No player has been selected|1",
                                                  "No player has been selected|1"}));
    (void)ladder->entrant()->SetState(0);
    click(ladder, ladder->playerCVButton());
    serve();
    ASSERT_NE(ladder->cvPanel(), nullptr);
    Mplayercv_ok ok;
    ladder->service(&ok);
    serve();
    EXPECT_EQ(ladder->cvPanel(), nullptr);
}

TEST_F(TableTest, AChallengeRefusedOrUnansweredFreesTheTable) {
    LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 2, 1);
    fill(kLadderFid, entrants({"BETTY", "ALF"}));
    (void)ladder->entrant()->SetState(0);
    click(ladder, ladder->challengeButton());
    serve();
    owner->got.clear();
    // In this mode the request is refused as it is sent. It is set only after the dialog is up, so
    // that it strikes the create and nothing before it, and is put back at once for the steps that
    // follow.
    gameMode = 1;
    timeChosen("", 1);
    gameMode = 0;
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});
    EXPECT_EQ(ladder->busy(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);

    // The selection has outlived the failure: the same challenge can be tried again without
    // choosing the player anew.
    click(ladder, ladder->challengeButton());
    serve();
    timeChosen("", 1);
    EXPECT_EQ(ladder->busy(), 1);
    // No answer is given at all. After this many ticks the table gives up by itself, or it would
    // stay busy and deaf to clicks for good.
    ticks(kAnswerTicks);
    EXPECT_EQ(errors().back(), "operation timed out|1");
    EXPECT_EQ(ladder->busy(), 0);

    click(ladder, ladder->challengeButton());
    serve();
    timeChosen("", 1);
    // An error that arrives while the create is outstanding counts as its answer: its text is
    // passed on and the table is free again.
    answer(Merror(String("No such ladder")));
    EXPECT_EQ(errors().back(), "No such ladder|1");
    EXPECT_EQ(ladder->busy(), 0);
}

TEST_F(TableTest, ClosingATableTakesItsDialogsAlong) {
    LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 2, 1);
    fill(kLadderFid, entrants({"BETTY", "ALF"}));
    (void)ladder->entrant()->SetState(0);
    click(ladder, ladder->playerCVButton());
    serve();
    ASSERT_NE(ladder->cvPanel(), nullptr);
    // The first panel is closed and a second one opened later, with the time dialog between them,
    // so that both dialogs are up when the table goes.
    Mplayercv_ok ok;
    ladder->service(&ok);
    click(ladder, ladder->challengeButton());
    serve();
    ASSERT_NE(ladder->timeDialog(), nullptr);
    click(ladder, ladder->playerCVButton());
    serve();
    ASSERT_NE(ladder->cvPanel(), nullptr);
    owner->got.clear();
    // The first panel has already left its "~PlayerCV" in the log, so only what is written from
    // here on can prove that the second one was released.
    const size_t before = log().size();
    table.reset();
    serve();
    EXPECT_EQ(owner->count(kind::Mrestore), 1);
    const std::string after = log().substr(before);
    EXPECT_NE(after.find("~PlayerCV"), std::string::npos);
    EXPECT_NE(after.find("~NewTime"), std::string::npos);
}

// A table closed with a dialog of its own still up leaves the screen as it found it: the
// dialog puts back the part of the table it covered before the table puts back what lay
// under it, not after, when it would paint that part of the table again.
TEST_F(TableTest, ClosingATableWithADialogUpLeavesTheScreenAsItWas) {
    // Where the table lies; the bars' buttons stand outside it, and the owner draws its own
    // over them when it is restored.
    auto screen = [] {
        // Takes the 475 by 230 pixels one by one, so that even a small patch painted in the wrong
        // order makes the pictures differ.
        std::vector<int> out;
        for (int y = 140; y < 370; ++y)
            for (int x = 165; x < 640; ++x) out.push_back(pixel(x, y));
        return out;
    };
    struct Case {
        const char* dialog;
        // A pointer to the getter, since the button itself exists only once the round's ladder is
        // open.
        Button* (LadderTable::*button)() const;
    } cases[] = {
        {"the time dialog", &LadderTable::challengeButton},
        {"the CV panel", &LadderTable::playerCVButton},
    };
    for (const Case& c : cases) {
        // Taken before the table opens. The round before has closed its table by now, so both
        // rounds compare with a screen that has no table on it.
        const std::vector<int> before = screen();
        LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 2, 1);
        fill(kLadderFid, entrants({"BETTY", "ALF"}));
        (void)ladder->entrant()->SetState(0);
        click(ladder, (ladder->*c.button)());
        serve();
        ASSERT_TRUE(ladder->timeDialog() || ladder->cvPanel()) << c.dialog;
        // Without this check the comparison at the end would also pass if nothing had been drawn
        // at all.
        EXPECT_NE(screen(), before) << c.dialog << ": the table and its dialog are up";
        table.reset();
        serve();
        EXPECT_EQ(screen(), before) << c.dialog;
    }
}

// While a proposal's create is on its way the table takes no click, and the wait cursor stays
// to say so, also when rows of a slow reading arrive meanwhile.
TEST_F(TableTest, LateRowsLeaveTheWaitOfAChallengeShowing) {
    LadderTable* ladder = open<LadderTable>("Rungs", "Chess", 2, 1);
    reply(Ropen, kLadderFid);
    const std::vector<uint8_t> first = entrants({"BETTY", "ALF"});
    // The first rows already bring the pointer back and can be chosen from, although the reading
    // has not ended.
    reply(Rread, kLadderFid, &first);
    ASSERT_EQ(ladder->entrant()->GetCount(), 2);
    EXPECT_EQ(cursor(), kCursorPointer);
    (void)ladder->entrant()->SetState(0);
    click(ladder, ladder->challengeButton());
    serve();
    timeChosen("", 1);
    ASSERT_EQ(ladder->busy(), 1);
    EXPECT_EQ(cursor(), kCursorWait);
    const std::vector<uint8_t> late = entrants({"CYRIL"});
    reply(Rread, kLadderFid, &late);
    // An answer without rows ends the reading, and the close follows. Neither may bring the
    // pointer back while the create is outstanding.
    reply(Rread, kLadderFid);
    reply(Rclose, kLadderFid);
    EXPECT_EQ(ladder->entrant()->GetCount(), 3);
    EXPECT_EQ(cursor(), kCursorWait) << "the create is still on its way";
    answer(Acreate(String("proposal"), 0));
    EXPECT_EQ(ladder->busy(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(TableTest, AnswersForOtherBrowsersClimbToTheOwner) {
    open<LadderTable>("Rungs", "Chess", 2, 1);
    // The ladder's browser is number 12, so answers for number 3 are not its own. The find goes up
    // as well, as the table has no CV panel open to take it.
    answer(Anext(3, 0));
    answer(Aclose(3, 1));
    answer(Afind(String("club"), 0));
    EXPECT_EQ(owner->count(kind::Anext), 1);
    EXPECT_EQ(owner->count(kind::Aclose), 1);
    EXPECT_EQ(owner->count(kind::Afind), 1);
}

// ---- the league ------------------------------------------------------------------------------

TEST_F(TableTest, ALeagueRowCountsItsGames) {
    // With a single division there is nothing to page to, so neither paging button is offered.
    LeagueTable* league = open<LeagueTable>("Winter", "Draughts", 1, 1);
    EXPECT_STREQ(lastOpen()->u.open.name, "registry/leentrant");
    EXPECT_STREQ(lastOpen()->u.open.filter, "Winter") << "the first reading names no division";
    EXPECT_FALSE(listed(*league, league->nextButton()));
    EXPECT_FALSE(listed(*league, league->previousButton()));
    EXPECT_STREQ(league->division()->GetText(), "1");
    // CYRIL's games played are 2 + 1 + 0 = 3, and ALF's are 0 + 2 + 3 = 5.
    fill(kLeagueFid, results({{"CYRIL", 2, 1, 0, 6}, {"ALF", 0, 2, 3, 3}}));
    EXPECT_EQ(lines(league->column(0)), (std::vector<std::string>{"CYRIL", "ALF"}));
    EXPECT_EQ(lines(league->column(1)), (std::vector<std::string>{"3", "5"})) << "played";
    EXPECT_EQ(lines(league->column(2)), (std::vector<std::string>{"2", "0"})) << "won";
    EXPECT_EQ(lines(league->column(3)), (std::vector<std::string>{"1", "2"})) << "lost";
    EXPECT_EQ(lines(league->column(4)), (std::vector<std::string>{"0", "3"})) << "drawn";
    EXPECT_EQ(lines(league->column(5)), (std::vector<std::string>{"6", "3"})) << "points";

    // Anyone may be challenged, oneself included.
    (void)league->entrant()->SetState(1);
    click(league, league->challengeButton());
    serve();
    timeChosen("", 1);
    proposal p;
    ASSERT_TRUE(lastProposal(p));
    EXPECT_STREQ(p.opponent, "ALF");
    EXPECT_STREQ(p.league, "Winter");
    EXPECT_STREQ(p.ladder, "");
    EXPECT_STREQ(p.game, "Draughts");
}

TEST_F(TableTest, LeagueDivisionsPageRoundAndWaitForTheirReading) {
    LeagueTable* league = open<LeagueTable>("Winter", "Draughts", 3, 1);
    EXPECT_TRUE(listed(*league, league->nextButton()));
    // The first reading is still under way. The click must change neither the division nor its
    // label, or the rows on their way would appear under the wrong number.
    click(league, league->nextButton());
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"Search in progress|1"});
    EXPECT_EQ(league->currentDivision(), 1);
    fill(kLeagueFid, results({{"CYRIL", 2, 1, 0, 6}}));
    EXPECT_FALSE(league->searching());

    // Starting in division 1, previous wraps round to 3 and next wraps from 3 to 1. Paging names
    // the division in the filter, also for the first: "Winter,1", where the opening asked for
    // plain "Winter".
    struct Step {
        bool next;
        int32_t division;
    } steps[] = {{false, 3}, {true, 1}, {true, 2}, {true, 3}, {true, 1}};
    for (const Step& s : steps) {
        sent().clear();
        click(league, s.next ? league->nextButton() : league->previousButton());
        serve();
        EXPECT_EQ(league->currentDivision(), s.division);
        EXPECT_EQ(std::string(league->division()->GetText()), std::to_string(s.division));
        ASSERT_NE(lastOpen(), nullptr);
        EXPECT_EQ(std::string(lastOpen()->u.open.filter), "Winter," + std::to_string(s.division));
        // Checked before the new rows are answered, so the old division's players are gone as soon
        // as the page is turned.
        EXPECT_EQ(league->entrant()->GetCount(), 0) << "cleared for the new division";
        fill(kLeagueFid, results({{"ALF", 1, 1, 1, 4}}));
        EXPECT_EQ(lines(league->entrant()), std::vector<std::string>{"ALF"});
    }
}

TEST_F(TableTest, OnlyItsOwnBrowsersCloseEndsALeaguesSearch) {
    LeagueTable* league = open<LeagueTable>("Winter", "Draughts", 2, 1);
    answer(Aclose(4, 1)); // the results screen's league search behind it
    EXPECT_TRUE(league->searching());
    EXPECT_EQ(owner->count(kind::Aclose), 1);
    click(league, league->nextButton());
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"Search in progress|1"});
    // The league's own reading runs to its close without rows. That ends the search and reports
    // the empty league.
    fill(kLeagueFid, {});
    EXPECT_FALSE(league->searching());
    EXPECT_EQ(errors().back(), "No league members found|0");
    answer(Merror(String("gone")));
    EXPECT_FALSE(league->searching());
}

TEST_F(TableTest, ARefusedOpenLeavesNoWait) {
    // The mode is on while the table is being made, so its very first open is refused. No answer
    // will come then, and the table has to undo the wait cursor and the search by itself.
    gameMode = 1;
    LeagueTable* league = open<LeagueTable>("Winter", "Draughts", 2, 1);
    gameMode = 0;
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_FALSE(league->searching());
    EXPECT_EQ(errors().size(), 1u);
}

// ---- the knockout ----------------------------------------------------------------------------

TEST_F(TableTest, AKnockoutDrawShowsItsMatchesWithEmptyResults) {
    KnockoutDraw* ko = open<KnockoutDraw>("Cup", "Chess", 1);
    EXPECT_STREQ(lastOpen()->u.open.name, "registry/kndraw");
    EXPECT_STREQ(lastOpen()->u.open.filter, "Cup");
    // The third match has no players yet. It still gets a line in every column, with empty names,
    // so that a line number means the same match in all of them.
    fill(kKnockoutFid, draw({{1, 1, "ALF", "BETTY"}, {1, 2, "CYRIL", "DORA"}, {2, 3, "", ""}}));
    EXPECT_EQ(lines(ko->match()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(lines(ko->round()), (std::vector<std::string>{"1", "1", "2"}));
    EXPECT_EQ(lines(ko->player1()), (std::vector<std::string>{"ALF", "CYRIL", ""}));
    EXPECT_EQ(lines(ko->player2()), (std::vector<std::string>{"BETTY", "DORA", ""}));
    EXPECT_EQ(lines(ko->result()), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(errors().empty());

    open<KnockoutDraw>("Cup", "Chess", 1);
    fill(kKnockoutFid, {});
    EXPECT_EQ(errors(), std::vector<std::string>{"No knockout draw found|0"});
}

TEST_F(TableTest, AKnockoutChallengeIsAgainstTheOtherPlayerOfOnesOwnMatch) {
    // ALF is the player at the table. The cases put him first, second and not at all, and the
    // opponent must be the other name, or none.
    struct Case {
        const char* one;
        const char* two;
        const char* opponent; // null: refused
    } cases[] = {{"ALF", "BETTY", "BETTY"}, {"CYRIL", "ALF", "CYRIL"}, {"CYRIL", "DORA", nullptr}};
    for (const Case& c : cases) {
        KnockoutDraw* ko = open<KnockoutDraw>("Cup", "Chess", 1);
        fill(kKnockoutFid, draw({{1, 1, c.one, c.two}}));
        owner->got.clear();
        // Clicked before any line is chosen, to show that a match has to be selected even when the
        // draw holds just one.
        click(ko, ko->challengeButton());
        serve();
        EXPECT_EQ(errors(), std::vector<std::string>{"No match has been selected|1"});
        owner->got.clear();
        (void)ko->match()->SetState(0);
        click(ko, ko->challengeButton());
        serve();
        if (!c.opponent) {
            EXPECT_EQ(errors(), std::vector<std::string>{"This match does not involve you|1"});
            EXPECT_EQ(ko->timeDialog(), nullptr);
            continue;
        }
        timeChosen("", 1);
        proposal p;
        ASSERT_TRUE(lastProposal(p));
        EXPECT_STREQ(p.opponent, c.opponent);
        EXPECT_STREQ(p.knockout, "Cup");
    }
}

TEST_F(TableTest, AKnockoutCVPrefersTheFirstPlayerAndClearsBothChoices) {
    KnockoutDraw* ko = open<KnockoutDraw>("Cup", "Chess", 1);
    fill(kKnockoutFid, draw({{1, 1, "ALF", "BETTY"}, {1, 2, "CYRIL", "DORA"}}));
    owner->got.clear();
    click(ko, ko->playerCVButton());
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"No player has been selected|1"});
    (void)ko->player1()->SetState(1);
    (void)ko->player2()->SetState(0);
    click(ko, ko->playerCVButton());
    serve();
    ASSERT_NE(ko->cvPanel(), nullptr);
    // The panel's request is the last packet sent. Its key is unpacked to see whom it asks for,
    // since no answer is given here.
    EXPECT_EQ(sent().back().packet.kind, Pfind);
    player key{};
    ASSERT_GT(player_unpack(sent().back().packet.u.obj.data, &key, sent().back().packet.u.obj.size),
              0);
    EXPECT_STREQ(key.nickname, "CYRIL");
    Mplayercv_ok ok;
    ko->service(&ok);
    serve();
    EXPECT_EQ(ko->cvPanel(), nullptr);
    // A state of -1 means that no line is chosen. Were one choice left standing, the next CV could
    // be of a player picked earlier.
    EXPECT_EQ(ko->player1()->GetState(), -1);
    EXPECT_EQ(ko->player2()->GetState(), -1);
}

TEST_F(TableTest, TheColumnsScrollTogether) {
    KnockoutDraw* ko = open<KnockoutDraw>("Cup", "Chess", 1);
    fill(kKnockoutFid, draw({{1, 1, "A", "B"},
                             {1, 2, "C", "D"},
                             {1, 3, "E", "F"},
                             {1, 4, "G", "H"},
                             {2, 5, "", ""},
                             {2, 6, "", ""},
                             {3, 7, "", ""},
                             {3, 8, "", ""},
                             {4, 9, "", ""},
                             {4, 10, "", ""}}));
    click(ko, ko->down());
    click(ko, ko->down());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ko->column(i)->Top(), 2) << i;
    click(ko, ko->up());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ko->column(i)->Top(), 1) << i;
}

} // namespace
