// The search results screen and the club password dialog: the search each type and membership
// sends, the list and its parallel arrays, join and leave with their texts, the password that
// guards a club, details and tables, and the requests refused at once or never answered.
#include "results_fixture.h"

#include "competition/CandCList.h"
#include "competition/ClubMembers.h"
#include "competition/GetPassword.h"
#include "competition/KnockoutDraw.h"
#include "competition/LadderTable.h"
#include "competition/LeagueTable.h"
#include "competition/NewClub.h"
#include "competition/NewLeague.h"
#include "service/registry_trace.h"
#include "ui/Field.h"
#include "ui/keyboard.h"

namespace {
using namespace comptest;

// Drives one CandCList through its search and the player's actions. Tests use open when the search
// itself is under test and found when they need a filled list with clean records.
class Results : public CompTest {
  protected:
    void TearDown() override {
        list.reset();
        CompTest::TearDown();
    }
    // The screen built and shown: its search is on its way.
    CandCList* open(int8_t type, int8_t membership) {
        // The old list is destroyed and served first, so its closing traffic is not counted, and
        // the cursor is set back so that a wait cursor seen later belongs to the new search. The
        // owner's messages are not cleared here, unlike in found: a test that reads errors() right
        // after open must clear them beforehand if anything came earlier.
        list.reset();
        serve();
        sent().clear();
        (void)displaySet->display->SetCursor(kCursorPointer);
        list = std::make_unique<CandCList>(owner->self(), type, membership);
        serve();
        return list.get();
    }
    // ... and answered with these rows.
    CandCList* found(int8_t type, int8_t membership, std::initializer_list<Competition> rows) {
        // The type also picks the fid to answer on, so it must be one of the four real types, 0 to
        // 3. Nothing is selected in the list on return.
        open(type, membership);
        fill(kSearchFid[type], competitions(type, rows));
        sent().clear();
        owner->got.clear();
        return list.get();
    }
    void press(const char* button) {
        click(list.get(), list->button(button));
        serve();
    }
    // Lines count from 0, and the same number indexes the parallel arrays.
    void pick(int line) { (void)list->names()->SetState(line); }
    // The registry's answer to the join or leave.
    void done(bool join, const char* object) {
        // A join is a create and a leave is a delete, so each has its own kind of answer. The
        // object should be the entrant type that was sent.
        if (join)
            answer(Acreate(String(object), apiRecordHandle));
        else
            answer(Adelete(String(object), apiRecordHandle));
    }
    std::unique_ptr<CandCList> list;
};

// Every button name asked about, in the order the expected lists below follow. Its 13 entries are
// counted by hand in the two calls to listed, so a name added here must be counted there as well.
const char* const kButtons[] = {"continue", "join", "leave", "members", "table", "draw", "details",
                                "up",       "down", "help",  "news",    "vorn",  "quit"};

// Membership 1 searches for competitions the player is not in and offers join; 0 searches for his
// own and offers leave. The type chooses the table searched and the button that shows its
// contents: members for a club, table for a ladder or league, draw for a knockout.
TEST_F(Results, EachTypeSearchesItsTableForThePlayerAndShowsItsButtons) {
    using Names = std::vector<std::string>;
    struct Case {
        int8_t type, membership;
        const char* path;
        const char* filter;
        Names buttons;
    } cases[] = {
        {0,
         1,
         "registry/club",
         "ALF,NonMember",
         {"continue", "join", "members", "details", "up", "down", "help", "news", "vorn"}},
        {1,
         0,
         "registry/ladder",
         "ALF,Member",
         {"continue", "leave", "table", "details", "up", "down", "help", "news", "vorn"}},
        {2,
         1,
         "registry/league",
         "ALF,NonMember",
         {"continue", "join", "table", "details", "up", "down", "help", "news", "vorn"}},
        {3,
         0,
         "registry/knockout",
         "ALF,Member",
         {"continue", "leave", "draw", "details", "up", "down", "help", "news", "vorn"}},
    };
    for (const Case& c : cases) {
        open(c.type, c.membership);
        EXPECT_EQ(cursor(), kCursorWait) << c.path;
        ASSERT_EQ(sent().size(), 1u) << c.path;
        EXPECT_EQ(sent()[0].packet.kind, Popen);
        // Each type has a fid of its own, which is how the answers are matched to the search.
        EXPECT_EQ(int32_t(sent()[0].packet.u.open.fid), kSearchFid[c.type]) << c.path;
        EXPECT_STREQ(sent()[0].packet.u.open.name, c.path);
        EXPECT_STREQ(sent()[0].packet.u.open.filter, c.filter);
        // An exact comparison, so it also proves that "quit" is not listed and that the opposite
        // membership's button is absent.
        EXPECT_EQ(listed(*list, kButtons, 13), c.buttons) << c.path;
    }
}

TEST_F(Results, OutOfRangeCodesAddNoButtonsAndOpenNothing) {
    // Neither 6 nor 4 is a known code. The screen still builds with the buttons that depend on
    // neither, and traces each bad code when built and again when shown. With no search sent there
    // is nothing to wait for, hence the pointer.
    open(6, 4);
    EXPECT_EQ(
        listed(*list, kButtons, 13),
        (std::vector<std::string>{"continue", "details", "up", "down", "help", "news", "vorn"}));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cursor(), kCursorPointer);
    const std::string lines = log();
    for (const char* trace :
         {"CandCList: unexpected case (membership)\n", "CandCList: unexpected case (comptype)\n",
          "CandCList::service: Mshow unexpected case\n"})
        EXPECT_NE(lines.find(trace), std::string::npos) << trace;
}

