// The club, ladder, league and knockout forms: their checks, their three modes, the records
// they send, and how they come through refusals, silence and odd records from the service.
#include "form_fixture.h"

#include "competition/NewClub.h"
#include "competition/NewKnockout.h"
#include "competition/NewLadder.h"
#include "competition/NewLeague.h"
#include "ui/dates.h"

#include <functional>

namespace {
using namespace formtest;

// Setting indexes, in the order each form builds them.
enum { kPeriod, kChallenge, kLadderMax, kDrop };
enum { kNumGame, kLeagueLength, kStart, kDivisions, kSizeDiv, kPlaces, kWin, kDraw, kLose };
enum { kKnockoutMax, kKnockoutLength, kDrawDate };

std::string today() {
    char text[9];
    return format_date(date_today(), text);
}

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
        open<NewClub>(0);
        ASSERT_GE(form->field(kPasswordText)->Capacity(), 9) << "room to type a long password";
        owner->got.clear();
        sent().clear();
        setText(kNameText, c.name);
        setText(kPasswordText, c.password);
        save();
        if (c.error) {
            EXPECT_EQ(errors(), std::vector<std::string>{std::string(c.error) + "|1"})
                << c.name << "/" << c.password;
            EXPECT_EQ(count(Pcreate), 0) << c.password;
            EXPECT_EQ(form->pending(), 0);
        } else {
            club r;
            ASSERT_TRUE((lastSent<club, club_unpack>(Pcreate, r))) << c.password;
            EXPECT_STREQ(r.password, c.password);
        }
    }
}

TEST_F(FormTest, AClubUpdateChecksAChangedPasswordButNotTheName) {
    open<NewClub>(1, "Chess");
    club r{};
    std::strncpy(r.name, "Chess", sizeof r.name - 1);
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
            EXPECT_EQ(r.period, 10);
            EXPECT_EQ(r.challenge, 2);
            EXPECT_EQ(r.maxentry, 25);
            EXPECT_EQ(r.drop, 2);
            EXPECT_STREQ(r.club, "");
            EXPECT_EQ(r.managed, 'N');
        }
    }
}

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
    std::function<void()> opens[] = {[&] { open<NewClub>(0); }, [&] { open<NewLadder>(0); },
                                     [&] { open<NewLeague>(0); }, [&] { open<NewKnockout>(0); }};
    for (auto& o : opens) {
        o();
        EXPECT_STREQ(form->field(kCreatorText)->GetText(), "ALF");
        EXPECT_EQ(form->focusEntry ? form->focusEntry->widget() : nullptr, form->field(kNameText));
        EXPECT_TRUE(listed(*form, form->save()));
        EXPECT_TRUE(listed(*form, form->cancel()));
        EXPECT_FALSE(listed(*form, form->proceed()));
        EXPECT_FALSE(listed(*form, form->common().quit));
        EXPECT_EQ(count(Pfind), 0);
        EXPECT_EQ(cursor(), kCursorPointer);
    }
}

TEST_F(FormTest, AnUpdateFetchesTheRecordAndSendsItBackAsEdited) {
    open<NewLadder>(1, "Rungs");
    ladder key;
    ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pfind, key)));
    EXPECT_STREQ(key.name, "Rungs");
    EXPECT_STREQ(key.creator, "");
    EXPECT_EQ(cursor(), kCursorWait);
    EXPECT_EQ(form->focusEntry->widget(), form->field(kClubText));

    ladder r = ladderOf("Rungs", 2, 20);
    std::strncpy(r.creator, "SOMEONE", sizeof r.creator - 1);
    found("ladder", r);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_STREQ(form->field(kNameText)->GetText(), "Rungs");
    EXPECT_STREQ(form->field(kCreatorText)->GetText(), "SOMEONE");
    EXPECT_STREQ(form->spin(kLadderMax)->field->GetText(), "20");
    EXPECT_EQ(form->spin(kLadderMax)->GetValue(), 20);

    // The name and game are shown only; typing goes to the club.
    type(form.get(), "Chess Club");
    setText(kProspectusText, "Climb\nit\nnow");
    save();
    ladder u;
    ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pupdate, u)));
    EXPECT_STREQ(u.name, "Rungs");
    EXPECT_STREQ(u.game, "Chess");
    EXPECT_STREQ(u.club, "Chess Club");
    EXPECT_STREQ(u.prospectus, "Climb\nit\nnow");
    EXPECT_STREQ(u.creator, "ALF") << "the signed-on player, not the field";
    EXPECT_EQ(u.maxentry, 20);
    EXPECT_EQ(form->pending(), 2);

    answer(Aupdate(String("ladder"), 0));
    EXPECT_EQ(lastError(), "Ladder updated|0");
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    answer(Aupdate(String("ladder"), 0));
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_NE(log().find("NewLadder::service: aupdate unexpected case"), std::string::npos);
}

