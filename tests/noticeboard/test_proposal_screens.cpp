// The filter summary over the board, and the new proposal form.
#include "dialog_fixture.h"

#include "noticeboard/BaseFilter.h"
#include "noticeboard/Board.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/NewProposal.h"
#include "noticeboard/ProposerDialogs.h"
#include "noticeboard/SkillDialogs.h"
#include "noticeboard/TimeDialogs.h"

namespace {
using namespace dialogtest;

// ---- filter summary --------------------------------------------------------------------------

class FilterSummary : public DialogTest {
  protected:
    // The year is counted from 1900 and the month from zero, so this is 20 December 1998. Being
    // this late in the year lets a short range such as 24/12 02/01 run into the next one.
    void SetUp() override {
        DialogTest::SetUp();
        serviceDate(98, 11, 20);
    }
    // The flag says how the proposer text is to be read: 1 makes it a club, 0 a nickname. The text
    // alone cannot tell, as "Knights" could be either.
    BaseFilter* make(const char* game, const char* proposer, const char* time, const char* skill,
                     int32_t flag) {
        return open<BaseFilter>(game, proposer, time, skill, flag);
    }
    // What search sends: the filter and the four texts, or the refusal's text.
    std::string search(BaseFilter* f) {
        // Emptied first, so that the answer counted below belongs to this click and not to an
        // earlier search on the same form.
        owner->got.clear();
        click(f, f->search());
        drain();
        const std::vector<std::string> got = answers();
        // A search owes the owner exactly one answer. With none or several the count itself is
        // returned, which matches no expected text, so the failure message shows how many came.
        if (got.size() != 1) return "(" + std::to_string(got.size()) + " answers)";
        // A refusal counts as the one answer too, so it has to be told apart here. The text keeps
        // the error's kind after a bar, as in "You must enter all filters|1".
        for (const std::string& e : errors()) return "refused: " + e;
        return got[0];
    }
    // Hands the answer straight to the form without going through the channel, so its fields have
    // changed by the time this returns. What the form sends to the owner in turn still needs a
    // drain.
    static void give(BaseFilter* f, Message&& answer) { f->service(&answer); }
};

// The sent text is the filter followed by the four field texts and the flag. The filter runs:
// player's nickname, time, lowest and highest level, game, opponent, club, with a star where
// nothing is asked for. A range takes two places for its time where NOW and TODAY take one. Texts
// that cannot be parsed are replaced in the fields as well: "SOON" and "high" come back as NOW and
// 1-10.
TEST_F(FilterSummary, SearchComposesTheFilterFromTheTextsItWasGiven) {
    struct Case {
        const char* game;
        const char* proposer;
        const char* time;
        const char* skill;
        int32_t flag;
        int year;
        const char* sent;
        const char* why;
    } cases[] = {
        {"ALL", "ANYONE", "NOW", "1-10", 0, 98,
         "Mbasefilter_dosearch[ALF,NOW,1,10,*,*,*,ALL,ANYONE,NOW,1-10,0]",
         "the board's first texts"},
        {"ALL", "ANYONE", "TODAY", "2-5", 0, 98,
         "Mbasefilter_dosearch[ALF,TODAY,2,5,*,*,*,ALL,ANYONE,TODAY,2-5,0]", "today"},
        {"Chess", "Knights", "24/12 02/01", "3-7", 1, 98,
         "Mbasefilter_dosearch[ALF,24/12/98,02/01/99,3,7,Chess,*,Knights,Chess,Knights,24/12 "
         "02/01,3-7,1]",
         "a club, over the new year"},
        {"Chess", "Knights", "24/12 02/01", "3-7", 0, 98,
         "Mbasefilter_dosearch[ALF,24/12/98,02/01/99,3,7,Chess,Knights,*,Chess,Knights,24/12 "
         "02/01,3-7,0]",
         "the same text without the flag is a nickname"},
        {"ALL", "ANYONE", "5/3 5/3", "1-10", 0, 126,
         "Mbasefilter_dosearch[ALF,05/03/26,05/03/26,1,10,*,*,*,ALL,ANYONE,5/3 5/3,1-10,0]",
         "one day in one year, two digits in 2026"},
        {"ALL", "ANYONE", "31/12 01/01", "1-10", 0, 99,
         "Mbasefilter_dosearch[ALF,31/12/99,01/01/00,1,10,*,*,*,ALL,ANYONE,31/12 01/01,1-10,0]",
         "across 31/12/99"},
        {"ALL", "ANYONE", "SOON", "high", 0, 98,
         "Mbasefilter_dosearch[ALF,NOW,1,10,*,*,*,ALL,ANYONE,NOW,1-10,0]",
         "texts no dialog writes open at the defaults"},
        {"ALL", "ANYONE", "24/12 02/01 and", "7-3", 0, 98,
         "Mbasefilter_dosearch[ALF,NOW,1,10,*,*,*,ALL,ANYONE,NOW,1-10,0]",
         "nothing after the range, and a range low to high"},
        {"ALL", "ANYONE", "32/12 02/01", "0-10", 0, 98,
         "Mbasefilter_dosearch[ALF,NOW,1,10,*,*,*,ALL,ANYONE,NOW,1-10,0]",
         "days and levels within their ends"},
    };
    for (const Case& c : cases) {
        // The time text holds days and months without a year, so the service year decides what is
        // sent. With 98, "24/12 02/01" becomes 24/12/98 to 02/01/99, because an end earlier in the
        // calendar than its start falls in the next year. With 126 the year is written 26, and 99
        // is followed by 00.
        serviceDate(c.year, 11, 20);
        auto* f = make(c.game, c.proposer, c.time, c.skill, c.flag);
        EXPECT_EQ(search(f), c.sent) << c.why;
    }
}

// The answers' arguments: a game comes with a flag for all games; a proposer as nickname, then
// club; a time as three flags for now, today and range, then day and month of both ends, months
// from zero. So 24, 11, 2, 0 is 24/12 to 02/01.
TEST_F(FilterSummary, TheDialogsAnswersChangeTheFieldsAndTheFilter) {
    auto* f = make("ALL", "ANYONE", "NOW", "1-10", 0);
    give(f, Mfilter_game_ok(0, String("Chess")));
    give(f, Mfilter_proposer_ok(String(""), String("Knights")));
    give(f, Mfilter_time_ok(0, 0, 1, 24, 11, 2, 0));
    give(f, Mfilter_skill_ok(3, 7));
    EXPECT_EQ(search(f), "Mbasefilter_dosearch[ALF,24/12/98,02/01/99,3,7,Chess,*,Knights,Chess,"
                         "Knights,24/12 02/01,3-7,1]");
    // The rows work on one form and build on each other, so their order matters. The first still
    // shows the Knights and the range given above, and the cancel row expects the very text of the
    // row before it.
    struct Case {
        std::function<Message*()> answer;
        const char* sent;
        const char* why;
    } cases[] = {
        {[] { return new Mfilter_game_ok(1, String("Go")); },
         "Mbasefilter_dosearch[ALF,24/12/98,02/01/99,3,7,*,*,Knights,ALL,Knights,24/12 "
         "02/01,3-7,1]",
         "all games whatever name came with it"},
        {[] { return new Mfilter_proposer_ok(String("BOB"), String("Rooks")); },
         "Mbasefilter_dosearch[ALF,24/12/98,02/01/99,3,7,*,BOB,*,ALL,BOB,24/12 02/01,3-7,0]",
         "a nickname wins over a club"},
        {[] { return new Mfilter_proposer_ok(String("ANYONE"), String("")); },
         "Mbasefilter_dosearch[ALF,24/12/98,02/01/99,3,7,*,*,*,ALL,ANYONE,24/12 02/01,3-7,0]",
         "anyone"},
        {[] { return new Mfilter_time_ok(0, 1, 0, 24, 11, 2, 0); },
         "Mbasefilter_dosearch[ALF,TODAY,3,7,*,*,*,ALL,ANYONE,TODAY,3-7,0]",
         "today drops the range"},
        {[] { return new Mfilter_time_ok(0, 0, 1, 31, 1, 1, 2); },
         "Mbasefilter_dosearch[ALF,31/02/98,01/03/98,3,7,*,*,*,ALL,ANYONE,31/02 01/03,3-7,0]",
         "a day the month lacks, as chosen"},
        {[] { return new Mfilter_time_ok(0, 0, 1, 5, 2, 5, 2); },
         "Mbasefilter_dosearch[ALF,05/03/98,05/03/98,3,7,*,*,*,ALL,ANYONE,05/03 05/03,3-7,0]",
         "a range of one day"},
        {[] { return new Mfilter_time_cancel; },
         "Mbasefilter_dosearch[ALF,05/03/98,05/03/98,3,7,*,*,*,ALL,ANYONE,05/03 05/03,3-7,0]",
         "a cancel changes nothing"},
        {[] { return new Mfilter_time_ok(1, 0, 0, 5, 2, 5, 2); },
         "Mbasefilter_dosearch[ALF,NOW,3,7,*,*,*,ALL,ANYONE,NOW,3-7,0]", "now"},
    };
    for (const Case& c : cases) {
        // The rows need different message types, so each makes its own on the heap. The test keeps
        // ownership: the form gets a plain pointer and the message is freed at the end of the
        // turn.
        std::unique_ptr<Message> m(c.answer());
        f->service(m.get());
        EXPECT_EQ(search(f), c.sent) << c.why;
    }
}

// The date row opens in 2069: the range would end on 02/01/70, which reads as 1970 and so lies
// before 24/12/69. In the last row the game's 114 letters bring the filter to 131 characters.
// Commas and stars are refused because the filter uses them as its separator and its "not asked
// for" mark.
TEST_F(FilterSummary, SearchRefusesWhatWouldNotSearchAsShown) {
    struct Case {
        const char* game;
        const char* proposer;
        const char* time;
        int32_t flag;
        int year;
        const char* nickname;
        const char* refusal;
        const char* why;
    } cases[] = {
        {"", "ANYONE", "NOW", 0, 98, "ALF", "You must enter all filters|1", "an empty field"},
        {"ALL", "ANYONE", "24/12 02/01", 0, 169, "ALF", "The date range ends before it starts|1",
         "2070 would read back as 1970"},
        {"Chess,Go", "ANYONE", "NOW", 0, 98, "ALF", "Names cannot contain ',' or '*'|1",
         "a comma in a game"},
        {"ALL", "B*", "NOW", 0, 98, "ALF", "Names cannot contain ',' or '*'|1", "a star in a name"},
        {"ALL", "Kni,ghts", "NOW", 1, 98, "ALF", "Names cannot contain ',' or '*'|1",
         "a comma in a club"},
        {"ALL", "ANYONE", "NOW", 0, 98, "A,B", "Names cannot contain ',' or '*'|1",
         "the player's own nickname leads the filter"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ"
         "KLMNOPQRSTUVWXYZABCDEFGHIJ",
         "ANYONE", "NOW", 0, 98, "ALF", "The filters are too long to search with|1",
         "the open request would cut it"},
    };
    for (const Case& c : cases) {
        serviceDate(c.year, 11, 20);
        // Set for each row, since the nickname is the first part of the filter and the "A,B" of
        // one row must not spoil the next.
        param->nickname = c.nickname;
        auto* f = make(c.game, c.proposer, c.time, "1-10", c.flag);
        EXPECT_EQ(search(f), std::string("refused: ") + c.refusal) << c.why;
    }
}

// Here the bad range arrives as a dialog's answer, not as an opening text. It is refused on
// arrival, before search is pressed, and the form goes on with TODAY in both the field and the
// filter.
TEST_F(FilterSummary, ARangeTheSummaryCannotSearchKeepsTheOneBefore) {
    serviceDate(169, 11, 20);
    auto* f = make("ALL", "ANYONE", "TODAY", "1-10", 0);
    give(f, Mfilter_time_ok(0, 0, 1, 24, 11, 2, 0));
    // The refusal is a message to the owner, so it has to be delivered before the errors are read.
    drain();
    EXPECT_EQ(errors(), std::vector<std::string>{"The date range ends before it starts|1"});
    EXPECT_STREQ(f->field(2)->GetText(), "TODAY");
    EXPECT_EQ(search(f), "Mbasefilter_dosearch[ALF,TODAY,1,10,*,*,*,ALL,ANYONE,TODAY,1-10,0]");
}

// Arrows, dialogs and fields share one index: 0 game, 1 proposer, 2 time, 3 skill. The game dialog
// is answered with a choice and the other three are cancelled, so the final search must differ
// from the defaults in the game alone.
TEST_F(FilterSummary, ArrowsOpenEachDialogWhoseAnswerComesBack) {
    games({"Chess", "Go"});
    auto* f = make("ALL", "ANYONE", "NOW", "1-10", 0);
    click(f, f->arrow(0));
    serve();
    auto* game = static_cast<FilterGame*>(f->dialog(0));
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(f->search()->GetState(), 2) << "greyed while the dialog is up";
    ASSERT_TRUE(clickLine(game, game->list(), Rect(343, 188, 141, 67), 1));
    click(game, game->ok());
    serve();
    EXPECT_EQ(f->dialog(0), nullptr);
    EXPECT_STREQ(f->field(0)->GetText(), "Go");
    EXPECT_EQ(f->search()->GetState(), 0) << "restored";
    // Each dialog has to be gone before the next arrow is clicked, because the form's buttons are
    // greyed while one is up.
    for (int i : {1, 2, 3}) {
        click(f, f->arrow(i));
        serve();
        ASSERT_NE(f->dialog(i), nullptr) << i;
        auto* d = static_cast<Dialog*>(f->dialog(i));
        // Every dialog's cancel is its second button; each has one named so.
        Button* cancel = i == 1   ? static_cast<FilterProposer*>(d)->cancel()
                         : i == 2 ? static_cast<FilterTime*>(d)->cancel()
                                  : static_cast<FilterSkill*>(d)->cancel();
        click(d, cancel);
        serve();
        EXPECT_EQ(f->dialog(i), nullptr) << i;
    }
    EXPECT_EQ(search(f), "Mbasefilter_dosearch[ALF,NOW,1,10,Go,*,*,Go,ANYONE,NOW,1-10,0]");
    // The form is still open after its searches: it reports to its owner and leaves the closing to
    // it, so cancel can still be pressed here.
    click(f, f->cancel());
    drain();
    EXPECT_EQ(owner->count(kind::Mbasefilter_cancel), 1);
}

TEST_F(FilterSummary, OnTheBoardSearchRerunsWithTheNewFilter) {
    // The board makes its filter screen through this hook, so it must be in place before the edit
    // button is clicked.
    boardScreens.filter = [](Address o, const char* g, const char* p, const char* t, const char* s,
                             int32_t flag) -> Process* {
        return new BaseFilter(o, g, p, t, s, flag);
    };
    auto board = std::make_unique<Board>(owner->self());
    serve();
    // Fid 1 carries the board's own search; it is answered with an empty list before the edit
    // button is used.
    fill(1, {});
    click(board.get(), board->button("edit"));
    serve();
    auto* f = static_cast<BaseFilter*>(board->filter());
    ASSERT_NE(f, nullptr);
    f->service(std::make_unique<Mfilter_skill_ok>(4, 6).get());
    // Dropping the packets of the board's first search makes the last one sent afterwards the
    // rerun's.
    stream->packets.clear();
    click(f, f->search());
    serve();
    EXPECT_EQ(board->filter(), nullptr);
    EXPECT_STREQ(board->field("skill")->GetText(), "4-6");
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent().back().packet.kind, Popen);
    // The new levels 4-6 stand in the filter while the time, game and proposer keep the board's
    // first values, which shows that the form was opened with the board's own texts.
    EXPECT_STREQ(sent().back().packet.u.open.filter, "ALF,NOW,4,6,*,*,*");
    // The board goes before the hook it was using is cleared, and the hook is cleared so that it
    // does not outlast this test.
    board.reset();
    boardScreens.filter = nullptr;
    serve();
}