TEST_F(Results, TheRowsFillTheListAndTheArraysOfTheirType) {
    // The last number of a row is the challenge distance for a ladder and the number of divisions
    // for a league. An array that does not belong to the type stays empty instead of being padded.
    found(
        Club::kLadder, Club::kMember,
        {{"Top", "BOB", "Chess", "", 2}, {"Low", "ALF", "Go", "", 5}, {"Mid", "CAT", "Go", "", 0}});
    using Texts = std::vector<std::string>;
    EXPECT_EQ(lines(list->names()), (Texts{"Top", "Low", "Mid"}));
    EXPECT_EQ(texts(list->creators()), (Texts{"BOB", "ALF", "CAT"}));
    EXPECT_EQ(texts(list->games()), (Texts{"Chess", "Go", "Go"}));
    EXPECT_EQ(texts(list->challengeDistances()), (Texts{"2", "5", "0"}));
    EXPECT_TRUE(texts(list->passwords()).empty());
    EXPECT_TRUE(texts(list->divisionCounts()).empty());
    EXPECT_EQ(list->resultCount(), 3);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_TRUE(errors().empty()) << "a search that finds rows says nothing";

    // The second club has no password but still gets an empty entry; without it the array would
    // fall out of step with the names.
    found(Club::kClub, Club::kNonMember, {{"Chess", "BOB", "", "ROOK"}, {"Go", "CAT"}});
    EXPECT_EQ(texts(list->passwords()), (Texts{"ROOK", ""}));
    EXPECT_TRUE(texts(list->games()).empty());
    found(Club::kLeague, Club::kMember, {{"Winter", "DAN", "Draughts", "", 3}});
    EXPECT_EQ(texts(list->divisionCounts()), (Texts{"3"}));
}

TEST_F(Results, AnEmptySearchSaysSoOnceWhenTheBrowserCloses) {
    const char* const texts[] = {"No clubs found|0", "No ladders found|0", "No leagues found|0",
                                 "No knockouts found|0"};
    // One screen for each of the four types, as the text names the type.
    for (int8_t type = 0; type < 4; ++type) {
        open(type, Club::kNonMember);
        owner->got.clear();
        reply(Ropen, kSearchFid[type]);
        // A read without rows marks the end of the search. The screen then closes the browser and
        // speaks only when that close is answered, which is why the error is looked for twice.
        reply(Rread, kSearchFid[type]);
        EXPECT_TRUE(errors().empty()) << "not before the close";
        reply(Rclose, kSearchFid[type]);
        EXPECT_EQ(errors(), std::vector<std::string>{texts[type]});
        EXPECT_EQ(cursor(), kCursorPointer);
    }
}

