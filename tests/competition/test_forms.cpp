// The club, ladder, league and knockout forms: their checks, their three modes, the records
// they send, and how they come through refusals, silence and odd records from the service.
#include "form_fixture.h"

#include "competition/NewClub.h"
#include "competition/NewKnockout.h"
#include "competition/NewLadder.h"
#include "competition/NewLeague.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Dialog.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/TextBox.h"
#include "ui/dates.h"
#include "ui/keyboard.h"

#include <algorithm>
#include <functional>

namespace {
using namespace formtest;

// Setting indexes, in the order each form builds them.
enum { kPeriod, kChallenge, kLadderMax, kDrop };
// The names are plain indexes for spin, dateSpin and settingField, and each enum starts again at
// 0. So kPeriod, kNumGame and kKnockoutMax are all 0, and an index means something only to the
// form it was written for. kStart, index 2, is a date among numbers and is reached through
// dateSpin.
enum { kNumGame, kLeagueLength, kStart, kDivisions, kSizeDiv, kPlaces, kWin, kDraw, kLose };
// The draw date comes last, at index 2, the same place as the league's kStart. The tests that run
// over both forms still choose between the two names, so that a change of order in one form does
// not upset the other.
enum { kKnockoutMax, kKnockoutLength, kDrawDate };

// Nine bytes hold a date written as 01/12/99 and its terminator. The result becomes a string of
// its own before the buffer goes out of scope, so callers may keep it.
std::string today() {
    char text[9];
    return format_date(date_today(), text);
}

// The record starts as zeros and at most the field's size less one is copied, so the last byte
// stays a terminator and a longer name is cut. A test that needs a creator, a password or a
// prospectus sets it afterwards.
club clubOf(const char* name) {
    club r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

// The two numbers the ladder's check compares are left to the caller, with drop at 1. Called with
// 2 and 20 the record passes that check, so an update can be saved without touching a setting. The
// prospectus has a line break so that it takes more than one line of the box.
ladder ladderOf(const char* name, int16_t challenge, int16_t maxentry) {
    ladder r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    std::strncpy(r.creator, "ALF", sizeof r.creator - 1);
    std::strncpy(r.game, "Chess", sizeof r.game - 1);
    std::strncpy(r.prospectus, "Climb\nit", sizeof r.prospectus - 1);
    r.managed = 'N';
    r.period = 7;
    r.challenge = challenge;
    r.maxentry = maxentry;
    r.drop = 1;
    return r;
}

// The fixed numbers pass the league's own check: two places up and two down make 4, less than a
// division of 12, and the points run 3, 1, 0. The start date is the caller's and may be no date at
// all. A test that changes places, sizediv or the points has to keep to those rules if its save is
// to go out.
league leagueOf(const char* start) {
    league r{};
    std::strncpy(r.name, "Winter", sizeof r.name - 1);
    std::strncpy(r.creator, "ALF", sizeof r.creator - 1);
    std::strncpy(r.game, "Draughts", sizeof r.game - 1);
    std::strncpy(r.start, start, sizeof r.start - 1);
    r.numdiv = 2;
    r.sizediv = 12;
    r.places = 2;
    r.win = 3;
    r.draw = 1;
    r.lose = 0;
    r.length = 10;
    r.numgame = 2;
    return r;
}

// The date is copied as text without being looked at, and cut if it is longer than the record's
// field. That lets the tests hand over dates in the past, nonsense, or a date with more text
// behind it.
knockout knockoutOf(const char* drawdate) {
    knockout r{};
    std::strncpy(r.name, "Spring Cup", sizeof r.name - 1);
    std::strncpy(r.creator, "ALF", sizeof r.creator - 1);
    std::strncpy(r.game, "Chess", sizeof r.game - 1);
    std::strncpy(r.drawdate, drawdate, sizeof r.drawdate - 1);
    r.maxentry = 16;
    r.length = 10;
    return r;
}

// ---- checks ----------------------------------------------------------------------------------

TEST_F(FormTest, ClubChecksTheNameAndAPasswordTheJoinDialogCouldAccept) {
    // The second row breaks both rules and expects the name's error alone, so the name is checked
    // first and one refusal is shown at a time. "Open 12" passes because a blank is allowed, while
    // the hyphen in "ab-c" is not. "abcdefghi" has nine letters, one more than the limit.
    struct Case {
        const char* name;
        const char* password;
        const char* error; // null: created
    } cases[] = {
        {"", "", "You must enter a club name"},
        {"", "ab-c", "You must enter a club name"},
        {"Chess", "", nullptr},
        {"Chess", "Open 12", nullptr},
        {"Chess", "ab-c", "Passwords must be alphanumeric"},
        {"Chess", "abcdefghi", "Passwords must have 8 or fewer characters"},
    };
    for (const Case& c : cases) {
        // Opening again in each round throws the last form away, so nothing typed and no request
        // left out in one row reaches the next.
        open<NewClub>(0);
        // The length check can be reached only if the ninth letter gets into the field. With room
        // for eight, "abcdefghi" would be cut to a good password and the last row would prove
        // nothing.
        ASSERT_GE(form->field(kPasswordText)->Capacity(), 9) << "room to type a long password";
        // Opening a form leaves messages with the owner and may leave packets on the link. Both
        // lists are emptied here so that the exact comparisons below see what this save did and
        // nothing else.
        owner->got.clear();
        sent().clear();
        setText(kNameText, c.name);
        setText(kPasswordText, c.password);
        save();
        if (c.error) {
            // An error is recorded as its text, a bar and a flag. In these tests the flag is 1 for
            // a refusal and 0 for a notice of success such as "Club created|0". Comparing the
            // whole list also shows that no second error followed the first.
            EXPECT_EQ(errors(), std::vector<std::string>{std::string(c.error) + "|1"})
                << c.name << "/" << c.password;
            EXPECT_EQ(count(Pcreate), 0) << c.password;
            EXPECT_EQ(form->pending(), 0);
        } else {
            // The record needs no starting value, since lastSent clears it before unpacking. If
            // nothing of the kind was sent the ASSERT ends the test before the record is read. The
            // extra brackets round the call keep the macro from splitting it at the comma between
            // the template's arguments.
            club r;
            ASSERT_TRUE((lastSent<club, club_unpack>(Pcreate, r))) << c.password;
            EXPECT_STREQ(r.password, c.password);
        }
    }
}

// The first save goes through and its answer has to be handed over before the second, because
// clicks are held back while an update is out. The count is not cleared between them, so 1 at the
// end means that the refused password sent nothing.
TEST_F(FormTest, AClubUpdateChecksAChangedPasswordButNotTheName) {
    open<NewClub>(1, "Chess");
    club r = clubOf("Chess");
    std::strncpy(r.creator, "ALF", sizeof r.creator - 1);
    found("club", r);
    setText(kPasswordText, "no way");
    save();
    EXPECT_EQ(count(Pupdate), 1) << "a blank is a letter of the password rules";
    answer(Aupdate(String("club"), 0));
    setText(kPasswordText, "no-way");
    save();
    EXPECT_EQ(lastError(), "Passwords must be alphanumeric|1");
    EXPECT_EQ(count(Pupdate), 1);
}

// A distance equal to the maximum is already too far, as the rows with 25 against 25 and 10
// against 10 show. In the drop row the challenge of 2 passes first, so the drop is what gets
// refused. In the last row both are 12 against 10 and only the challenge is named.
TEST_F(FormTest, LadderChecksInTheirOrder) {
    struct Case {
        const char* why;
        const char* name;
        const char* game;
        int challenge, maxentry, drop;
        const char* error;
    } cases[] = {
        {"nothing typed", "", "", 2, 25, 2, "You must enter a ladder name"},
        {"no game", "Rungs", "", 2, 25, 2, "You must enter a game name"},
        {"as it starts, no club", "Rungs", "Chess", 2, 25, 2, nullptr},
        {"challenge = maxentry", "Rungs", "Chess", 25, 25, 2,
         "Challenge distance must be less than maximum no. of entries"},
        {"drop = maxentry", "Rungs", "Chess", 2, 10, 10,
         "Relegation distance must be less than maximum no. of entries"},
        {"both too far: the first only", "Rungs", "Chess", 12, 10, 12,
         "Challenge distance must be less than maximum no. of entries"},
    };
    for (const Case& c : cases) {
        open<NewLadder>(0);
        owner->got.clear();
        sent().clear();
        setText(kNameText, c.name);
        setText(kGameText, c.game);
        // The value is set directly and not through the arrows. By the ranges listed further down,
        // the challenge's arrows go to 3 and the entries begin at 10, so stepping alone would not
        // bring about these refusals.
        setNumber(kChallenge, c.challenge);
        setNumber(kLadderMax, c.maxentry);
        setNumber(kDrop, c.drop);
        save();
        if (c.error) {
            EXPECT_EQ(errors(), std::vector<std::string>{std::string(c.error) + "|1"}) << c.why;
            EXPECT_EQ(count(Pcreate), 0) << c.why;
        } else {
            ladder r;
            ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pcreate, r))) << c.why;
            // The period is not set by any row, so 10 is the value the form starts with. The empty
            // club and the 'N' for managed are likewise the form's own.
            EXPECT_EQ(r.period, 10);
            EXPECT_EQ(r.challenge, 2);
            EXPECT_EQ(r.maxentry, 25);
            EXPECT_EQ(r.drop, 2);
            EXPECT_STREQ(r.club, "");
            EXPECT_EQ(r.managed, 'N');
        }
    }
}

