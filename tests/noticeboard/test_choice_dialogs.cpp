// What every filter and proposal dialog shares, and the game and time dialogs.
#include "dialog_fixture.h"

#include "noticeboard/BaseFilter.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/NewProposal.h"
#include "noticeboard/ProposerDialogs.h"
#include "noticeboard/SkillDialogs.h"
#include "noticeboard/TimeDialogs.h"
#include "platform/clock.h"
#include "ui/ScrollBox.h"

#include <ctime>

#include <functional>

namespace {
using namespace dialogtest;

// Opens every filter and proposal dialog against an owner that records what reaches it, then
// compares the record with the text of the expected messages. A case puts the service date or the
// games in place, opens a dialog, clicks its buttons as a user would and drains the queue, because
// the owner sees an answer only after that. The record in owner->got is shared by all steps of a
// test, so it is cleared wherever earlier messages would spoil a comparison. The last part covers
// the date rules: the fields hold no year, so the year is worked out from the service date.
struct Kind {
    const char* name;
    std::function<Dialog*(Address)> make;
};
// Each maker returns a new object that dialog.reset takes over. The name must be spelt as the
// class traces itself, since the first test searches the log for it alone, after a ~ and before
// ::stop().
const Kind kDialogs[] = {
    {"FilterGame", [](Address a) { return new FilterGame(a); }},
    {"NewGame", [](Address a) { return new NewGame(a); }},
    {"FilterTime", [](Address a) { return new FilterTime(a); }},
    {"NewTime", [](Address a) { return new NewTime(a); }},
    {"FilterSkill", [](Address a) { return new FilterSkill(a); }},
    {"NewSkill", [](Address a) { return new NewSkill(a); }},
    {"FilterProposer", [](Address a) { return new FilterProposer(a); }},
    {"NewProposer", [](Address a) { return new NewProposer(a); }},
    {"BaseFilter", [](Address a) { return new BaseFilter(a, "ALL", "ANYONE", "NOW", "1-10", 0); }},
    {"NewProposal", [](Address a) { return new NewProposal(a); }},
};

class Dialogs : public DialogTest {};

TEST_F(Dialogs, GreyTheOwnerWhileUpAndPassOnWhatTheyDoNotHandle) {
    for (const Kind& k : kDialogs) {
        // Cleared before the build, so the check after serve() sees this dialog's messages alone:
        // one Mgrey, without the Mrestore left by the dialog before it.
        owner->got.clear();
        dialog.reset(k.make(owner->self()));
        serve();
        EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mgrey}) << k.name;
        // An answer from the service side, or the controller's clock, belongs further up.
        Aoffer offer(7, String("BOB"));
        // Handed straight to service(), as if it had arrived from elsewhere. The dialog has no use
        // for either message and must send it on, which the owner sees after the drain.
        dialog->service(&offer);
        Mtime tick;
        dialog->service(&tick);
        drain();
        EXPECT_EQ(owner->count(kind::Aoffer), 1) << k.name;
        EXPECT_EQ(owner->count(kind::Mtime), 1) << k.name;
        // The three bar messages carry the dialog's own address as text, so the owner can tell
        // which dialog asked. It is read now, while the dialog still exists.
        const std::string own =
            std::to_string(static_cast<Dialog*>(dialog.get())->self().value());
        for (Button* b : {static_cast<Dialog*>(dialog.get())->help(),
                          static_cast<Dialog*>(dialog.get())->news(),
                          static_cast<Dialog*>(dialog.get())->vorn()})
            click(dialog.get(), b);
        drain();
        for (uint16_t bar : {kind::Mhelp, kind::Mnews, kind::Mabout})
            EXPECT_EQ(owner->first(bar), "[" + own + "]") << k.name << " " << messageName(bar);
        key(dialog.get(), 'x');
        close();
        EXPECT_EQ(owner->kinds().back(), kind::Mrestore) << k.name;
        const std::string trace = log();
        // rfind takes the latest match, as the log may hold earlier lives of the same class. The
        // newline in front keeps the destructor's line from matching: "~NewGame" also ends in
        // "NewGame".
        const size_t built = trace.rfind("\n" + std::string(k.name) + "\n");
        const size_t gone = trace.rfind("~" + std::string(k.name) + "\n");
        const size_t stopped = trace.rfind(std::string(k.name) + "::stop()\n");
        ASSERT_NE(built, std::string::npos) << k.name;
        EXPECT_LT(built, gone) << k.name;
        EXPECT_LT(gone, stopped) << k.name;
        // A missing stop line gives npos, the largest size_t, which would pass the comparison
        // above it. A missing destructor line needs no such check, because npos is not less than
        // any position.
        EXPECT_NE(stopped, std::string::npos) << k.name;
    }
}