TEST_F(Results, JoinAndLeaveWriteThePlayersEntrantAndTakeTheLineAway) {
    struct Case {
        int8_t type;
        bool join;
        const char* button;
        const char* object;
        const char* done;
    } cases[] = {
        {0, true, "join", "clubmember", "You have joined this club|0"},
        {1, true, "join", "laentrant", "You have joined this ladder|0"},
        {2, true, "join", "leentrant", "You have joined this league|0"},
        {3, true, "join", "knentrant", "You have joined this knockout|0"},
        {0, false, "leave", "clubmember", "You have left this club|0"},
        {1, false, "leave", "laentrant", "You have left this ladder|0"},
        {2, false, "leave", "leentrant", "You have left this league|0"},
        {3, false, "leave", "knentrant", "You have left this knockout|0"},
    };
    for (const Case& c : cases) {
        // A join starts from the list of competitions the player is not in, a leave from those he
        // is in, since only the matching button is there to press.
        found(c.type, c.join ? Club::kNonMember : Club::kMember,
              {{"First", "BOB", "Chess", "", 1},
               {"Second", "CAT", "Go", "", 2},
               {"Third", "DAN", "Go", "", 3}});
        // The middle line of three: removing the wrong entry from the list or from an array would
        // leave something other than First and Third.
        pick(1);
        press(c.button);
        ASSERT_EQ(sent().size(), 1u) << c.done;
        const SentPacket& p = sent()[0];
        EXPECT_EQ(p.packet.kind, c.join ? Pcreate : Pdelete) << c.done;
        EXPECT_STREQ(p.packet.u.obj.object, c.object);
        // Every entrant record starts id, competition, player.
        clubmember r{};
        ASSERT_GT(clubmember_unpack(p.packet.u.obj.data, &r, p.packet.u.obj.size), 0) << c.done;
        EXPECT_EQ(r.id, 0);
        EXPECT_STREQ(r.club, "Second") << c.done;
        EXPECT_STREQ(r.player, "ALF");
        // The pending code tells action and type together: 1 to 4 are joins and 5 to 8 are leaves,
        // in type order, with 0 for nothing pending. Joining a knockout gives 1 + 3 = 4, and
        // leaving a ladder 5 + 1 = 6.
        EXPECT_EQ(list->pending(), (c.join ? 1 : 5) + c.type);
        EXPECT_EQ(cursor(), kCursorWait);

        // The line goes only now, on the registry's answer; sending the request removes nothing.
        done(c.join, c.object);
        EXPECT_EQ(errors(), std::vector<std::string>{c.done});
        EXPECT_EQ(lines(list->names()), (std::vector<std::string>{"First", "Third"})) << c.done;
        EXPECT_EQ(texts(list->creators()), (std::vector<std::string>{"BOB", "DAN"})) << c.done;
        EXPECT_EQ(list->pending(), 0);
        EXPECT_EQ(list->names()->GetState(), -1) << "the selection goes with the line";
        EXPECT_EQ(cursor(), kCursorPointer);
    }
}

// The text names the type of competition, so each type appears at least once, and each kind of
// action too.
TEST_F(Results, NothingSelectedIsSaidForEveryActionAndNothingIsSent) {
    struct Case {
        int8_t type, membership;
        const char* button;
        const char* text;
    } cases[] = {
        {0, 1, "join", "No club has been selected|0"},
        {1, 0, "leave", "No ladder has been selected|0"},
        {2, 0, "details", "No league has been selected|0"},
        {3, 0, "draw", "No knockout has been selected|0"},
        {0, 0, "members", "No club has been selected|0"},
    };
    for (const Case& c : cases) {
        // found leaves no line selected, so the button is pressed straight away.
        found(c.type, c.membership, {{"One", "BOB"}});
        press(c.button);
        EXPECT_EQ(errors(), std::vector<std::string>{c.text}) << c.button;
        EXPECT_TRUE(sent().empty()) << c.button;
        EXPECT_EQ(list->pending(), 0);
        EXPECT_EQ(list->table(), nullptr);
        EXPECT_EQ(list->form(), nullptr);
    }
}

TEST_F(Results, WhileAJoinIsOnItsWayTheMouseDoesNothing) {
    found(Club::kLadder, Club::kNonMember, {{"One", "BOB"}, {"Two", "CAT"}});
    pick(0);
    press("join");
    ASSERT_EQ(list->pending(), 2);
    Button* cont = list->button("continue");
    // A bare button-down without the release, since a completed click could not show whether the
    // press alone had changed the button's look.
    Mmouse_ldown downOn(centre(cont).x, centre(cont).y);
    list->service(&downOn);
    EXPECT_EQ(cont->GetState(), 0) << "not even the press";
    for (const char* b : {"continue", "details", "help", "down"}) press(b);
    // Aimed at the list itself: a new selection here would make the answer to the join remove the
    // wrong line.
    click(list.get(), Point(300, 200)); // on the list
    drain();
    EXPECT_EQ(owner->count(kind::Mcandclist_ok), 0);
    EXPECT_EQ(owner->count(kind::Mhelp), 0);
    EXPECT_EQ(list->form(), nullptr);
    EXPECT_EQ(list->names()->GetState(), 0) << "the selection stays";
    EXPECT_EQ(count(Pcreate), 1);
    // The answer lifts the block, and the same button that was dead above now closes the screen.
    done(true, "laentrant");
    press("continue");
    EXPECT_EQ(owner->count(kind::Mcandclist_ok), 1);
}