// Places count twice, once for promotion and once for relegation: 5 and 5 make 10, which is not
// less than a division of 10. Points need win above draw, so 3 and 3 fail, and draw not below
// loss, so 0 against 1 fails while 1 against 1 passes.
TEST_F(FormTest, LeagueChecksPlacesAndPoints) {
    struct Case {
        const char* why;
        const char* name;
        const char* game;
        int places, sizediv, win, draw, lose;
        const char* error;
    } cases[] = {
        {"nothing typed", "", "", 1, 25, 3, 1, 0, "You must enter a league name"},
        {"no game", "Winter", "", 1, 25, 3, 1, 0, "You must enter a game name"},
        {"as it starts", "Winter", "Draughts", 1, 25, 3, 1, 0, nullptr},
        {"twice the places fill a division", "Winter", "Draughts", 5, 10, 3, 1, 0,
         "Promotion places + relegation places must be less than size of each division"},
        {"win = draw", "Winter", "Draughts", 1, 25, 3, 3, 0,
         "Win must be greater than draw and draw must be greater than or equal to loss"},
        {"loss above draw", "Winter", "Draughts", 1, 25, 3, 0, 1,
         "Win must be greater than draw and draw must be greater than or equal to loss"},
        {"draw = loss", "Winter", "Draughts", 1, 25, 3, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        open<NewLeague>(0);
        owner->got.clear();
        sent().clear();
        setText(kNameText, c.name);
        setText(kGameText, c.game);
        setNumber(kPlaces, c.places);
        setNumber(kSizeDiv, c.sizediv);
        setNumber(kWin, c.win);
        setNumber(kDraw, c.draw);
        setNumber(kLose, c.lose);
        save();
        if (c.error) {
            EXPECT_EQ(errors(), std::vector<std::string>{std::string(c.error) + "|1"}) << c.why;
            EXPECT_EQ(count(Pcreate), 0) << c.why;
        } else {
            league r;
            ASSERT_TRUE((lastSent<league, league_unpack>(Pcreate, r))) << c.why;
            // No row sets the games, the length, the number of divisions or the start date. The
            // values expected here are therefore those a new league form starts with, sent without
            // the player touching them.
            EXPECT_EQ(r.numgame, 1);
            EXPECT_EQ(r.length, 84);
            EXPECT_EQ(r.numdiv, 1);
            EXPECT_EQ(r.sizediv, c.sizediv);
            EXPECT_EQ(r.places, c.places);
            EXPECT_EQ(r.lose, c.lose);
            EXPECT_EQ(std::string(r.start), today());
        }
    }
}

// The first row lacks both texts and expects the name's error, the second only the game and
// expects the game's. The row that passes touches no setting, so the 16 entries, the length of 10
// and today's draw are the form's starting values.
TEST_F(FormTest, KnockoutChecksNameThenGameAndSendsItsStartingValues) {
    struct Case {
        const char* name;
        const char* game;
        const char* error;
    } cases[] = {{"", "", "You must enter a knockout name"},
                 {"Cup", "", "You must enter a game name"},
                 {"Cup", "Chess", nullptr}};
    for (const Case& c : cases) {
        open<NewKnockout>(0);
        owner->got.clear();
        sent().clear();
        setText(kNameText, c.name);
        setText(kGameText, c.game);
        save();
        if (c.error) {
            EXPECT_EQ(errors(), std::vector<std::string>{std::string(c.error) + "|1"});
        } else {
            knockout r;
            ASSERT_TRUE((lastSent<knockout, knockout_unpack>(Pcreate, r)));
            EXPECT_EQ(r.maxentry, 16);
            EXPECT_EQ(r.length, 10);
            EXPECT_EQ(std::string(r.drawdate), today());
            EXPECT_STREQ(r.creator, "ALF");
        }
    }
}

// A number goes round: from 32, the top of its range, the right arrow gives 8, and from 8 the left
// arrow gives 32. A date does not. On a new form the left arrow leaves today standing, while the
// right arrow moves on.
TEST_F(FormTest, SpinFieldsWrapAtTheirEnds) {
    open<NewKnockout>(0);
    IntRangeField* entries = form->spin(kKnockoutMax);
    setNumber(kKnockoutMax, 32);
    click(form.get(), entries->right);
    EXPECT_STREQ(entries->field->GetText(), "8");
    click(form.get(), entries->left);
    EXPECT_STREQ(entries->field->GetText(), "32");
    DateRangeField* draw = form->dateSpin(kDrawDate);
    click(form.get(), draw->left);
    EXPECT_EQ(std::string(draw->field->GetText()), today()) << "no earlier than today";
    click(form.get(), draw->right);
    EXPECT_NE(std::string(draw->field->GetText()), today());
}

// ---- the three modes -------------------------------------------------------------------------

TEST_F(FormTest, NewFormsStartEmptyWithTheSignedOnCreator) {
    // The four forms are different types, so each is opened by its own small function. The checks
    // then go through the base class they share, which form points to.
    std::function<void()> opens[] = {[&] { open<NewClub>(0); }, [&] { open<NewLadder>(0); },
                                     [&] { open<NewLeague>(0); }, [&] { open<NewKnockout>(0); }};
    for (auto& o : opens) {
        o();
        EXPECT_STREQ(form->field(kCreatorText)->GetText(), "ALF");
        // A form without a focus entry gives a null here, which fails the comparison in the
        // ordinary way instead of stopping the whole test program.
        EXPECT_EQ(form->focusEntry ? form->focusEntry->widget() : nullptr, form->field(kNameText));
        EXPECT_TRUE(listed(*form, form->save()));
        EXPECT_TRUE(listed(*form, form->cancel()));
        EXPECT_FALSE(listed(*form, form->proceed()));
        EXPECT_FALSE(listed(*form, form->common().quit));
        // With mode 0 there is no record to fetch, so no find goes out and the pointer stays an
        // arrow. The modes that fetch one show the waiting pointer until the answer comes.
        EXPECT_EQ(count(Pfind), 0);
        EXPECT_EQ(cursor(), kCursorPointer);
    }
}

// The whole round of an update: opening with mode 1 sends a find, the answer fills the fields, the
// player edits, the save sends the record back and the answer ends the wait. The steps depend on
// one another, since a save before the record has arrived is refused.
TEST_F(FormTest, AnUpdateFetchesTheRecordAndSendsItBackAsEdited) {
    open<NewLadder>(1, "Rungs");
    ladder key;
    ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pfind, key)));
    // The find carries a record with the name filled in and the creator left blank, so the
    // competition is looked up by its name and not by who is asking.
    EXPECT_STREQ(key.name, "Rungs");
    EXPECT_STREQ(key.creator, "");
    EXPECT_EQ(cursor(), kCursorWait);
    // The name and game cannot be changed in an update, so typing starts at the club, the first
    // field of this form that still takes it.
    EXPECT_EQ(form->focusEntry->widget(), form->field(kClubText));

    ladder r = ladderOf("Rungs", 2, 20);
    std::strncpy(r.creator, "SOMEONE", sizeof r.creator - 1);
    found("ladder", r);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_STREQ(form->field(kNameText)->GetText(), "Rungs");
    EXPECT_STREQ(form->field(kCreatorText)->GetText(), "SOMEONE");
    EXPECT_STREQ(form->spin(kLadderMax)->field->GetText(), "20");
    // The spin holds its number apart from the text drawn in its field. Both are checked, because
    // the text can differ from the number when the number is too wide to draw.
    EXPECT_EQ(form->spin(kLadderMax)->GetValue(), 20);

    // The name and game are shown only; typing goes to the club.
    type(form.get(), "Chess Club");
    // A line of text on every line of the box.
    const char* const words[] = {"Climb", "it", "now", "and", "win", "the", "ladder"};
    std::string edited;
    // The words are dealt out one to a line for as many lines as the box has, starting again after
    // the seventh. With no line left empty, the text sent back can be compared with the edited
    // text exactly.
    for (int i = 0; i < form->prospectus()->GetCount(); ++i)
        edited += std::string(i ? "\n" : "") + words[i % 7];
    setText(kProspectusText, edited.c_str());
    save();
    ladder u;
    ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pupdate, u)));
    EXPECT_STREQ(u.name, "Rungs");
    EXPECT_STREQ(u.game, "Chess");
    EXPECT_STREQ(u.club, "Chess Club");
    EXPECT_EQ(u.prospectus, edited);
    EXPECT_STREQ(u.creator, "ALF") << "the signed-on player, not the field";
    EXPECT_EQ(u.maxentry, 20);
    // pending says which request is out: 2 for an update here, 1 for a create in the tests below,
    // and 0 for neither.
    EXPECT_EQ(form->pending(), 2);

    answer(Aupdate(String("ladder"), 0));
    EXPECT_EQ(lastError(), "Ladder updated|0");
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    // A second answer finds no update out. It is logged as unexpected and puts up no second
    // notice, so the count of errors stays at 1.
    answer(Aupdate(String("ladder"), 0));
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_NE(log().find("NewLadder::service: aupdate unexpected case"), std::string::npos);
}