TEST_F(FormTest, ALeagueUpdateKeepsItsDivisionsAsTheyCame) {
    open<NewLeague>(1, "Winter");
    league r = leagueOf("01/12/99");
    r.places = 4;
    r.sizediv = 8;
    found("league", r);
    save();
    EXPECT_EQ(lastError(),
              "Promotion places + relegation places must be less than size of each division|1");
    // The divisions cannot be stepped; the places can.
    IntRangeField* divisions = form->spin(kDivisions);
    click(form.get(), divisions->right);
    EXPECT_STREQ(divisions->field->GetText(), "2");
    click(form.get(), form->spin(kPlaces)->left);
    save();
    league u;
    ASSERT_TRUE((lastSent<league, league_unpack>(Pupdate, u)));
    EXPECT_EQ(u.places, 3);
    EXPECT_EQ(u.sizediv, 8);
    EXPECT_EQ(u.numdiv, 2);
    EXPECT_STREQ(u.start, "01/12/99") << "a running league keeps its start";
}

TEST_F(FormTest, AViewShowsTheRecordAndOnlyContinues) {
    open<NewClub>(2, "Chess");
    EXPECT_TRUE(listed(*form, form->proceed()));
    EXPECT_FALSE(listed(*form, form->save()));
    EXPECT_FALSE(listed(*form, form->cancel()));
    EXPECT_EQ(form->focusEntry, nullptr);
    club r{};
    std::strncpy(r.name, "Chess", sizeof r.name - 1);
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

TEST_F(FormTest, OtherAnswersClimbToTheOwner) {
    open<NewClub>(0);
    answer(Anext(12, 0));
    answer(Afind(String("player"), 0));
    EXPECT_EQ(owner->count(kind::Anext), 1);
    EXPECT_EQ(owner->count(kind::Afind), 1);
}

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
    struct Case {
        const char* name;
        std::function<void()> open, found;
    };
    Case cases[] = {
        {"club", [&] { open<NewClub>(1, "Chess"); },
         [&] {
             club r{};
             std::strncpy(r.name, "Chess", sizeof r.name - 1);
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
        sent().clear();
    }
}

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
    gameMode = 0;
}

TEST_F(FormTest, AnUnansweredCallIsGivenUpAfterThirtySeconds) {
    open<NewClub>(0);
    setText(kNameText, "Chess");
    save();
    ticks(9);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(form->pending(), 1);
    ticks(1);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    EXPECT_EQ(form->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_EQ(owner->count(kind::Mtime), 10) << "the clock still reaches the owner";
    click(form.get(), form->cancel());
    serve();
    EXPECT_EQ(owner->count(kind::Mnewclub_end), 1);

    open<NewLeague>(1, "Winter");
    owner->got.clear();
    ticks(10);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"}) << "the find too";
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(FormTest, AFetchedNumberWiderThanItsFieldIsShownWholeAndChecked) {
    open<NewLadder>(1, "Rungs");
    found("ladder", ladderOf("Rungs", 30, 25));
    EXPECT_STREQ(form->spin(kChallenge)->field->GetText(), "30");
    save();
    EXPECT_EQ(lastError(), "Challenge distance must be less than maximum no. of entries|1");
    click(form.get(), form->spin(kChallenge)->right);
    EXPECT_STREQ(form->spin(kChallenge)->field->GetText(), "1");
    save();
    ladder u;
    ASSERT_TRUE((lastSent<ladder, ladder_unpack>(Pupdate, u)));
    EXPECT_EQ(u.challenge, 1);

    // The one-digit fields of the league, in a view and in an update.
    for (uint8_t mode : {2, 1}) {
        open<NewLeague>(mode, "Winter");
        league r = leagueOf("01/12/99");
        r.places = -12;
        r.win = 100;
        r.draw = 10;
        r.numdiv = 250;
        found("league", r);
        EXPECT_STREQ(form->settingField(kPlaces)->GetText(), "-12") << int(mode);
        EXPECT_STREQ(form->settingField(kWin)->GetText(), "100") << int(mode);
        EXPECT_STREQ(form->settingField(kDivisions)->GetText(), "250") << int(mode);
    }
    sent().clear();
    save();
    league u2;
    ASSERT_TRUE((lastSent<league, league_unpack>(Pupdate, u2)));
    EXPECT_EQ(u2.places, -12);
    EXPECT_EQ(u2.win, 100);
    EXPECT_EQ(u2.numdiv, 250);
    answer(Aupdate(String("league"), 0));
    click(form.get(), form->spin(kPlaces)->right);
    EXPECT_STREQ(form->settingField(kPlaces)->GetText(), "-11") << "the arrows step on from it";
}

TEST_F(FormTest, DatesPivotTwoDigitYearsAndANewDateInThePastIsRefused) {
    struct Case {
        const char* fetched;
        bool step; // one day on with the right arrow
        const char* error;
    } cases[] = {
        {"01/12/99", false, nullptr}, // a running competition keeps its date
        {"01/12/69", true, nullptr},  // 2069
        {"01/12/70", true, "cannot"}, // 1970
        {"31/12/99", true, "cannot"}, // 01/01/00 is 2000: still the past
        {"garbage", false, "cannot"},
    };
    for (const Case& c : cases) {
        for (bool isLeague : {true, false}) {
            if (isLeague) {
                open<NewLeague>(1, "Winter");
                found("league", leagueOf(c.fetched));
            } else {
                open<NewKnockout>(1, "Spring Cup");
                found("knockout", knockoutOf(c.fetched));
            }
            DateRangeField* spin = form->dateSpin(isLeague ? int(kStart) : int(kDrawDate));
            if (c.step) click(form.get(), spin->right);
            owner->got.clear();
            sent().clear();
            save();
            const std::string what = std::string(c.fetched) + (isLeague ? " league" : " knockout");
            if (c.error) {
                ASSERT_EQ(errors().size(), 1u) << what;
                EXPECT_NE(errors()[0].find(isLeague ? "The league cannot start in the past"
                                                    : "The draw cannot be in the past"),
                          std::string::npos)
                    << what;
                EXPECT_EQ(count(Pupdate), 0) << what;
            } else {
                EXPECT_TRUE(errors().empty()) << what << ": " << errors()[0];
                EXPECT_EQ(count(Pupdate), 1) << what;
            }
        }
    }
}

TEST_F(FormTest, AnUpdateRefusesAnEndBeforeTheStart) {
    open<NewKnockout>(1, "Spring Cup");
    knockout r = knockoutOf("01/03/99");
    r.length = 0;
    found("knockout", r);
    save();
    EXPECT_EQ(lastError(), "The knockout must end after it starts|1");
    click(form.get(), form->spin(kKnockoutLength)->right);
    save();
    EXPECT_EQ(count(Pupdate), 1) << "stepped to its minimum, 7";
}

TEST_F(FormTest, TextsFromTheServiceAreCutToTheirFields) {
    open<NewClub>(2, "Chess");
    club r;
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
        EXPECT_EQ(text, std::string(std::min(f.width, size_t(field->Capacity())), 'W'))
            << field->name();
    }
    EXPECT_LE(form->text(kProspectusText).size(), 100u);
}

} // namespace