TEST_F(Dialogs, PutBackTheScreenUnderThem) {
    // A row across the middle of every dialog's picture.
    auto row = [] {
        std::vector<int> out;
        // Samples 59 points, from x 190 to x 596. The step of 7 keeps the row short while still
        // crossing the whole width of the picture.
        for (int x = 190; x < 600; x += 7) out.push_back(pixel(x, 200));
        return out;
    };
    for (const Kind& k : kDialogs) {
        // Taken anew for each dialog, so each is compared with the screen just as it was before
        // that dialog came up.
        const std::vector<int> before = row();
        dialog.reset(k.make(owner->self()));
        serve();
        EXPECT_NE(row(), before) << k.name << " draws its picture";
        close();
        EXPECT_EQ(row(), before) << k.name;
    }
}

class GameDialogs : public DialogTest {};
constexpr Rect kGameList{343, 188, 141, 67};

TEST_F(GameDialogs, AnswerTheChosenGameOrAllOrSayNoneWasChosen) {
    games({"Go", "Chess", "Draughts"});
    struct Case {
        bool filter;
        int line; // -1: none selected
        bool all; // the all-games toggle pressed down
        const char* answer;
        const char* why;
    } cases[] = {
        {true, -1, true, "Mfilter_game_ok[1,]", "all games, no line"},
        {true, 0, true, "Mfilter_game_ok[1,Chess]", "all games wins, the line comes with it"},
        {true, 2, false, "Mfilter_game_ok[0,Go]", "one game; the list is sorted"},
        {true, -1, false, "Mdisperror[You must select a game,#,1]", "nothing chosen"},
        {false, 1, false, "Mnew_game_ok[Draughts]", "a new proposal's game"},
        {false, -1, false, "Mdisperror[You must select a game,#,1]", "a new proposal needs one"},
    };
    for (const Case& c : cases) {
        // The casts give both branches one type, which ?: needs here. A new dialog for each case
        // keeps a selection or a pressed toggle from carrying over.
        GameDialog* d = c.filter ? static_cast<GameDialog*>(open<FilterGame>())
                                 : static_cast<GameDialog*>(open<NewGame>());
        owner->got.clear();
        if (c.line >= 0) {
            ASSERT_TRUE(clickLine(d, d->list(), kGameList, c.line)) << c.why;
        }
        // Checked before ok is clicked, so a click that missed its line fails here and not as a
        // puzzling wrong answer. GetState gives -1 while no line is selected, which is what the
        // cases use too.
        ASSERT_EQ(d->list()->GetState(), c.line) << c.why;
        if (c.all) click(d, d->allGames());
        click(d, d->ok());
        drain();
        EXPECT_EQ(answers(), std::vector<std::string>{withSelf(c.answer, d)}) << c.why;
    }
}

TEST_F(GameDialogs, FillTheListOnceInPlace) {
    games({"Go", "Chess"});
    // The new proposal's list is there before the dialog is first drawn.
    dialog.reset(new NewGame(owner->self()));
    // No serve() has run yet, so these two lines can only come from the constructor. The filter's
    // list is counted after open instead.
    auto* fresh = static_cast<NewGame*>(dialog.get());
    EXPECT_EQ(fresh->list()->GetCount(), 2);
    auto* filter = open<FilterGame>();
    EXPECT_EQ(filter->list()->GetCount(), 2);
    Mshow again;
    // The second Mshow goes directly to the dialog. If the lines were added again and not set, the
    // count would be 4.
    filter->service(&again);
    EXPECT_EQ(filter->list()->GetCount(), 2) << "a second showing sets the same lines";
    EXPECT_STREQ(filter->list()->GetField(0), "Chess");
    EXPECT_STREQ(filter->list()->GetField(1), "Go");
    EXPECT_NE(log().find("FilterGame::populate"), std::string::npos);
    EXPECT_NE(log().find("NewGame::populate"), std::string::npos);
}

TEST_F(GameDialogs, WithoutGamesOnlyAllGamesAnswers) {
    games({});
    auto* filter = open<FilterGame>();
    EXPECT_EQ(filter->list()->GetCount(), 0);
    click(filter, filter->ok());
    // The same filter is used after its refusal: ok without a choice reports an error and leaves
    // the dialog able to answer. The single drain at the end then gives two errors, one from each
    // dialog, and one answer.
    click(filter, filter->allGames());
    click(filter, filter->ok());
    auto* fresh = open<NewGame>();
    click(fresh, fresh->ok());
    drain();
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"You must select a game|1", "You must select a game|1"}));
    EXPECT_EQ(owner->first(kind::Mfilter_game_ok), "[1,]");
}