// The divisions are shown with arrows, but in an update the arrows do nothing and the 2 stays.
// Places step from 4 to 3, and twice 3 is 6, less than 12, so the league's check lets the save
// through. The start in 1999 is no obstacle, since an update does not have its date refused.
TEST_F(FormTest, ALeagueUpdateKeepsItsDivisionsAsTheyCame) {
    open<NewLeague>(1, "Winter");
    league r = leagueOf("01/12/99");
    r.places = 4;
    r.sizediv = 12;
    found("league", r);
    // The divisions cannot be stepped; the places can.
    IntRangeField* divisions = form->spin(kDivisions);
    click(form.get(), divisions->right);
    EXPECT_STREQ(divisions->field->GetText(), "2");
    click(form.get(), form->spin(kPlaces)->left);
    save();
    league u;
    ASSERT_TRUE((lastSent<league, league_unpack>(Pupdate, u)));
    EXPECT_EQ(u.places, 3);
    EXPECT_EQ(u.sizediv, 12);
    EXPECT_EQ(u.numdiv, 2);
    EXPECT_STREQ(u.start, "01/12/99") << "a running league keeps its start";
}

// Mode 2 offers proceed in place of save and cancel and gives no field the focus, so the letters
// typed here land nowhere. Proceed only asks the owner to end the form. Nothing is sent to the
// registry.
TEST_F(FormTest, AViewShowsTheRecordAndOnlyContinues) {
    open<NewClub>(2, "Chess");
    EXPECT_TRUE(listed(*form, form->proceed()));
    EXPECT_FALSE(listed(*form, form->save()));
    EXPECT_FALSE(listed(*form, form->cancel()));
    EXPECT_EQ(form->focusEntry, nullptr);
    club r = clubOf("Chess");
    std::strncpy(r.creator, "BETTY", sizeof r.creator - 1);
    std::strncpy(r.prospectus, "Friendly\n\ngames", sizeof r.prospectus - 1);
    std::strncpy(r.password, "KNIGHT", sizeof r.password - 1);
    found("club", r);
    EXPECT_STREQ(form->field(kCreatorText)->GetText(), "BETTY");
    EXPECT_STREQ(form->prospectus()->GetField(0), "Friendly");
    EXPECT_STREQ(form->prospectus()->GetField(1), "games") << "empty lines are dropped";
    type(form.get(), "xyz");
    EXPECT_STREQ(form->field(kNameText)->GetText(), "Chess");
    EXPECT_STREQ(form->field(kPasswordText)->GetText(), "KNIGHT");
    click(form.get(), form->proceed());
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 1);
    EXPECT_EQ(count(Pupdate) + count(Pcreate), 0);
}

// A view builds its settings without arrows, so spin and dateSpin give null and must not be
// followed. settingField finds the field in either kind of form and is what a test shared by both
// modes should use. The record's date is longer than a date, and just the first eight characters
// are shown.
TEST_F(FormTest, ViewedSettingsArePlainFields) {
    open<NewKnockout>(2, "Spring Cup");
    EXPECT_EQ(form->spin(kKnockoutMax), nullptr);
    EXPECT_EQ(form->dateSpin(kDrawDate), nullptr);
    knockout r = knockoutOf("01/03/99 and more");
    r.maxentry = 24;
    found("knockout", r);
    EXPECT_STREQ(form->settingField(kKnockoutMax)->GetText(), "24");
    EXPECT_STREQ(form->settingField(kDrawDate)->GetText(), "01/03/99");
}

// ---- while a request is out ------------------------------------------------------------------

TEST_F(FormTest, ClicksWaitForTheAnswer) {
    // While the create is out a click on cancel is dropped, not kept for later: after the answer
    // nothing has ended the form, and cancel has to be clicked again. The second answer in between
    // is logged and shows no second notice.
    open<NewClub>(0);
    setText(kNameText, "Chess");
    save();
    EXPECT_EQ(form->pending(), 1);
    EXPECT_EQ(cursor(), kCursorWait);
    click(form.get(), form->cancel());
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 0);
    EXPECT_EQ(form->cancel()->GetState(), 0) << "not even pressed";
    answer(Acreate(String("club"), 0));
    EXPECT_EQ(errors(), std::vector<std::string>{"Club created|0"});
    EXPECT_EQ(cursor(), kCursorPointer);
    answer(Acreate(String("club"), 0));
    EXPECT_NE(log().find("NewClub::service: acreate unexpected case"), std::string::npos);
    EXPECT_EQ(errors().size(), 1u);
    click(form.get(), form->cancel());
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 1);
}

// A refusal clears the wait but leaves the fields alone, so the player can change the name and
// save again without typing the rest. A later refusal, with nothing out, is still shown to him.
TEST_F(FormTest, ARefusalFreesTheFormAndKeepsWhatWasTyped) {
    open<NewLeague>(0);
    setText(kNameText, "Winter");
    setText(kGameText, "Draughts");
    save();
    answer(Merror(String("League already exists")));
    EXPECT_EQ(errors(), std::vector<std::string>{"League already exists|1"});
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_STREQ(form->field(kNameText)->GetText(), "Winter");
    answer(Merror(String("late")));
    EXPECT_EQ(lastError(), "late|1") << "passed on with nothing pending too";
}

// The form is the newest opener of "A": a refusal it takes with nothing of its own out still
// puts the pointer back.
TEST_F(FormTest, ARefusalPutsThePointerBackEvenWithNothingOut) {
    // The pointer is set to waiting by hand, since a new club has sent nothing that would do so.
    // The refusal has to reset it without relying on pending, which is 0 before and after.
    open<NewClub>(0);
    (void)displaySet->display->SetCursor(kCursorWait); // a screen behind is waiting
    answer(Merror(String("late")));
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_EQ(form->pending(), 0);
}