TEST_F(Results, ARefusalEndsThePendingJoinAndKeepsTheList) {
    found(Club::kLeague, Club::kNonMember, {{"One", "BOB"}, {"Two", "CAT"}});
    pick(1);
    press("join");
    // An error message from the service ends the wait just as a proper answer would, but the line
    // stays because the player has not joined.
    answer(Merror(String("League is full")));
    EXPECT_EQ(errors(), std::vector<std::string>{"League is full|1"});
    EXPECT_EQ(list->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_EQ(lines(list->names()), (std::vector<std::string>{"One", "Two"}));
    owner->got.clear();
    // Answers with nothing of theirs pending are dropped.
    done(true, "leentrant");
    // Both kinds of answer arrive with the pending code at 0. They are traced and go no further,
    // so they can neither announce a join nor take a line away.
    done(false, "leentrant");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(list->names()->GetCount(), 2);
    const std::string lines = log();
    EXPECT_NE(lines.find("CandCList::service: Acreate unexpected case\n"), std::string::npos);
    EXPECT_NE(lines.find("CandCList::service: Adelete unexpected case\n"), std::string::npos);
}

// The password dialog stands before a club's join only when the club has a password and the
// player did not create it; only the right password lets the create go.
TEST_F(Results, AClubWithAPasswordAsksForItFirst) {
    // The dialog depends on two things, a password that is not empty and a creator other than the
    // player. The creator is compared exactly, so "alf" is not ALF and the dialog still appears.
    struct Case {
        const char* why;
        Competition club;
        bool asks;
    } cases[] = {
        {"another's club with a password", {"Chess", "BOB", "", "ROOK"}, true},
        {"the player's own club", {"Chess", "ALF", "", "ROOK"}, false},
        {"no password", {"Chess", "BOB", "", ""}, false},
        {"the creator's name in another case", {"Chess", "alf", "", "ROOK"}, true},
    };
    for (const Case& c : cases) {
        found(Club::kClub, Club::kNonMember, {{"Go", "CAT"}, c.club});
        pick(1);
        press("join");
        EXPECT_EQ(list->passwordDialog() != nullptr, c.asks) << c.why;
        EXPECT_EQ(count(Pcreate), c.asks ? 0 : 1) << c.why;
        if (!c.asks) continue;
        GetPassword* dialog = list->passwordDialog();
        // The right letters in the wrong case, to show that the comparison is exact.
        type(dialog, "rook");
        key(dialog, kKeyEnter);
        serve();
        EXPECT_EQ(errors(), std::vector<std::string>{"Invalid password|1"}) << "case counts";
        EXPECT_EQ(count(Pcreate), 0);
        ASSERT_EQ(list->passwordDialog(), dialog) << "the dialog stays";
        (void)dialog->field()->Clear();
        // The refused text stays in the field, which is why it is cleared first; otherwise the
        // field would read "rookROOK" and be refused again.
        type(dialog, "ROOK");
        click(dialog, dialog->ok());
        serve();
        EXPECT_EQ(list->passwordDialog(), nullptr);
        // The dialog only tells the list to go on; the list itself then sends the create for the
        // line still selected.
        EXPECT_EQ(count(Pcreate), 1) << c.why;
        done(true, "clubmember");
        EXPECT_EQ(lines(list->names()), std::vector<std::string>{"Go"});
    }
}

TEST_F(Results, CancellingThePasswordJoinsNothing) {
    found(Club::kClub, Club::kNonMember, {{"Chess", "BOB", "", "ROOK"}});
    pick(0);
    press("join");
    ASSERT_NE(list->passwordDialog(), nullptr);
    click(list->passwordDialog(), list->passwordDialog()->cancel());
    serve();
    EXPECT_EQ(list->passwordDialog(), nullptr);
    EXPECT_TRUE(sent().empty());
    // The line is still selected after the cancel, so join can be pressed again and asks for the
    // password afresh.
    press("join");
    ASSERT_NE(list->passwordDialog(), nullptr);
    list.reset(); // deleted with the dialog open: the dialog goes too
    serve();
    EXPECT_NE(log().find("~GetPassword\n"), std::string::npos);
}

// The club's password comes with the search results and the typed one is checked here; neither
// may reach the trace, which shows every message the screens pass.
TEST_F(Results, NeitherPasswordReachesTheLog) {
    // Turns the message trace on and sends it into the log the test reads. Both settings outlive
    // the test's objects, so they are undone before the end.
    setTraceStream(&logStream);
    reg_trace_install();
    found(Club::kClub, Club::kNonMember, {{"Chess", "BOB", "", "QZX7"}});
    pick(0);
    press("join");
    GetPassword* dialog = list->passwordDialog();
    ASSERT_NE(dialog, nullptr);
    // Typed in two parts. "QZX" alone is refused and stays in the field, and the "7" then
    // completes QZX7. This way a wrong attempt and the right one both pass through the trace.
    type(dialog, "QZX");
    key(dialog, kKeyEnter);
    serve();
    type(dialog, "7");
    key(dialog, kKeyEnter);
    serve();
    EXPECT_EQ(count(Pcreate), 1);
    done(true, "clubmember");
    setTraceStream(nullptr);
    setPacketPrinter(nullptr);
    const std::string lines = log();
    // Without this check a trace that was never switched on would pass the next line for the wrong
    // reason.
    EXPECT_NE(lines.find("Mcandclist_join"), std::string::npos) << "the trace was on";
    // The search is for the three letters shared by the refused attempt and the real password, so
    // either one would be found.
    EXPECT_EQ(lines.find("QZX"), std::string::npos);
}

// Mode 1 lets the creator update the competition and mode 2 only shows it. As with the password,
// the creator's name is compared with its case, so "alf" gets mode 2.
TEST_F(Results, DetailsOpenTheFormInUpdateModeOnlyForTheCreator) {
    struct Case {
        int8_t type;
        const char* creator;
        uint8_t mode;
    } cases[] = {{Club::kClub, "ALF", 1},
                 {Club::kClub, "BOB", 2},
                 {Club::kLeague, "ALF", 1},
                 {Club::kLeague, "alf", 2}};
    for (const Case& c : cases) {
        found(c.type, Club::kMember, {{"Zero", "CAT"}, {"Mine", c.creator}});
        pick(1);
        press("details");
        // The list holds its form as a general screen; the cast proves it is one of the
        // competition forms and gives access to its mode.
        auto* form = dynamic_cast<CompetitionForm*>(list->form());
        ASSERT_NE(form, nullptr) << c.creator;
        EXPECT_EQ(form->mode(), c.mode) << c.creator;
        const bool right = c.type == Club::kClub ? dynamic_cast<NewClub*>(form) != nullptr
                                                 : dynamic_cast<NewLeague*>(form) != nullptr;
        EXPECT_TRUE(right) << "the form of the type";
        // The form fetches the competition by the line's name.
        ASSERT_EQ(count(Pfind), 1) << c.creator;
        // The key is unpacked as a club even when the form is a league's. That works only while
        // both records can be read alike as far as the name.
        club key{};
        ASSERT_TRUE((lastSent<club, club_unpack>(Pfind, key)));
        EXPECT_STREQ(key.name, "Mine");
        // The list drops its form on this one message whichever type the form is, so it serves for
        // the league cases too.
        Mnewclub_end end;
        list->service(&end);
        serve();
        EXPECT_EQ(list->form(), nullptr);
    }
}

TEST_F(Results, TheTableOfTheTypeOpensForTheSelectedLine) {
    struct Case {
        int8_t type, membership;
        const char* button;
        const char* trace;
    } cases[] = {
        {Club::kClub, Club::kMember, "members", "ClubMembers\n"},
        {Club::kLadder, Club::kNonMember, "table", "LadderTable\n"},
        {Club::kLeague, Club::kMember, "table", "LeagueTable\n"},
        {Club::kKnockout, Club::kMember, "draw", "KnockoutDraw\n"},
    };
    for (const Case& c : cases) {
        found(c.type, c.membership, {{"One", "BOB", "Chess", "", 2}});
        pick(0);
        // The log still holds the lines of earlier cases, so the search for the new screen's name
        // starts from here.
        const size_t from = log().size();
        press(c.button);
        ASSERT_NE(list->table(), nullptr) << c.button;
        EXPECT_NE(log().find(c.trace, from), std::string::npos);
        Mclubmember_end clubEnd;
        Mladdertable_end ladderEnd;
        Mleaguetable_end leagueEnd;
        Mknockoutdraw_end drawEnd;
        // Indexed by the type code, so the order must stay club, ladder, league, knockout.
        Message* const ends[] = {&clubEnd, &ladderEnd, &leagueEnd, &drawEnd};
        list->service(ends[c.type]);
        serve();
        EXPECT_EQ(list->table(), nullptr) << c.button;
    }
}

// Records still arrive while the player leaves a line: the list and the arrays lose the same
// entry, and later records join both at their ends.
TEST_F(Results, ALeaveInTheMiddleOfTheSearchKeepsTheListAndArraysTogether) {
    open(Club::kLadder, Club::kMember);
    const int32_t fid = kSearchFid[Club::kLadder];
    // Row i is named L followed by i, with game G followed by i and distance i. Any entry then
    // tells which row it came from, and a list and array out of step show up at once.
    auto rows = [](int from, int to) {
        std::vector<uint8_t> out;
        for (int i = from; i < to; ++i) {
            const std::string name = "L" + std::to_string(i), game = "G" + std::to_string(i);
            const auto one =
                competitions(Club::kLadder, {{name.c_str(), "BOB", game.c_str(), "", int16_t(i)}});
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    };
    // The answers are given one at a time instead of through fill, to leave room for the leave
    // between two reads.
    reply(Ropen, fid);
    const auto first = rows(0, 10);
    reply(Rread, fid, &first);
    ASSERT_EQ(list->names()->GetCount(), 10);
    ASSERT_TRUE(list->searching()) << "the next read is on its way";
    pick(4);
    press("leave");
    ASSERT_EQ(list->pending(), 6);
    const auto second = rows(10, 20);
    reply(Rread, fid, &second); // more rows before the answer to the leave
    done(false, "laentrant");
    EXPECT_EQ(errors(), std::vector<std::string>{"You have left this ladder|0"});
    const auto third = rows(20, 30);
    reply(Rread, fid, &third);
    // The empty read ends the search, and the close that follows must not bring a "No ladders
    // found" text.
    reply(Rread, fid);
    reply(Rclose, fid);

    ASSERT_EQ(list->names()->GetCount(), 29);
    for (const StringArray* a : {&list->creators(), &list->games(), &list->challengeDistances()})
        EXPECT_EQ(a->count(), 29);
    for (int line = 0; line < 29; ++line) {
        const int n = line < 4 ? line : line + 1;
        EXPECT_EQ(lines(list->names())[line], "L" + std::to_string(n));
        EXPECT_EQ(texts(list->games())[line], "G" + std::to_string(n)) << "line " << line;
        EXPECT_EQ(texts(list->challengeDistances())[line], std::to_string(n));
    }
    // This counts the rows received, 10 + 10 + 10, and does not go down when a line is removed;
    // the list itself has 29.
    EXPECT_EQ(list->resultCount(), 30) << "rows filled, so the search was not empty";
    EXPECT_EQ(errors().size(), 1u);
    pick(28);
    press("leave");
    clubmember gone{};
    ASSERT_TRUE((lastSent<clubmember, clubmember_unpack>(Pdelete, gone)));
    EXPECT_STREQ(gone.club, "L29") << "the last line still names the last ladder";
}

// A request the client API refuses at once sends nothing, so nothing will answer it; one the
// service never answers is given up after 30 seconds of the board's clock. Either way the
// screen stops waiting and says why.
TEST_F(Results, RefusedOrUnansweredRequestsEndTheWait) {
    // The search refused at once: a game is running.
    gameMode = 1;
    // With a game running the open is refused on the spot, so the error is there without any reply
    // or clock tick.
    open(Club::kClub, Club::kMember);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_FALSE(list->searching());
    gameMode = 0;

    // The search never answered.
    owner->got.clear();
    open(Club::kClub, Club::kMember);
    // Stops one tick before the limit, so that the single tick below proves exactly where the wait
    // ends.
    clock(list.get(), kAnswerTicks - 1);
    EXPECT_TRUE(errors().empty()) << "a tick short of the limit is not yet too long";
    EXPECT_EQ(cursor(), kCursorWait);
    clock(list.get(), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    EXPECT_EQ(cursor(), kCursorPointer);
    // The screen counts the ticks and passes each one on. The count is exact because the owner's
    // messages were cleared before this screen opened.
    EXPECT_EQ(owner->count(kind::Mtime), kAnswerTicks) << "the clock still reaches the board";

    // A join never answered.
    found(Club::kKnockout, Club::kNonMember, {{"Cup", "BOB"}});
    pick(0);
    press("join");
    // 1 + 3, a join of type 3.
    ASSERT_EQ(list->pending(), 4);
    clock(list.get(), kAnswerTicks);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    EXPECT_EQ(list->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    press("continue");
    EXPECT_EQ(owner->count(kind::Mcandclist_ok), 1) << "clicks work again";

    // A leave refused at once: no link to send it on.
    found(Club::kKnockout, Club::kMember, {{"Cup", "BOB"}});
    pick(0);
    // Without the link the delete cannot be sent. The refusal must clear the pending code at once,
    // as no answer would ever do it, and the line must stay.
    delete vkC;
    vkC = nullptr;
    press("leave");
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});
    EXPECT_EQ(list->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_EQ(list->names()->GetCount(), 1);
    // Puts a link back on the same stream before teardown destroys the list.
    vkC = new FramedBus(stream.get(), "C", &linkErrors);
}

// The screen may go while its search is still on its way (its owner is closed); the close it
// asks for then is refused, so the fid is closed when the answer comes, and the next search of
// the same type opens.
TEST_F(Results, DeletedMidSearchItsFidIsFreedForTheNextSearch) {
    // The screen is destroyed once with its open unanswered and once with its first read
    // unanswered, the two points at which a search can be waiting.
    for (bool opened : {false, true}) {
        open(Club::kClub, Club::kNonMember);
        // Fid 2 is the club search's, written out here instead of taken from kSearchFid.
        if (opened) reply(Ropen, 2); // the first read is on its way
        list.reset();
        serve();
        sent().clear();
        owner->got.clear();
        if (opened) {
            // A real row, to show that data arriving after the screen has gone is dropped and not
            // passed to the owner.
            const auto rows = competitions(Club::kClub, {{"Late", "BOB"}});
            reply(Rread, 2, &rows);
        } else {
            reply(Ropen, 2);
        }
        // One packet only: the late answer brings the close and no further read.
        ASSERT_EQ(sent().size(), 1u) << opened;
        EXPECT_EQ(sent()[0].packet.kind, Pclose) << "closed as the answer arrives";
        reply(Rclose, 2);
        EXPECT_TRUE(owner->got.empty()) << "nothing of the old search reaches anyone";

        // Opens the same type again on the fid just freed; only its own row may appear, not
        // "Late".
        found(Club::kClub, Club::kNonMember, {{"Fresh", "CAT"}});
        EXPECT_EQ(lines(list->names()), std::vector<std::string>{"Fresh"}) << opened;
        EXPECT_TRUE(errors().empty());
        list.reset();
        serve();
    }
}

// Searched again at once, before the last search's answer has come and freed its fid: the
// player is told the search is still going, not the client's own text.
// The list closed with its search on its way and opened again: the new search waits for the
// old one's close, then goes out and reads its own rows.
TEST_F(Results, SearchedAgainBeforeTheLastSearchsAnswerItWaitsForItsCloseThenSearches) {
    const int32_t fid = kSearchFid[Club::kLadder];
    open(Club::kLadder, Club::kNonMember);
    // Destroyed with the open unanswered, so the fid is still taken when the second screen wants
    // it.
    list.reset();
    serve();
    owner->got.clear();
    open(Club::kLadder, Club::kNonMember);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(cursor(), kCursorWait);
    EXPECT_TRUE(sent().empty()) << "nothing goes out while the old search is on its way";
    // This answers the first screen's open. The second screen's has not been sent yet, so it must
    // not take this answer for its own.
    reply(Ropen, fid);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Pclose) << "the old answer meets its close";
    // The answer to the close frees the fid, and that alone lets the waiting search out; no click
    // or clock tick is needed.
    reply(Rclose, fid);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].packet.kind, Popen) << "then the new search";
    EXPECT_EQ(list->names()->GetCount(), 0);
    fill(fid, competitions(Club::kLadder, {{"Rungs", "BOB", "Chess", "", 2}}));
    EXPECT_EQ(lines(list->names()), std::vector<std::string>{"Rungs"});
    EXPECT_TRUE(errors().empty());
}