// ---- new proposal ----------------------------------------------------------------------------

class ProposalForm : public DialogTest {
  protected:
    // The time of day is fixed as well as the date, as a proposal's start is written down to the
    // second.
    void SetUp() override {
        DialogTest::SetUp();
        serviceDate(98, 11, 20, 14, 5, 33);
    }
    NewProposal* form() { return open<NewProposal>(); }
    static void give(NewProposal* f, Message&& answer) { f->service(&answer); }
    // Create pressed: the record sent, if one was.
    bool create(NewProposal* f, proposal& out) {
        // Packets and owner's messages are both cleared, so a test can read the outcome of this
        // press alone, and a record from an earlier create is not mistaken for a new one.
        stream->packets.clear();
        owner->got.clear();
        click(f, f->create());
        serve();
        for (const SentPacket& s : sent())
            if (s.packet.kind == Pcreate) {
                EXPECT_STREQ(s.packet.u.obj.object, "proposal");
                // Zeroed first, so that nothing of a record read earlier into the same variable
                // can pass for a value that was sent.
                std::memset(&out, 0, sizeof out);
                return proposal_unpack(s.packet.u.obj.data, &out, s.packet.u.obj.size) > 0;
            }
        // Without a create packet the caller's record is left untouched, so its fields may be read
        // only after a true result.
        return false;
    }
};