// A form takes only the answer to its own request. A find's answer for another competition,
// such as that of a form closed before its answer came, or one with no find out, is dropped:
// shown, a save would write that record under this player's name. Answers of another record
// type are another screen's.
TEST_F(FormTest, AFormTakesOnlyTheAnswersToItsOwnRequests) {
    // Two ladders with different names and creators: "Odd Ladder" is the one asked for, "Chess
    // Ladder" the one whose answer comes too late for the form that wanted it. An answer is
    // accepted by its record type first and then by its name.
    ladder chess = ladderOf("Chess Ladder", 2, 16);
    std::strncpy(chess.creator, "BETTY", sizeof chess.creator - 1);
    ladder odd = ladderOf("Odd Ladder", 1, 12);
    std::strncpy(odd.creator, "ALF", sizeof odd.creator - 1);

    open<NewLadder>(1, "Odd Ladder");
    found("ladder", chess);
    EXPECT_STREQ(form->field(kNameText)->GetText(), "") << "not shown";
    EXPECT_EQ(cursor(), kCursorWait) << "still waiting for its own";
    EXPECT_NE(log().find("NewLadder::service: late answer dropped"), std::string::npos);
    EXPECT_EQ(owner->count(kind::Afind), 0) << "nor passed on";
    // A find that is still out does not hold back clicks as a create or an update does. The save
    // is taken and refused with a message, and no update leaves.
    save();
    EXPECT_EQ(lastError(), "Please wait until the details have arrived|1");
    EXPECT_EQ(count(Pupdate), 0);
    // The club has the very name the form is waiting for, so its type alone sends it on to the
    // owner. A ladder with the wrong name was dropped instead, because no other screen should take
    // it for its own.
    found("club", clubOf("Odd Ladder"));
    EXPECT_EQ(owner->count(kind::Afind), 1) << "another type climbs on";
    found("ladder", odd);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_STREQ(form->field(kNameText)->GetText(), "Odd Ladder");
    // Details shown: a second answer, even of the same name, changes nothing.
    setText(kClubText, "Go Club");
    // With the details shown no find is out, so another ladder is turned away. The name stays, and
    // the club typed just before is still there when the save goes out.
    found("ladder", chess);
    EXPECT_STREQ(form->field(kNameText)->GetText(), "Odd Ladder");
    save();
    ladder u;
    ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pupdate, u)));
    EXPECT_STREQ(u.name, "Odd Ladder");
    EXPECT_STREQ(u.club, "Go Club");
    // An update's answer of another type leaves the update out.
    answer(Aupdate(String("club"), 0));
    EXPECT_EQ(form->pending(), 2);
    // The answer for a club is handed on to the owner and pending stays at 2. Ending the wait on
    // it would tell the player that his ladder was updated before the service had said so.
    EXPECT_EQ(owner->count(kind::Aupdate), 1);
    answer(Aupdate(String("ladder"), 0));
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(lastError(), "Ladder updated|0");

    // A name cut to its field in the find is matched cut.
    const std::string longName(60, 'N');
    // The name of 60 letters does not fit the record's field, so the find asks for the first 40,
    // and the answer carries those 40. Comparing the answer with the full name would drop it and
    // leave the view waiting.
    open<NewClub>(2, longName.c_str());
    found("club", clubOf(longName.substr(0, 40).c_str()));
    EXPECT_EQ(std::string(form->field(kNameText)->GetText()), longName.substr(0, 40));

    // A new competition asked for nothing: a find's answer neither fills it nor ends its
    // create's wait.
    open<NewClub>(0);
    setText(kNameText, "Chess");
    save();
    // The form has a create out but no find, so a club's details are not for it. If they were
    // taken, "Chess" would be overwritten, or the wait would end and let cancel through before the
    // create was answered.
    found("club", clubOf("Go"));
    EXPECT_STREQ(form->field(kNameText)->GetText(), "Chess");
    EXPECT_EQ(cursor(), kCursorWait);
    EXPECT_EQ(form->pending(), 1) << "the create is still out";
    click(form.get(), form->cancel());
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 0) << "so clicks still wait";
    answer(Acreate(String("club"), 0));
    EXPECT_EQ(lastError(), "Club created|0");
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
}

// None of these is an answer to a form: one is the next block of a browser, the other a find of a
// player. The form must hand both up, or the screens behind it would wait for answers it had
// swallowed.
TEST_F(FormTest, OtherAnswersClimbToTheOwner) {
    open<NewClub>(0);
    answer(Anext(12, 0));
    answer(Afind(String("player"), 0));
    EXPECT_EQ(owner->count(kind::Anext), 1);
    EXPECT_EQ(owner->count(kind::Afind), 1);
}

// The request for help carries the form's own address, which the owner's record shows in square
// brackets. The click on quit comes second and adds nothing to what the owner got, because that
// button is grey while a form is open.
TEST_F(FormTest, ABarButtonAsksTheOwnerWithTheFormsAddress) {
    open<NewLadder>(0);
    click(form.get(), form->common().help);
    click(form.get(), form->common().quit);
    serve();
    EXPECT_EQ(owner->count(kind::Mhelp), 1);
    EXPECT_EQ(owner->first(kind::Mhelp), "[" + std::to_string(form->self().value()) + "]");
    EXPECT_EQ(owner->got.size(), 2u) << "Mgrey and Mhelp: quit is grey";
}

// ---- mends -----------------------------------------------------------------------------------

TEST_F(FormTest, AnUpdateSavesOnlyOnceTheRecordHasArrived) {
    // Each form has a pair of functions, one to open it for an update and one to hand it its
    // record. The save is tried between the two and again after the second. The names match
    // between the pair, since a record with another name would be dropped as a late answer.
    struct Case {
        const char* name;
        std::function<void()> open, found;
    };
    Case cases[] = {
        {"club", [&] { open<NewClub>(1, "Chess"); },
         [&] {
             club r = clubOf("Chess");
             found("club", r);
         }},
        {"ladder", [&] { open<NewLadder>(1, "Rungs"); },
         [&] { found("ladder", ladderOf("Rungs", 2, 20)); }},
        {"league", [&] { open<NewLeague>(1, "Winter"); },
         [&] { found("league", leagueOf("01/12/99")); }},
        {"knockout", [&] { open<NewKnockout>(1, "Spring Cup"); },
         [&] { found("knockout", knockoutOf("01/03/99")); }},
    };
    for (const Case& c : cases) {
        c.open();
        owner->got.clear();
        save();
        EXPECT_EQ(errors(),
                  std::vector<std::string>{"Please wait until the details have arrived|1"})
            << c.name;
        EXPECT_EQ(count(Pupdate), 0) << c.name;
        EXPECT_EQ(form->pending(), 0) << c.name;
        c.found();
        save();
        EXPECT_EQ(count(Pupdate), 1) << c.name;
        // The next round counts updates from nothing. Left on the link, this round's update would
        // be counted when the next form is expected to have sent none.
        sent().clear();
    }
}

// A call refused by the client itself brings no answer later. The form has to show the failure and
// clear its wait at once, or the pointer and the buttons would stay held until the time limit.
TEST_F(FormTest, ACallRefusedAtOnceIsShownAndLeavesNothingPending) {
    open<NewKnockout>(0);
    setText(kNameText, "Cup");
    setText(kGameText, "Chess");
    gameMode = 1; // the client API refuses registry calls while a game runs
    save();
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    open<NewKnockout>(2, "Cup");
    EXPECT_EQ(lastError(), "operation failed|1") << "the find too";
    EXPECT_EQ(cursor(), kCursorPointer);
    // gameMode outlives the form and the test, so it is put back here. Left at 1, it would have
    // the registry calls of later tests refused.
    gameMode = 0;
}

TEST_F(FormTest, AnUnansweredCallIsGivenUpAfterThirtySeconds) {
    open<NewClub>(0);
    setText(kNameText, "Chess");
    save();
    // One tick short of the limit the create is still out and nothing is shown. The next tick
    // gives it up, which pins the limit to the exact tick.
    ticks(kAnswerTicks - 1);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(form->pending(), 1);
    ticks(1);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    // The ticks before the limit and the one that reached it add up to kAnswerTicks, and the owner
    // saw them all. The form counts the clock without keeping it from the screens behind.
    EXPECT_EQ(owner->count(kind::Mtime), kAnswerTicks) << "the clock still reaches the owner";
    click(form.get(), form->cancel());
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 1);

    open<NewLeague>(1, "Winter");
    owner->got.clear();
    ticks(kAnswerTicks);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"}) << "the find too";
    EXPECT_EQ(cursor(), kCursorPointer);
}

// Every number setting with its range, in the order each form builds its settings; -1 for a
// date.
struct Range {
    // The setting is the form's own index, which need not be the row's place in its table. The
    // limits are those between which the arrows step.
    int setting;
    int32_t minimum, maximum;
};
const Range kLadderRanges[] = {
    {kPeriod, 1, 10}, {kChallenge, 1, 3}, {kLadderMax, 10, 25}, {kDrop, 1, 3}};
// The start date, index 2, is left out, so the third row is kDivisions with index 3. Loops over
// this table must ask the form for the row's setting and not for the loop's counter.
const Range kLeagueRanges[] = {{kNumGame, 1, 4},   {kLeagueLength, 1, 84}, {kDivisions, 1, 4},
                               {kSizeDiv, 10, 25}, {kPlaces, 1, 4},        {kWin, 2, 5},
                               {kDraw, 1, 3},      {kLose, 0, 1}};
const Range kKnockoutRanges[] = {{kKnockoutMax, 8, 32}, {kKnockoutLength, 7, 14}};