TEST_F(Results, AnswersForOtherFidsAreLeftToTheirOwners) {
    found(Club::kClub, Club::kMember, {{"Chess", "BOB"}});
    // None of these is the club search's fid. The list must pass such answers up to its owner,
    // where the screen they belong to can be reached, so three of each kind arrive there.
    for (int32_t fid : {3, 5, 12}) {
        answer(Aclose(fid, 1));
        answer(Anext(fid, 0));
        answer(Aopen(fid, 1, 0));
    }
    EXPECT_EQ(owner->count(kind::Aclose), 3);
    EXPECT_EQ(owner->count(kind::Anext), 3);
    EXPECT_EQ(owner->count(kind::Aopen), 3);
    EXPECT_TRUE(errors().empty()) << "another search's end is not this one's";
    EXPECT_EQ(lines(list->names()), std::vector<std::string>{"Chess"});
    EXPECT_EQ(texts(list->creators()), std::vector<std::string>{"BOB"});
    // An open or a read answered on its own fid would make the list ask for more; for a stranger's
    // fid it must send nothing.
    EXPECT_TRUE(sent().empty()) << "and nobody else's browser is read on";
}

// Tests the dialog by itself, with the fixture's owner in the place of the results list, so the
// messages it sends can be counted directly.
class PasswordDialog : public CompTest {
  protected:
    void TearDown() override {
        dialog.reset();
        CompTest::TearDown();
    }
    // The previous dialog's restore message is served before the owner's record is cleared, so
    // each case starts with the new dialog's messages only.
    void open(const char* expected) {
        dialog.reset();
        serve();
        owner->got.clear();
        dialog = std::make_unique<GetPassword>(owner->self(), expected);
        serve();
    }
    std::unique_ptr<GetPassword> dialog;
};