TEST_F(GameDialogs, ArrowsScrollWithinTheListAndKeepTheSelection) {
    std::vector<std::string> names;
    // Twelve games, GameA to GameL. With at least one row visible, 11 steps reach the last page at
    // most, so 20 clicks on down surely run past it.
    for (char c = 'A'; c <= 'L'; ++c) names.push_back(std::string("Game") + c);
    games(names);
    auto* d = open<NewGame>();
    ScrollBox* list = d->list();
    ASSERT_GT(list->Visible(), 0);
    ASSERT_TRUE(clickLine(d, list, kGameList, 1));
    click(d, d->up());
    EXPECT_EQ(list->Top(), 0) << "up on the first line stays";
    for (int i = 0; i < 20; ++i) click(d, d->down());
    EXPECT_EQ(list->Top(), 12 - list->Visible()) << "down stops at the last page";
    // The selection is an index into the list, not a row on the screen. It stays 1 however far the
    // list has scrolled, and ok sends GameB.
    EXPECT_EQ(list->GetState(), 1);
    click(d, d->ok());
    click(d, d->cancel());
    drain();
    EXPECT_EQ(answers(), (std::vector<std::string>{"Mnew_game_ok[GameB]", "Mnew_game_cancel[]"}));
}

// ---- time ------------------------------------------------------------------------------------

class TimeDialogs : public DialogTest {
  protected:
    // serviceDate takes the year counted from 1900 and the month from 0, as std::tm does. A test
    // that needs another date calls it again before opening its dialog.
    void SetUp() override {
        DialogTest::SetUp();
        serviceDate(98, 11, 20, 14, 5, 33); // 20 December 1998, 14:05:33
    }
};

TEST_F(TimeDialogs, DatesAreWrittenWithTwoDigitsAndReadBackWithThePivot) {
    // dayText takes the month from 1, while the dialogs' month fields count from 0. The year is
    // cut to two digits: 126 is 2026 and gives 26, 100 gives 00.
    EXPECT_EQ(dayText(5, 1, 99), "05/01/99");
    EXPECT_EQ(dayText(1, 1, 100), "01/01/00");
    EXPECT_EQ(dayText(24, 12, 126), "24/12/26");
    // The year belongs to the first date. The second takes the next year when its month and day
    // come before the first's: 24/12 to 02/01 in 98 ends in 99, while equal days stay in one year.
    // Two digits reach 2069 at most, since 70 reads back as 1970.
    struct Case {
        int d1, m1, d2, m2, year;
        const char* from;
        const char* to; // null: refused
        const char* why;
    } cases[] = {
        {24, 12, 2, 1, 98, "24/12/98", "02/01/99", "the last day goes into the next year"},
        {24, 12, 2, 1, 99, "24/12/99", "02/01/00", "across 31/12/99"},
        {5, 3, 5, 3, 126, "05/03/26", "05/03/26", "one day stays in one year"},
        {1, 1, 31, 12, 169, "01/01/69", "31/12/69", "the last year of the pivot"},
        {24, 12, 2, 1, 169, "", nullptr, "2070 would read back as 1970, before its start"},
        // No calendar test: a day the month lacks goes out as chosen and orders as chosen.
        {31, 2, 1, 3, 99, "31/02/99", "01/03/99", "31 Feb comes before 1 Mar"},
        {31, 4, 1, 5, 126, "31/04/26", "01/05/26", "31 Apr comes before 1 May"},
        {30, 2, 29, 2, 99, "30/02/99", "29/02/00", "back a day: into the next year"},
        {1, 3, 31, 2, 99, "01/03/99", "31/02/00", "31 Feb after 1 Mar is next year's"},
        {31, 2, 1, 3, 169, "31/02/69", "01/03/69", "inside the pivot's last year"},
    };
    for (const Case& c : cases) {
        DateRange range;
        // Null means the range was accepted and range is filled in; otherwise the result is the
        // text to show. For a refused case only that text is checked.
        const char* refused = filterRange(c.d1, c.m1, c.d2, c.m2, c.year, range);
        if (!c.to) {
            EXPECT_STREQ(refused, "The date range ends before it starts") << c.why;
            continue;
        }
        EXPECT_EQ(refused, nullptr) << c.why;
        EXPECT_EQ(range.from, c.from) << c.why;
        EXPECT_EQ(range.to, c.to) << c.why;
    }
}