// A number from the service outside its setting's range is shown as it came, or as marks where
// the field as it was laid out (with its arrows where they were) cannot hold it, and an update
// left alone sends it back as it came; the arrows step from it into the range.
TEST_F(FormTest, AFetchedNumberOutsideItsRangeIsShownAndSavedAsItCame) {
    struct Case {
        const char* form;
        std::function<void(uint8_t mode)> open;
        std::function<void(int16_t n)> found;
        const Range* ranges;
        int count;
        // What an update left alone sends; none where the numbers, all alike, fail the form's
        // own check (challenge and drop below maxentry, draw below win).
        std::function<void(int16_t n, const std::string& what)> saved;
    } cases[] = {
        {"ladder", [&](uint8_t mode) { open<NewLadder>(mode, "Rungs"); },
         [&](int16_t n) {
             ladder r = ladderOf("Rungs", n, n);
             r.period = r.drop = n;
             found("ladder", r);
         },
         kLadderRanges, 4, nullptr},
        {"league", [&](uint8_t mode) { open<NewLeague>(mode, "Winter"); },
         [&](int16_t n) {
             league r = leagueOf("01/12/99");
             // All eight numbers get the same value, which no league can save: win is not above
             // draw when both are n. For -12 the places would pass, -24 being less than -12, but
             // the points still refuse it.
             r.numgame = r.length = r.numdiv = r.sizediv = r.places = r.win = r.draw = r.lose = n;
             found("league", r);
         },
         kLeagueRanges, 8, nullptr},
        {"knockout", [&](uint8_t mode) { open<NewKnockout>(mode, "Spring Cup"); },
         [&](int16_t n) {
             knockout r = knockoutOf("01/03/99");
             r.maxentry = r.length = n;
             found("knockout", r);
         },
         kKnockoutRanges, 2,
         [&](int16_t n, const std::string& what) {
             knockout u;
             // An ASSERT that fails here leaves this function and not the test, so the remaining
             // numbers are still tried. The text handed in names the form, the mode and the number
             // that failed.
             ASSERT_TRUE((lastSent<knockout, knockout_unpack>(Pupdate, u))) << what;
             EXPECT_EQ(u.maxentry, n) << what;
             EXPECT_EQ(u.length, n) << what;
         }},
    };
    Font& font = *displaySet->normal_font;
    // Each of the three forms is opened to change and to view with four numbers, 24 rounds in all.
    // 32767 and -32768 are the ends of a 16-bit number and the widest to draw. 300 and -12 fit
    // some fields and not others.
    for (const Case& c : cases)
        for (uint8_t mode : {1, 2})
            for (int16_t n : {int16_t(32767), int16_t(300), int16_t(-12), int16_t(-32768)}) {
                const std::string what =
                    std::string(c.form) + " mode " + std::to_string(mode) + " " + std::to_string(n);
                c.open(mode);
                // The places of the fields and arrows are noted before the record arrives and
                // compared afterwards, so a wide number can neither stretch its field nor push an
                // arrow aside. A view has no arrows to note, and its spin is null.
                std::vector<Rect> fields, arrows;
                for (int i = 0; i < c.count; ++i) {
                    fields.push_back(form->settingField(c.ranges[i].setting)->GetRect());
                    if (mode == 1)
                        arrows.push_back(form->spin(c.ranges[i].setting)->right->GetRect());
                }
                c.found(n);
                for (int i = 0; i < c.count; ++i) {
                    const Range& r = c.ranges[i];
                    const Field* f = form->settingField(r.setting);
                    // The whole number, or the field filled with marks when it does not fit.
                    const std::string text = f->GetText(), whole = std::to_string(n);
                    const int width = f->GetRect().width;
                    // What to expect is worked out from the font and the field's width, so the
                    // test holds for whichever font is loaded. Exact texts for chosen numbers are
                    // in the next test.
                    if (font.Width(whole.c_str()) <= width) {
                        EXPECT_EQ(text, whole) << what << " #" << i;
                    } else {
                        EXPECT_EQ(text, std::string(text.size(), '#')) << what << " #" << i;
                        EXPECT_FALSE(text.empty()) << what << " #" << i;
                        // One more mark must be too wide. Together with the check that the text
                        // fits, this means the field holds as many marks as it can, neither fewer
                        // nor more.
                        EXPECT_GT(font.Width((text + '#').c_str()), width)
                            << what << " #" << i << ": the marks fill the field";
                    }
                    EXPECT_LE(font.Width(f->GetText()), f->GetRect().width) << what << " #" << i;
                    EXPECT_EQ(f->GetRect(), fields[size_t(i)]) << what << " #" << i;
                    if (mode == 1) {
                        // Even when marks are drawn the spin keeps the number itself. An update
                        // that read the field's text back would lose it.
                        EXPECT_EQ(form->spin(r.setting)->GetValue(), n) << what << " #" << i;
                        EXPECT_EQ(form->spin(r.setting)->right->GetRect(), arrows[size_t(i)])
                            << what << " #" << i;
                    }
                }
                if (mode == 1) {
                    owner->got.clear();
                    save();
                    if (c.saved)
                        c.saved(n, what);
                    else
                        EXPECT_EQ(count(Pupdate), 0) << what;
                    sent().clear();
                }
            }

    // A number the player steps goes into its range; the others go back as they came.
    open<NewLadder>(1, "Rungs");
    // As fetched, 30 against 29 would be refused by the ladder's check. Stepping the challenge
    // round to 1 makes it pass, while 29, above the entries' top of 25, is left alone and goes
    // back unchanged.
    found("ladder", ladderOf("Rungs", 30, 29));
    EXPECT_STREQ(form->spin(kChallenge)->field->GetText(), "30");
    click(form.get(), form->spin(kChallenge)->right);
    EXPECT_STREQ(form->spin(kChallenge)->field->GetText(), "1") << "above: round to the minimum";
    save();
    ladder u;
    ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pupdate, u)));
    EXPECT_EQ(u.challenge, 1);
    EXPECT_EQ(u.maxentry, 29);
    open<NewLeague>(1, "Winter");
    league r = leagueOf("01/12/99");
    // The odd numbers are chosen to get past the league's check: twice -12 is -24, less than 6,
    // and a win of 100 is above a draw of 1. Being out of range does not by itself stop an update.
    r.sizediv = 6; // below its range, and fixed in an update
    r.places = -12;
    r.win = 100;
    found("league", r);
    EXPECT_STREQ(form->settingField(kSizeDiv)->GetText(), "6");
    save();
    league u2;
    ASSERT_TRUE((lastSent<league, league_unpack>(Pupdate, u2)));
    EXPECT_EQ(u2.sizediv, 6);
    EXPECT_EQ(u2.places, -12);
    EXPECT_EQ(u2.win, 100);
    // The update has to be answered before the arrows are clicked, because clicks are dropped
    // while it is out.
    answer(Aupdate(String("league"), 0));
    click(form.get(), form->spin(kPlaces)->right);
    EXPECT_STREQ(form->settingField(kPlaces)->GetText(), "1") << "below: up to the minimum";
    click(form.get(), form->spin(kWin)->left);
    EXPECT_STREQ(form->settingField(kWin)->GetText(), "5") << "above: down to the maximum";
}

// A fetched number too wide for its field fills the field with '#': a part of its digits would
// read as another number ("30" for 300). The saved value is the number as it came, and an
// arrow steps it into the range, where it shows again.
TEST_F(FormTest, ANumberTooWideForItsFieldShowsThatItDoesNotFit) {
    // In each row one of the two member pointers is set, and which one decides the form that is
    // opened. The setting alone could not tell: kKnockoutLength and kLeagueLength are both 1.
    const struct {
        int setting;
        int16_t knockout::*inKnockout; // the record's field, in one of the two forms
        int16_t league::*inLeague;
        int16_t value;
        const char* shown;
        const char* stepped; // after a click on the right arrow
        const char* why;
    } rows[] = {
        {kKnockoutMax, &knockout::maxentry, nullptr, 32, "32", "8", "the range's top, 36 pixels"},
        {kKnockoutMax, &knockout::maxentry, nullptr, 32767, "32767", "8", "the widest number"},
        {kKnockoutLength, &knockout::length, nullptr, -32768, "-32768", "7", "the lowest"},
        {kLeagueLength, nullptr, &league::length, 84, "84", "1", "the range's top, 26 pixels"},
        {kLeagueLength, nullptr, &league::length, 300, "300", "1", "three digits fit"},
        {kLeagueLength, nullptr, &league::length, -12, "-12", "1", "a sign and two digits fit"},
        {kLeagueLength, nullptr, &league::length, 32767, "###", "1", "five do not: not \"3276\""},
        {kWin, nullptr, &league::win, 5, "5", "2", "the range's top, 14 pixels"},
        {kWin, nullptr, &league::win, 10, "10", "2", "two digits fit"},
        {kWin, nullptr, &league::win, 300, "#", "2", "three do not: not \"30\""},
        {kWin, nullptr, &league::win, 32767, "#", "2", "nor five: not \"32\""},
        {kPlaces, nullptr, &league::places, -5, "-5", "1", "a sign and a digit fit"},
        {kPlaces, nullptr, &league::places, -12, "#", "1", "a sign and two do not: not \"-1\""},
    };
    Font& font = *displaySet->normal_font;
    for (const auto& r : rows) {
        const std::string why = std::to_string(r.value) + ": " + r.why;
        if (r.inLeague) {
            open<NewLeague>(1, "Winter");
            league fetched = leagueOf("01/12/99");
            // The dot binds before the member pointer operator, so this reads the pointer from the
            // row and then uses it on the fetched record. The other numbers stay as leagueOf set
            // them and keep the check satisfied.
            fetched.*r.inLeague = r.value;
            found("league", fetched);
        } else {
            open<NewKnockout>(1, "Spring Cup");
            knockout fetched = knockoutOf("01/03/99");
            fetched.*r.inKnockout = r.value;
            found("knockout", fetched);
        }
        Field* f = form->settingField(r.setting);
        EXPECT_STREQ(f->GetText(), r.shown) << why;
        EXPECT_LE(font.Width(f->GetText()), f->GetRect().width) << why << ": drawn whole";
        // Left alone, the update carries the number as it came.
        save();
        int16_t saved = 0;
        if (r.inLeague) {
            league u;
            ASSERT_TRUE((lastSent<league, league_unpack>(Pupdate, u))) << why;
            saved = u.*r.inLeague;
        } else {
            knockout u;
            ASSERT_TRUE((lastSent<knockout, knockout_unpack>(Pupdate, u))) << why;
            saved = u.*r.inKnockout;
        }
        EXPECT_EQ(saved, r.value) << why;
        answer(Aupdate(String(r.inLeague ? "league" : "knockout"), 0));
        sent().clear();
        // The right arrow ends at the range's minimum in every row. From the top or above it goes
        // round, as from 84 to 1, and from below it comes up, as from -12 to 1. The number held is
        // stepped, not the marks shown for it.
        click(form.get(), form->spin(r.setting)->right);
        EXPECT_STREQ(f->GetText(), r.stepped) << why << ": stepped into the range";
    }
}