// The checks run in the order empty, characters, length, match, and the first to fail gives the
// text. "ROOKROOKS" has 9 characters and is also the wrong password, yet the length is what gets
// reported; "ROOKROOK" has exactly 8 and passes. Enter and the ok button lead to the same checks.
TEST_F(PasswordDialog, ChecksTheTypedTextInOrderAndJoinsOnlyOnTheRightOne) {
    struct Case {
        const char* typed;
        bool enter; // else ok
        const char* result;
    } cases[] = {
        {"", true, "You must enter a password|1"},
        {"RO K!", false, "Passwords must be alphanumeric|1"},
        {"ROOKROOKS", true, "Passwords must have 8 or fewer characters|1"},
        {"rookrook", false, "Invalid password|1"},
        {"ROOKROOK", true, "join"},
        {"ROOKROOK", false, "join"},
    };
    for (const Case& c : cases) {
        open("ROOKROOK");
        type(dialog.get(), c.typed);
        if (c.enter)
            key(dialog.get(), kKeyEnter);
        else
            click(dialog.get(), dialog->ok());
        drain();
        if (std::string(c.result) == "join") {
            EXPECT_EQ(owner->count(kind::Mcandclist_join), 1) << c.typed;
            EXPECT_TRUE(errors().empty());
        } else {
            EXPECT_EQ(errors(), std::vector<std::string>{c.result}) << c.typed;
            // A refused password must not tell the owner to go on with the join.
            EXPECT_EQ(owner->count(kind::Mcandclist_join), 0);
            EXPECT_STREQ(dialog->field()->GetText(), c.typed) << "the field is kept";
        }
    }
}