TEST_F(TimeDialogs, FilterTimeStartsOnTheServiceDateAndAnswersTheRadioAndTheDates) {
    auto* d = open<FilterTime>();
    EXPECT_EQ(d->number(0)->GetValue(), 20);
    EXPECT_EQ(d->number(1)->GetValue(), 20);
    EXPECT_EQ(d->month(0)->GetValue(), 11);
    EXPECT_EQ(d->month(1)->GetValue(), 11);
    EXPECT_STREQ(d->month(0)->field->GetText(), "Dec");
    click(d, d->ok());
    drain();
    EXPECT_EQ(errors(),
              std::vector<std::string>{"You must select one of Now, Today or Date Range|1"});
    struct Case {
        // A pointer to a member function, since each case opens a new dialog and must fetch the
        // button from that one.
        Button* (TimeDialog::*radio)() const;
        // The values are now, today and range, then day and month of the start and of the end. The
        // dates go along even when the range is not chosen: 24,11,2,0 is 24 December to 2 January.
        const char* answer;
    } cases[] = {
        {&TimeDialog::today, "Mfilter_time_ok[0,1,0,24,11,2,0]"},
        {&TimeDialog::between, "Mfilter_time_ok[0,0,1,24,11,2,0]"},
        {&TimeDialog::now, "Mfilter_time_ok[1,0,0,24,11,2,0]"},
    };
    for (const Case& c : cases) {
        d = open<FilterTime>();
        owner->got.clear();
        setNumber(d->number(0), 24);
        setNumber(d->number(1), 2);
        setMonth(d->month(1), 0);
        click(d, (d->*c.radio)());
        click(d, d->ok());
        drain();
        EXPECT_EQ(answers(), std::vector<std::string>{c.answer});
    }
}

TEST_F(TimeDialogs, FilterTimeRefusesARangeThatWouldEndBeforeItStarts) {
    // 24 December 2069 to 2 January would end in 2070, written 70 and read back as 1970. The
    // refusal leaves the dialog up, so the same one can then answer with today.
    serviceDate(169, 11, 20); // December 2069
    auto* d = open<FilterTime>();
    setNumber(d->number(0), 24);
    setNumber(d->number(1), 2);
    setMonth(d->month(1), 0);
    click(d, d->between());
    click(d, d->ok());
    drain();
    EXPECT_EQ(answers(), std::vector<std::string>{
                             withSelf("Mdisperror[The date range ends before it starts,#,1]", d)});
    // Today needs no range, so it is taken.
    click(d, d->today());
    click(d, d->ok());
    drain();
    EXPECT_EQ(owner->count(kind::Mfilter_time_ok), 1);

    // A day the month lacks is neither moved on nor refused: 31 Feb to 1 Mar is sent as chosen.
    owner->got.clear();
    serviceDate(99, 1, 10); // February 1999
    d = open<FilterTime>();
    owner->got.clear();
    setNumber(d->number(0), 31);
    setMonth(d->month(0), 1);
    setNumber(d->number(1), 1);
    setMonth(d->month(1), 2);
    click(d, d->between());
    click(d, d->ok());
    drain();
    EXPECT_EQ(answers(), std::vector<std::string>{"Mfilter_time_ok[0,0,1,31,1,1,2]"});
}

TEST_F(TimeDialogs, BeforeTheFirstClockTickTheDateComesFromTheLogOn) {
    // All zeros stand for a clock that has not ticked yet, so the dialog has to derive the date
    // itself.
    serviceDate(0, 0, 0, 0, 0, 0);
    std::tm at{};
    at.tm_year = 126;
    at.tm_mon = 5;
    at.tm_mday = 15;
    at.tm_hour = 12;
    // Lets mktime work out whether summer time applies. Noon leaves room on both sides, so an
    // hour's shift could not change the day.
    at.tm_isdst = -1;
    const std::time_t local = std::mktime(&at);
    pc_clock_manual(local);
    // The log-on is set to the present moment, so no time has passed since. The date is then the
    // service's own clock: 15 June plus 86400 seconds is 16 June, and a date from the local clock
    // would show 15.
    param->loginClock = int32_t(local);
    param->serviceClock = int32_t(local + 86400); // the service's clock a day ahead
    auto* d = open<FilterTime>();
    pc_clock_system();
    EXPECT_EQ(d->number(0)->GetValue(), 16);
    EXPECT_EQ(d->month(0)->GetValue(), 5);
    // Opening the dialog also writes the derived date back to the shared param.
    EXPECT_EQ(param->serviceYear, 126);
}