// A new competition starts today or later; two-digit years pivot at 70.
TEST_F(FormTest, DatesPivotTwoDigitYearsAndANewDateInThePastIsRefused) {
    // Years from 70 up belong to the 1900s and those below to the 2000s, so 69 is 2069 and still
    // to come while 70 is 1970 and long gone. The two dates in December stand on either side of
    // that line.
    struct Case {
        const char* date;
        bool refused;
    } cases[] = {
        {"01/12/69", false}, // 2069
        {"01/12/70", true},  // 1970
        {"31/12/99", true},  // 1999
        {"01/01/00", true},  // 2000: still the past
    };
    for (const Case& c : cases) {
        for (bool isLeague : {true, false}) {
            if (isLeague)
                open<NewLeague>(0);
            else
                open<NewKnockout>(0);
            setText(kNameText, "Cup");
            setText(kGameText, "Chess");
            // Both names are turned into int because they come from two different enums, and the
            // choice between them needs one type. The spin takes the date as text and gives back
            // the text to show, which is then put in the field by hand.
            DateRangeField* spin = form->dateSpin(isLeague ? int(kStart) : int(kDrawDate));
            (void)spin->field->SetText(spin->SetValue(c.date));
            owner->got.clear();
            sent().clear();
            save();
            const std::string what = std::string(c.date) + (isLeague ? " league" : " knockout");
            if (c.refused) {
                EXPECT_EQ(errors(),
                          std::vector<std::string>{isLeague
                                                       ? "The league cannot start in the past|1"
                                                       : "The draw cannot be in the past|1"})
                    << what;
                EXPECT_EQ(count(Pcreate), 0) << what;
            } else {
                // The first error is read only if the check fails, because the text after a check
                // is not worked out when it passes. On success the list is empty and has no first
                // element to read.
                EXPECT_TRUE(errors().empty()) << what << ": " << errors()[0];
                EXPECT_EQ(count(Pcreate), 1) << what;
            }
        }
    }
}

// A competition being changed keeps the date it has, past or not, and one the service holds
// that is no date at all is shown as today, the arrows going on from there; left alone it goes
// back as it came. No date stops an update.
TEST_F(FormTest, AnUpdateNeverRefusesItsDate) {
    // Nine bytes again for the date and its terminator, and 86400 seconds make a day. Tomorrow is
    // what a step to the right gives for a date that could not be read, since the spin then starts
    // from today.
    char tomorrowText[9];
    const std::string tomorrow = format_date(date_today() + 86400, tomorrowText);
    // What is saved and what is shown are listed apart because they may differ. "garbage!" shows
    // as today, yet goes back as "garbage!" if left alone. Stepping replaces the text the service
    // gave: "99/99/99" is then saved as the tomorrow that is shown.
    struct Case {
        const char* fetched;
        bool step; // one day on with the right arrow
        std::string saved;
        std::string shown;
    } cases[] = {
        {"01/12/99", false, "01/12/99", "01/12/99"}, // a running competition, left alone
        {"01/12/99", true, "02/12/99", "02/12/99"},  // moved, though still in the past
        {"01/12/69", false, "01/12/69", "01/12/69"},
        {"garbage!", false, "garbage!", today()},
        {"99/99/99", false, "99/99/99", today()},
        {"31/02/26", false, "31/02/26", today()}, // no such day
        {"1/2/99", false, "1/2/99", "1/2/99"},    // a day, written shorter than the form writes
        {"", false, "", today()},
        {"99/99/99", true, tomorrow, tomorrow},
    };
    for (const Case& c : cases) {
        for (bool isLeague : {true, false}) {
            const std::string what = std::string("'") + c.fetched + "'" +
                                     (c.step ? " stepped" : "") +
                                     (isLeague ? " league" : " knockout");
            if (isLeague) {
                open<NewLeague>(1, "Winter");
                found("league", leagueOf(c.fetched));
            } else {
                open<NewKnockout>(1, "Spring Cup");
                found("knockout", knockoutOf(c.fetched));
            }
            DateRangeField* spin = form->dateSpin(isLeague ? int(kStart) : int(kDrawDate));
            // The step comes before the lists are emptied and the save is made, so the lists hold
            // the save's results alone.
            if (c.step) click(form.get(), spin->right);
            owner->got.clear();
            sent().clear();
            save();
            EXPECT_TRUE(errors().empty()) << what << ": " << errors()[0];
            std::string saved;
            if (isLeague) {
                league u;
                ASSERT_TRUE((lastSent<league, league_unpack>(Pupdate, u))) << what;
                saved = u.start;
            } else {
                knockout u;
                ASSERT_TRUE((lastSent<knockout, knockout_unpack>(Pupdate, u))) << what;
                saved = u.drawdate;
            }
            EXPECT_EQ(saved, c.saved) << what;
            EXPECT_EQ(std::string(spin->field->GetText()), c.shown) << what;
        }
    }
    // Viewed, the date is shown as the service holds it.
    open<NewLeague>(2, "Winter");
    found("league", leagueOf("garbage!"));
    EXPECT_STREQ(form->settingField(kStart)->GetText(), "garbage!");
}

// A length the service holds below its range passes an update left alone: the player entered
// none of it.
TEST_F(FormTest, AFetchedLengthBelowItsRangeIsSavedAsItCame) {
    // The arrows' range for a knockout's length starts at 7, so both numbers lie below it. Zero is
    // tried on its own because it could be mistaken for a number not given, and must come back as
    // 0.
    for (int16_t length : {int16_t(0), int16_t(4)}) {
        open<NewKnockout>(1, "Spring Cup");
        knockout r = knockoutOf("01/03/99");
        r.length = length;
        found("knockout", r);
        EXPECT_EQ(std::string(form->spin(kKnockoutLength)->field->GetText()),
                  std::to_string(length));
        save();
        knockout u;
        ASSERT_TRUE((lastSent<knockout, knockout_unpack>(Pupdate, u))) << lastError();
        EXPECT_EQ(u.length, length);
        EXPECT_STREQ(u.drawdate, "01/03/99");
    }
}

TEST_F(FormTest, TextsFromTheServiceAreCutToTheirFields) {
    const std::string name(60, 'W');
    open<NewClub>(2, name.c_str());
    club r;
    // Filling the whole record leaves no terminator in any of its texts, so code that looked for
    // the end of one would run on into the next. The fill also writes over the number, which is
    // then set to a plain value.
    std::memset(&r, 'W', sizeof r); // not one text ends inside its field
    r.id = 3;
    found("club", r);
    struct Shown {
        FormText role;
        size_t width; // the record's field, terminator place included
    } shown[] = {{kNameText, 41}, {kCreatorText, 21}, {kPasswordText, 9}};
    for (const Shown& f : shown) {
        const Field* field = form->field(f.role);
        const std::string text = field->GetText();
        // With no terminator the full width counts as letters, and the field's own capacity may
        // cut it further. A password therefore shows at most nine letters, and none of the bytes
        // that follow it in the record.
        EXPECT_EQ(text, std::string(std::min(f.width, size_t(field->Capacity())), 'W'))
            << field->name();
    }
    EXPECT_LE(form->text(kProspectusText).size(), 100u);
}