TEST_F(PasswordDialog, ItsBarIsGreyAndDeadAndItTracesOnlyItsEnd) {
    // Both looks at the log start here, so lines from the fixture's own setup cannot affect them.
    const size_t from = log().size();
    open("ROOK");
    EXPECT_EQ(log().substr(from).find("GetPassword"), std::string::npos) << "no line when built";
    EXPECT_EQ(owner->count(kind::Mgrey), 1);
    const Common* bar = dialog->common();
    // State 2 is the greyed button. All four are clicked anyway, and the check of the owner's
    // messages below shows that none of the clicks got through.
    for (Button* b : {bar->help, bar->quit, bar->news, bar->vorn}) {
        EXPECT_EQ(b->GetState(), 2);
        click(dialog.get(), b);
    }
    drain();
    // The whole list of messages is compared, so a help, news or quit request that slipped out
    // would fail here.
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mgrey});
    click(dialog.get(), dialog->cancel());
    drain();
    EXPECT_EQ(owner->count(kind::Mgetpassword_cancel), 1);
    // Cancel only sends its message; the dialog lives until its holder deletes it, and the owner
    // is restored at that point.
    dialog.reset();
    drain();
    EXPECT_EQ(owner->count(kind::Mrestore), 1);
    const std::string lines = log().substr(from);
    EXPECT_LT(lines.find("~GetPassword\n"), lines.find("GetPassword::stop()\n"));
}

} // namespace