// The path of one proposal: refused while the game is empty, then sent, then waiting with the busy
// flag and the wait cursor until the service answers. The untouched form gives no opponent or
// club, number 0, levels 1 to 10 and NOW.
TEST_F(ProposalForm, CreateSendsTheChoicesAndTheAnswerGoesToTheBoard) {
    auto* f = form();
    proposal p;
    EXPECT_FALSE(create(f, p)) << "the game starts empty";
    EXPECT_EQ(errors(), std::vector<std::string>{"You must enter all values|1"});
    give(f, Mnew_game_ok(String("Chess")));
    ASSERT_TRUE(create(f, p));
    EXPECT_STREQ(p.player, "ALF");
    EXPECT_STREQ(p.game, "Chess");
    EXPECT_STREQ(p.opponent, "");
    EXPECT_STREQ(p.club, "");
    EXPECT_EQ(p.number, 0);
    EXPECT_EQ(p.minskill, 1);
    EXPECT_EQ(p.maxskill, 10);
    EXPECT_STREQ(p.start, "NOW");
    EXPECT_EQ(p.id, 0);
    EXPECT_EQ(f->busy(), 1);
    EXPECT_EQ(cursor(), kCursorWait);
    // Clicks wait for the answer; keys still reach the panel.
    click(f, f->cancel());
    drain();
    EXPECT_EQ(owner->count(kind::Mnewproposal_cancel), 0);
    // The create packet went out earlier but was left unanswered, which is what kept the form busy
    // until here.
    answer(Acreate(String("proposal"), 0));
    EXPECT_EQ(f->busy(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    // Success and the cancel button reach the owner as the same kind of message. The text tells
    // them apart: "Proposal Created" after a create, empty after a cancel.
    EXPECT_EQ(owner->first(kind::Mnewproposal_cancel), "[Proposal Created]");
    owner->got.clear();
    click(f, f->cancel());
    drain();
    EXPECT_EQ(owner->first(kind::Mnewproposal_cancel), "[]");
}

// A proposer answer holds nickname, club and number. ANYONE leaves both names empty in the record,
// another nickname goes to the opponent and drops the club, and an empty nickname lets the club
// through. A time answer's flag of 1 means NOW, whatever date came with it.
TEST_F(ProposalForm, TheChoicesFillTheRecord) {
    struct Case {
        std::function<Message*()> answer;
        const char* field; // what its field then shows
        int index;
        const char* opponent;
        const char* club;
        int number;
        const char* start;
        int low, high;
    } cases[] = {
        {[] { return new Mnew_proposer_ok(String("ANYONE"), String("Rooks"), 3); }, "ANYONE", 1, "",
         "", 3, "NOW", 1, 10},
        {[] { return new Mnew_proposer_ok(String("BOB"), String("Rooks"), 2); }, "BOB", 1, "BOB",
         "", 2, "NOW", 1, 10},
        {[] { return new Mnew_proposer_ok(String(""), String("Rooks"), 4); }, "Rooks", 1, "",
         "Rooks", 4, "NOW", 1, 10},
        {[] { return new Mnew_time_ok(String("05/01/99 09:30:33"), 0); }, "05/01/99 09:30:33", 2,
         "", "", 0, "05/01/99 09:30:33", 1, 10},
        {[] { return new Mnew_time_ok(String("05/01/99 09:30:33"), 1); }, "NOW", 2, "", "", 0,
         "NOW", 1, 10},
        {[] { return new Mnew_skill_ok(3, 7); }, "3-7", 3, "", "", 0, "NOW", 3, 7},
    };
    for (const Case& c : cases) {
        // A fresh form for each row, so what a row does not choose must show the defaults. The
        // game is given each time because a create without one is refused.
        auto* f = form();
        give(f, Mnew_game_ok(String("Chess")));
        std::unique_ptr<Message> m(c.answer());
        f->service(m.get());
        EXPECT_STREQ(f->field(c.index)->GetText(), c.field);
        proposal p;
        ASSERT_TRUE(create(f, p)) << c.field;
        EXPECT_STREQ(p.opponent, c.opponent) << c.field;
        EXPECT_STREQ(p.club, c.club) << c.field;
        EXPECT_EQ(p.number, c.number) << c.field;
        EXPECT_STREQ(p.start, c.start) << c.field;
        EXPECT_EQ(p.minskill, c.low) << c.field;
        EXPECT_EQ(p.maxskill, c.high) << c.field;
    }
}

// Each row goes one step past a limit: 16 letters where a game may have 15, 21 where a nickname
// may have 20, a club of 41, a start on the day before today. In 2069 a start in 05/01/70 is taken
// for 1970 and so counts as past. The "5" is written straight into the field, as no range at all.
TEST_F(ProposalForm, NothingIsSentCutOrPastOrWithoutARange) {
    const std::string longName(20, 'N');
    struct Case {
        std::function<void(NewProposal*)> choose;
        const char* refusal;
    } cases[] = {
        {[](NewProposal* f) { give(f, Mnew_game_ok(String("ABCDEFGHIJKLMNOP"))); },
         "The game's name is too long for a proposal|1"},
        {[&](NewProposal* f) {
             give(f, Mnew_proposer_ok(String((longName + "X").c_str()), String(""), 2));
         },
         "The opponent's nickname is too long for a proposal|1"},
        {[](NewProposal* f) {
             give(f, Mnew_proposer_ok(String(""), String(std::string(41, 'C').c_str()), 2));
         },
         "The club's name is too long for a proposal|1"},
        {[](NewProposal* f) { give(f, Mnew_time_ok(String("19/12/98 23:59:00"), 0)); },
         "That date has already passed|1"},
        {[](NewProposal* f) {
             param->serviceYear = 169;
             give(f, Mnew_time_ok(String("05/01/70 10:00:00"), 0));
         },
         "That date has already passed|1"},
        {[](NewProposal* f) { (void)f->field(3)->SetText("5"); }, "Invalid skill range|2"},
    };
    for (const Case& c : cases) {
        // Put back for each row, because one of them moves the service year to 2069.
        serviceDate(98, 11, 20);
        auto* f = form();
        give(f, Mnew_game_ok(String("ABCDEFGHIJKLMNO"))); // 15: the most a game may have
        // Applied after the longest permitted game name, so that the refusal can come from the
        // row's own choice and not from the game.
        c.choose(f);
        proposal p;
        EXPECT_FALSE(create(f, p)) << c.refusal;
        EXPECT_EQ(errors(), std::vector<std::string>{c.refusal});
        EXPECT_EQ(f->busy(), 0) << c.refusal;
    }
    // At their widths they all go.
    auto* f = form();
    give(f, Mnew_game_ok(String("ABCDEFGHIJKLMNO")));
    give(f, Mnew_proposer_ok(String(longName.c_str()), String(""), 2));
    // The check for a past date goes by the day: yesterday at 23:59 is refused above, while an
    // earlier hour of today is accepted.
    give(f, Mnew_time_ok(String("20/12/98 09:00:33"), 0));
    proposal p;
    ASSERT_TRUE(create(f, p));
    EXPECT_EQ(std::string(p.opponent), longName);
    EXPECT_STREQ(p.start, "20/12/98 09:00:33") << "today, though the hour has passed";
}

// Three ways for a create to fail, on one form: the call is refused at once, no answer comes
// within the limit, or the service answers with an error. After each the form is free again and
// keeps its choices, so the next create needs nothing entered anew.
TEST_F(ProposalForm, ACreateRefusedOrUnansweredEndsTheWaitWithItsReason) {
    auto* f = form();
    give(f, Mnew_game_ok(String("Chess")));
    gameMode = 1; // the client API refuses every call while a game runs
    proposal p;
    EXPECT_FALSE(create(f, p));
    // Cleared before the next create, which would otherwise be refused in the same way.
    gameMode = 0;
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});
    EXPECT_EQ(f->busy(), 0);

    ASSERT_TRUE(create(f, p));
    // One tick fewer than the limit, handed over directly so that no clock has to run. The single
    // tick after the loop is then the one that ends the wait.
    for (int tick = 0; tick < kAnswerTicks - 1; ++tick) {
        Mtime t;
        f->service(&t);
    }
    drain();
    EXPECT_EQ(f->busy(), 1) << "a tick short of the limit: still waiting";
    Mtime last;
    f->service(&last);
    drain();
    EXPECT_EQ(f->busy(), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    // The form passes on each tick it gets, including the one that ends its wait. The count starts
    // at the create, which cleared the owner's messages: kAnswerTicks - 1 from the loop and one
    // more.
    EXPECT_EQ(owner->count(kind::Mtime), kAnswerTicks) << "the board's clocks keep running";
    EXPECT_EQ(cursor(), kCursorPointer);

    ASSERT_TRUE(create(f, p));
    // The service's own words are shown unchanged, with kind 1.
    answer(Merror(String("Duplicate proposal")));
    EXPECT_EQ(errors(), std::vector<std::string>{"Duplicate proposal|1"});
    EXPECT_EQ(f->busy(), 0);
}

// Each row names a choice by its index, not by its place in the list, so the time dialog with
// index 2 comes last. The dialogs are confirmed with as little chosen as they allow, and the
// create at the end shows what that amounts to.
TEST_F(ProposalForm, EachChoiceButtonOpensItsDialog) {
    games({"Chess"});
    auto* f = form();
    struct Case {
        int index;
        const char* name;
    } cases[] = {{0, "NewGame"}, {1, "NewProposer"}, {3, "NewSkill"}, {2, "NewTime"}};
    for (const Case& c : cases) {
        click(f, f->choice(c.index));
        serve();
        auto* d = static_cast<Dialog*>(f->dialog(c.index));
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->name(), c.name);
        EXPECT_EQ(f->create()->GetState(), 2) << "greyed under " << c.name;
        if (c.index == 0) {
            auto* game = static_cast<NewGame*>(d);
            ASSERT_TRUE(clickLine(game, game->list(), Rect(343, 188, 141, 67), 0));
            click(game, game->ok());
        } else if (c.index == 2) {
            click(d, static_cast<NewTime*>(d)->now());
            click(d, static_cast<NewTime*>(d)->ok());
        } else if (c.index == 1) {
            // Fid 2 carries the proposer dialog's list; it is answered empty, so there is nobody
            // in it to pick.
            fill(2, {});
            // With nothing chosen the field would show the empty club, and create would ask.
            click(d, static_cast<NewProposer*>(d)->anyone());
            click(d, static_cast<NewProposer*>(d)->ok());
        } else {
            click(d, static_cast<NewSkill*>(d)->ok());
        }
        serve();
        EXPECT_EQ(f->dialog(c.index), nullptr) << c.name;
    }
    EXPECT_STREQ(f->field(0)->GetText(), "Chess");
    proposal p;
    ASSERT_TRUE(create(f, p));
    EXPECT_STREQ(p.game, "Chess");
    EXPECT_STREQ(f->field(1)->GetText(), "ANYONE");
    // No number was chosen, so 2 is what the proposer dialog answers when left alone. A form whose
    // proposer was not chosen sends 0 instead.
    EXPECT_EQ(p.number, 2);
}

} // namespace