// A text the player leaves as it was shown goes back as the service gave it: a prospectus
// line wider than its box is shown over the box's lines, and neither that nor the box's empty
// lines change what an update writes. A text he edits is written as the box holds it.
TEST_F(FormTest, AnUpdateWritesBackTheTextsThePlayerLeftAlone) {
    const std::string longLine =
        "Friendly games every Tuesday evening in the back room of the Crown, all welcome, "
        "bring a board!";
    // The length is checked so that the line is known to fit the record. If it were cut on the way
    // in, the comparison with the whole line below would fail for the wrong reason.
    ASSERT_EQ(longLine.size(), 95u);
    struct Case {
        const char* why;
        std::string prospectus;
    } cases[] = {
        {"one line wider than the box", longLine},
        {"100 characters without a blank", std::string(100, 'x')},
        {"an empty line between two", "Friendly\n\ngames"},
        {"fewer lines than the box", "Climb"},
    };
    for (const Case& c : cases) {
        for (bool isClub : {true, false}) {
            const std::string what = std::string(c.why) + (isClub ? " club" : " ladder");
            if (isClub) {
                open<NewClub>(1, "Chess");
                club r = clubOf("Chess");
                std::strncpy(r.prospectus, c.prospectus.c_str(), sizeof r.prospectus - 1);
                std::strncpy(r.password, "ROOK", sizeof r.password - 1);
                found("club", r);
            } else {
                open<NewLadder>(1, "Rungs");
                ladder r = ladderOf("Rungs", 2, 20);
                std::strncpy(r.prospectus, c.prospectus.c_str(), sizeof r.prospectus - 1);
                found("ladder", r);
            }
            // The find sent on opening is cleared away along with earlier updates, so the record
            // read next can only come from this save. No field is touched in between, which is the
            // point of the test.
            sent().clear();
            save();
            std::string saved;
            if (isClub) {
                club u;
                ASSERT_TRUE((lastSent<club, club_unpack>(Pupdate, u))) << what;
                saved = u.prospectus;
                EXPECT_STREQ(u.password, "ROOK") << what;
            } else {
                ladder u;
                ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pupdate, u))) << what;
                saved = u.prospectus;
            }
            EXPECT_EQ(saved, c.prospectus) << what;
        }
    }

    // The long line shows whole over the lines, none wider than the box.
    open<NewClub>(1, "Chess");
    club r = clubOf("Chess");
    std::strncpy(r.prospectus, longLine.c_str(), sizeof r.prospectus - 1);
    found("club", r);
    std::string shown;
    for (int i = 0; i < form->prospectus()->GetCount(); ++i) {
        // The lines are joined without anything between them and must give the text back. So the
        // wrapping may not drop a character where it breaks a line, not even a blank.
        shown += form->prospectus()->GetField(i);
        EXPECT_LE(displaySet->normal_font->Width(form->prospectus()->GetField(i)),
                  form->prospectus()->Line(i)->GetRect().width)
            << i;
    }
    EXPECT_EQ(shown, longLine);
    EXPECT_GT(form->prospectus()->GetField(1)[0], 0) << "the line goes on below";

    // Edited, it is written as the box now holds it.
    setText(kProspectusText, "Closed for the summer");
    sent().clear();
    save();
    club u;
    ASSERT_TRUE((lastSent<club, club_unpack>(Pupdate, u)));
    // Only the 21 characters typed are compared. What the box may add for its remaining empty
    // lines is left open.
    EXPECT_EQ(std::string(u.prospectus).substr(0, 21), "Closed for the summer");
}

// A prospectus from the service wider than all the lines of its box, in each of the four forms:
// a letter taken back from what the box shows brings up the next, and the update writes all
// the rest, what the box never showed as it came.
TEST_F(FormTest, AnEditedProspectusKeepsWhatItsBoxDidNotShow) {
    const std::string wide(100, 'W');
    // The 100 letters are copied without a terminator. The text still ends, because the functions
    // that make the records start from zeros and the byte behind the letters keeps its zero.
    const auto put = [&](char* prospectus) { std::memcpy(prospectus, wide.data(), wide.size()); };
    // show opens a form and hands it the wide text, and saved unpacks the last update for that
    // form's record. If no update was sent saved gives an empty string, which fails the
    // comparison.
    const struct {
        const char* what;
        std::function<void()> show;
        std::function<std::string()> saved;
    } rows[] = {
        {"club",
         [&] {
             open<NewClub>(1, "Chess");
             club r = clubOf("Chess");
             put(r.prospectus);
             found("club", r);
         },
         [&] {
             club u;
             return lastSent<club, club_unpack>(Pupdate, u) ? std::string(u.prospectus) : "";
         }},
        {"ladder",
         [&] {
             open<NewLadder>(1, "Rungs");
             ladder r = ladderOf("Rungs", 2, 20);
             put(r.prospectus);
             found("ladder", r);
         },
         [&] {
             ladder u;
             return lastSent<ladder, ladder_unpack>(Pupdate, u) ? std::string(u.prospectus) : "";
         }},
        {"league",
         [&] {
             open<NewLeague>(1, "Winter");
             league r = leagueOf("01/12/99");
             put(r.prospectus);
             found("league", r);
         },
         [&] {
             league u;
             return lastSent<league, league_unpack>(Pupdate, u) ? std::string(u.prospectus) : "";
         }},
        {"knockout",
         [&] {
             open<NewKnockout>(1, "Spring Cup");
             knockout r = knockoutOf("01/03/99");
             put(r.prospectus);
             found("knockout", r);
         },
         [&] {
             knockout u;
             return lastSent<knockout, knockout_unpack>(Pupdate, u) ? std::string(u.prospectus)
                                                                    : "";
         }},
    };
    for (const auto& r : rows) {
        r.show();
        TextBox* box = form->prospectus();
        std::string shown;
        for (int i = 0; i < box->GetCount(); ++i) shown += box->GetField(i);
        // The test needs a text with something left over below the last line. If the box could
        // show all 100 letters there would be nothing to come up, so that is made sure of first.
        ASSERT_LT(shown.size(), wide.size()) << r.what << ": more than the box shows";
        const std::string last = box->GetField(box->GetCount() - 1);
        int used = 0;
        ASSERT_EQ(box->Focus(0), 1) << r.what;
        for (int key : {int(kKeyEnd), int(kKeyBackspace)}) (void)box->NewChar(key, &used, 0);
        // With one letter gone the last line would be a letter shorter if the box held only what
        // it shows. It reads the same because a letter from the part not shown has moved into it.
        EXPECT_EQ(box->GetField(box->GetCount() - 1), last) << r.what << ": the next came up";
        sent().clear();
        save();
        // One letter taken from 100 leaves 99. As all the letters are alike it does not matter
        // which one went. Fewer than 99 would mean that the part not shown was lost.
        EXPECT_EQ(r.saved(), wide.substr(1)) << r.what;
        // The row's name is also the record type the form expects in the answer. Another spelling
        // would send the answer on to the owner and leave the update out.
        answer(Aupdate(String(r.what), 0));
    }
}