TEST_F(TimeDialogs, SpinFieldsWrapAtTheirEnds) {
    auto* d = open<FilterTime>();
    IntRangeField* day = d->number(0);
    MonthConstField* month = d->month(0);
    setNumber(day, 31);
    click(d, day->right);
    // The spin field shows its number without a leading zero, unlike the two-digit dates in the
    // answers.
    EXPECT_STREQ(day->field->GetText(), "1");
    click(d, day->left);
    EXPECT_STREQ(day->field->GetText(), "31");
    click(d, month->right); // December to January
    EXPECT_STREQ(month->field->GetText(), "Jan");
    click(d, month->left);
    EXPECT_STREQ(month->field->GetText(), "Dec");
}

TEST_F(TimeDialogs, NewTimeAnswersADateAndTimeStillToCome) {
    // Only day and month decide the year: 5 January chosen on 20 December 1998 gives 99, but the
    // same day stays in 98 even when 09:30 is already behind 14:05. Months count from 0 here and
    // from 1 in the answer.
    struct Case {
        int year, month, day, hour, minute; // the service date
        int chosenDay, chosenMonth, chosenHour, chosenMinute;
        const char* answer; // null: refused as past
        const char* why;
    } cases[] = {
        {98, 11, 20, 14, 5, 5, 0, 9, 30, "05/01/99 09:30:00", "January is next year"},
        {98, 11, 20, 14, 5, 20, 11, 9, 30, "20/12/98 09:30:00",
         "today stays this year, hour passed"},
        {99, 11, 31, 23, 59, 1, 0, 0, 0, "01/01/00 00:00:00", "across 31/12/99"},
        {126, 5, 15, 8, 0, 16, 5, 18, 45, "16/06/26 18:45:00", "tomorrow"},
        {169, 11, 20, 8, 0, 5, 0, 10, 0, nullptr, "January 2070 would read back as 1970"},
    };
    for (const Case& c : cases) {
        serviceDate(c.year, c.month, c.day, c.hour, c.minute, 0);
        auto* d = open<NewTime>();
        owner->got.clear();
        setNumber(d->number(0), c.chosenDay);
        setMonth(d->month(0), c.chosenMonth);
        setNumber(d->number(1), c.chosenHour);
        setNumber(d->number(2), c.chosenMinute);
        click(d, d->ok());
        drain();
        const std::string want = c.answer
                                     ? std::string("Mnew_time_ok[") + c.answer + ",0]"
                                     : withSelf("Mdisperror[That date has already passed,#,1]", d);
        EXPECT_EQ(answers(), std::vector<std::string>{want}) << c.why;
    }
}

TEST_F(TimeDialogs, NewTimeKeepsTheServiceSecondAndNowBlanksTheFields) {
    auto* d = open<NewTime>();
    EXPECT_EQ(d->number(0)->GetValue(), 20);
    EXPECT_EQ(d->month(0)->GetValue(), 11);
    EXPECT_EQ(d->number(1)->GetValue(), 14);
    EXPECT_EQ(d->number(2)->GetValue(), 5);
    EXPECT_EQ(d->today(), nullptr);
    click(d, d->ok());
    drain();
    EXPECT_EQ(answers(), std::vector<std::string>{"Mnew_time_ok[20/12/98 14:05:33,0]"});
    owner->got.clear();
    click(d, d->now());
    click(d, kEmpty);
    for (const char* text : {d->number(0)->field->GetText(), d->month(0)->field->GetText(),
                             d->number(1)->field->GetText(), d->number(2)->field->GetText()})
        EXPECT_STREQ(text, "");
    click(d, d->now());
    EXPECT_EQ(d->now()->GetState(), 1) << "alone in its group: once down it stays";
    click(d, d->ok());
    drain();
    // Has to stop the test on failure: for an empty text, size() - 3 below would wrap around and
    // substr would throw.
    ASSERT_EQ(owner->count(kind::Mnew_time_ok), 1);
    // With the fields blank the day goes out as 00, and the closing 1 tells the owner that now was
    // chosen. The rest of the text is left unchecked.
    EXPECT_EQ(owner->first(kind::Mnew_time_ok).substr(0, 4), "[00/");
    EXPECT_EQ(owner->first(kind::Mnew_time_ok).substr(owner->first(kind::Mnew_time_ok).size() - 3),
              ",1]");
    click(d, d->cancel());
    drain();
    EXPECT_EQ(owner->count(kind::Mnew_time_cancel), 1);
}

} // namespace