// Records as other clients of the service write them, in each of the four forms: a carriage
// return before each break, a tab, a letter past ASCII, in the names and the prospectus, and a
// club password the join dialog could not take. Saved untouched, every text goes back byte for
// byte; a letter typed into the prospectus changes only that.
TEST_F(FormTest, BytesNoKeyTypesInAFoundRecordGoBackAsTheyCame) {
    const std::string prospectus = "Line one\r\n\tline two \xE9\r\n";
    // This name hides the record type of the same name for the rest of the test, which is why the
    // club's row writes ::club where it means the record.
    const char* const club = "Club\tOne";
    const char* const game = "G\xE9o";
    // name|club|game|prospectus as the last update sent them, and the club's password.
    const auto texts = [](const char* name, const char* clubName, const char* gameName,
                          const char* text) {
        // Everything is joined into one string with bars, so one comparison covers all the texts
        // and a failure prints them side by side.
        return std::string(name) + "|" + clubName + "|" + gameName + "|" + text;
    };
    const auto put = [&](char* into, size_t width, const std::string& text) {
        std::strncpy(into, text.c_str(), width - 1);
    };
    const struct {
        const char* what;
        const char* name;
        std::function<void()> show;
        std::function<std::string()> saved;
    } rows[] = {
        {"club", "Caf\xE9 Chess",
         [&] {
             open<NewClub>(1, "Caf\xE9 Chess");
             ::club r = clubOf("Caf\xE9 Chess");
             put(r.prospectus, sizeof r.prospectus, prospectus);
             // The hyphen would be refused if the player had typed it. Left alone, the password is
             // not checked again, so a club can still be changed when its password was set by
             // another program.
             put(r.password, sizeof r.password, "ro-ok");
             found("club", r);
         },
         [&] {
             ::club u;
             // The string is written out as std::string so that both returns have the same type,
             // which a lambda without a stated return type needs.
             if (!lastSent<::club, club_unpack>(Pupdate, u)) return std::string("(none)");
             // A club has no club or game of its own, so the two constants are put in their
             // places. The same is done for the password in the other three rows, and one expected
             // text then serves all four forms.
             return texts(u.name, club, game, u.prospectus) + "|" + u.password;
         }},
        {"ladder", "Caf\xE9 Rungs",
         [&] {
             open<NewLadder>(1, "Caf\xE9 Rungs");
             ladder r = ladderOf("Caf\xE9 Rungs", 2, 20);
             put(r.club, sizeof r.club, club);
             put(r.game, sizeof r.game, game);
             put(r.prospectus, sizeof r.prospectus, prospectus);
             found("ladder", r);
         },
         [&] {
             ladder u;
             if (!lastSent<ladder, ladder_unpack>(Pupdate, u)) return std::string("(none)");
             return texts(u.name, u.club, u.game, u.prospectus) + "|ro-ok";
         }},
        {"league", "Winter",
         [&] {
             open<NewLeague>(1, "Winter");
             league r = leagueOf("01/12/99");
             put(r.club, sizeof r.club, club);
             put(r.game, sizeof r.game, game);
             put(r.prospectus, sizeof r.prospectus, prospectus);
             found("league", r);
         },
         [&] {
             league u;
             if (!lastSent<league, league_unpack>(Pupdate, u)) return std::string("(none)");
             return texts(u.name, u.club, u.game, u.prospectus) + "|ro-ok";
         }},
        {"knockout", "Spring Cup",
         [&] {
             open<NewKnockout>(1, "Spring Cup");
             knockout r = knockoutOf("01/03/99");
             put(r.club, sizeof r.club, club);
             put(r.game, sizeof r.game, game);
             put(r.prospectus, sizeof r.prospectus, prospectus);
             found("knockout", r);
         },
         [&] {
             knockout u;
             if (!lastSent<knockout, knockout_unpack>(Pupdate, u)) return std::string("(none)");
             return texts(u.name, u.club, u.game, u.prospectus) + "|ro-ok";
         }},
    };
    for (const auto& r : rows) {
        r.show();
        sent().clear();
        save();
        EXPECT_EQ(count(Pupdate), 1) << r.what << ": " << lastError();
        EXPECT_EQ(r.saved(), texts(r.name, club, game, prospectus.c_str()) + "|ro-ok") << r.what;
        answer(Aupdate(String(r.what), 0));
        // A letter typed before the first line's: the rest, the bytes no key types included,
        // as the box holds it.
        TextBox* box = form->prospectus();
        int used = 0;
        ASSERT_EQ(box->Focus(0), 1) << r.what;
        // Home puts the cursor at the start of the line and the X goes in there. From then on the
        // prospectus counts as edited and is taken from the box, while the name, club, game and
        // password are still untouched.
        for (int key : {int(kKeyHome), int('X')}) (void)box->NewChar(key, &used, 0);
        sent().clear();
        save();
        EXPECT_EQ(count(Pupdate), 1) << r.what << ": " << lastError();
        // The expected text is an X, then the prospectus without its last character. Once edited,
        // the text loses the closing line break but keeps the carriage return before it, as well
        // as the tab and the letter past ASCII.
        EXPECT_EQ(r.saved(), texts(r.name, club, game,
                                   ("X" + prospectus.substr(0, prospectus.size() - 1)).c_str()) +
                                 "|ro-ok")
            << r.what;
        answer(Aupdate(String(r.what), 0));
    }
}

// The service reads a competition's name as a filter when it lists its table or its members,
// splitting at ',' and reading '*' as any: a new competition may not be named so.
TEST_F(FormTest, ANewCompetitionsNameMayNotHoldTheFiltersCharacters) {
    // The four names cover a character alone and one in the middle of a name. The refusal is the
    // same for all the forms, so one loop serves them.
    std::function<void()> opens[] = {[&] { open<NewClub>(0); }, [&] { open<NewLadder>(0); },
                                     [&] { open<NewLeague>(0); }, [&] { open<NewKnockout>(0); }};
    for (auto& o : opens)
        for (const char* name : {"*", "X*Y", "Div,2", ","}) {
            o();
            const std::string what = name;
            owner->got.clear();
            sent().clear();
            setText(kNameText, name);
            // A club has no game field and gives a null here. The other forms get a game so that
            // the name is the one thing left to refuse.
            if (form->field(kGameText)) setText(kGameText, "Chess");
            save();
            EXPECT_EQ(errors(), std::vector<std::string>{std::string(kFilterNameText) + "|1"})
                << what;
            EXPECT_EQ(count(Pcreate), 0) << what;
            EXPECT_EQ(form->pending(), 0) << what;
        }
}

// A find refused, answered with a refusal or never answered leaves no details to show or
// change: the failure is put to the player, and once he has seen it the form ends, where a
// save would only have asked him to wait for details that will not come.
TEST_F(FormTest, AFindThatFailsIsShownAndTheFormEndsOnceItIsSeen) {
    // fail brings the failure about, either by an answer or by letting the time run out. Both must
    // lead to the same end in a change and in a view.
    struct Case {
        const char* why;
        std::function<void()> fail;
        const char* error;
    } cases[] = {
        {"refused", [&] { answer(Merror(String("database find failed"))); },
         "database find failed|1"},
        {"unanswered", [&] { ticks(kAnswerTicks); }, "operation timed out|1"},
    };
    for (const Case& c : cases)
        for (uint8_t mode : {1, 2}) {
            const std::string what = std::string(c.why) + " mode " + std::to_string(mode);
            open<NewClub>(mode, "Chess");
            owner->got.clear();
            c.fail();
            EXPECT_EQ(lastError(), c.error) << what;
            EXPECT_EQ(owner->count(kind::Mnewclub_end), 0) << what << ": not before it is seen";
            // The error display over the form: built, dismissed, gone.
            Mgrey grey;
            // The order matters: grey as the error display goes up, continue as the player
            // dismisses it, restore as it is gone. The form asks to be ended on the last of these,
            // so that it does not close while the display is still over it.
            form->service(&grey);
            Mdisperror_continue seen;
            form->service(&seen);
            serve();
            EXPECT_EQ(owner->count(kind::Mdisperror_continue), 1) << what << ": passed on";
            EXPECT_EQ(owner->count(kind::Mnewclub_end), 0) << what;
            Mrestore restore;
            form->service(&restore);
            serve();
            EXPECT_EQ(owner->count(kind::Mnewclub_end), 1) << what;
            // A second restore must not ask again. The owner would otherwise be told twice to end
            // a form that may already be gone.
            form->service(&restore);
            serve();
            EXPECT_EQ(owner->count(kind::Mnewclub_end), 1) << what << ": asked once";
        }

    // Refused at once by the client.
    gameMode = 1;
    open<NewLeague>(1, "Winter");
    // The refusal happened while the form was being opened, so the game mode can be put back at
    // once. The failed find is remembered by the form until the error has been seen.
    gameMode = 0;
    EXPECT_EQ(lastError(), "operation failed|1");
    Mdisperror_continue seen;
    form->service(&seen);
    Mrestore restore;
    form->service(&restore);
    serve();
    EXPECT_EQ(owner->count(kind::Mnewleague_end), 1);

    // A failed check is no failed find: the form stays.
    open<NewClub>(1, "Chess");
    club r = clubOf("Chess");
    found("club", r);
    // Here the details are present and only the password is wrong. The same two messages follow as
    // after a failed find, and the form must tell the two cases apart and let the player correct
    // his typing.
    setText(kPasswordText, "no-way");
    save();
    owner->got.clear();
    form->service(&seen);
    form->service(&restore);
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 0);

    // Nor is a find that comes late, after its wait was given up: the details are there.
    open<NewClub>(1, "Chess");
    ticks(kAnswerTicks);
    // The time limit marked the find as failed, and the record that comes after all takes that
    // mark away. It is accepted because its name is still the one asked for and no details were
    // shown yet. The save at the end proves that the form works as usual.
    found("club", r);
    owner->got.clear();
    form->service(&seen);
    form->service(&restore);
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 0);
    save();
    EXPECT_EQ(count(Pupdate), 1);
}

} // namespace
