// The competition search screen and its two filter dialogs: the type and membership codes and
// their names, the choices made and cancelled, the checks of search and new, and the children
// each button opens.
#include "results_fixture.h"

#include "competition/CandCList.h"
#include "competition/Clubs.h"
#include "competition/FilterDialogs.h"
#include "competition/NewKnockout.h"
#include "ui/Field.h"

namespace {
using namespace comptest;

// Codes 4 and -1 sit just outside the type range 0 to 3. Codes 2 and 3 are valid types but already
// too high for a membership, which stops at 1. An unknown code must give an empty string and not
// null, because a null would fail the comparison with "".
TEST(CompetitionCodes, NameTheFourTypesAndTwoMemberships) {
    struct Case {
        int8_t code;
        const char* type;
        const char* membership;
    } cases[] = {
        {0, "CLUB", "Member"}, {1, "LADDER", "NonMember"},
        {2, "LEAGUE", ""},     {3, "KNOCKOUT", ""},
        {4, "", ""},           {-1, "", ""},
    };
    for (const Case& c : cases) {
        // The code is an int8_t, which a stream would print as a character, so it is widened to
        // int for the failure text.
        EXPECT_STREQ(Club::CompetitionType2Value(c.code), c.type) << int(c.code);
        EXPECT_STREQ(Club::MembershipType2Value(c.code), c.membership) << int(c.code);
    }
}

TEST(CompetitionCodes, AnOutOfRangeCodeIsTraced) {
    openLog("codes.log");
    (void)Club::CompetitionType2Value(7);
    (void)Club::MembershipType2Value(2);
    // The log is pointed elsewhere before the file is read back. The comparison is with the whole
    // file, so one extra traced line, or a different order of the two, fails the test.
    openLog(nullDevice);
    EXPECT_EQ(screentest::slurp("codes.log"), "Club:CompetitionType2Value: unexpected case\n"
                                              "Club:MembershipType2Value: unexpected case\n");
}

class SearchScreen : public CompTest {
  protected:
    void TearDown() override {
        // The screen was built on the owner's address, so it goes before the base fixture is torn
        // down. A test that has already deleted it loses nothing, as resetting an empty pointer
        // does nothing.
        clubs.reset();
        CompTest::TearDown();
    }
    // The fixture keeps ownership and the returned pointer is only borrowed. A second call would
    // replace the screen.
    Clubs* open() {
        clubs = std::make_unique<Clubs>(owner->self());
        serve();
        return clubs.get();
    }
    // The dialog's radio pressed, then one of its buttons clicked.
    void choose(ChoiceFilter* dialog, const char* radio, const char* button) {
        // With a null radio only the button is clicked, which tests what the dialog reports
        // untouched. Either button closes the dialog, so callers must not use their pointer to it
        // afterwards.
        if (radio) click(dialog, dialog->button(radio));
        click(dialog, dialog->button(button));
        serve();
    }
    std::unique_ptr<Clubs> clubs;
};

TEST_F(SearchScreen, OpensOnClubsTheyBelongToAndSearchesThoseAtOnce) {
    open();
    EXPECT_EQ(owner->count(kind::Mgrey), 1);
    EXPECT_STREQ(clubs->compField()->GetText(), "CLUB");
    EXPECT_STREQ(clubs->memberField()->GetText(), "Member");
    const char* const names[] = {"dosearch", "new",  "notice", "comp", "member",
                                 "help",     "news", "vorn",   "quit"};
    // The result has its own order and does not follow the names passed in: "new" is asked for
    // before "notice" but comes after it. Nine names go in and eight come out.
    EXPECT_EQ(listed(*clubs, names, 9),
              (std::vector<std::string>{"dosearch", "notice", "new", "comp", "member", "help",
                                        "news", "vorn"}))
        << "quit is never listed";
    click(clubs.get(), clubs->button("dosearch"));
    serve();
    ASSERT_NE(clubs->results(), nullptr);
    ASSERT_EQ(sent().size(), 1u);
    // The type decides which registry name is opened, while the membership travels as the text
    // after the comma in the filter.
    EXPECT_STREQ(sent()[0].packet.u.open.name, "registry/club");
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "ALF,Member");
}

TEST_F(SearchScreen, TheTypeDialogSetsTheTypeAndCancelChangesNothing) {
    struct Case {
        const char* radio; // pressed before the button, or none
        const char* button;
        const char* shown;
        int8_t type;
    } cases[] = {
        {"knockout", "ok", "KNOCKOUT", 3},
        {nullptr, "ok", "KNOCKOUT", 3}, // opened on knockout: ok reports it unchanged
        {"league", "cancel", "KNOCKOUT", 3},
        {"ladder", "ok", "LADDER", 1},
        {"club", "ok", "CLUB", 0},
    };
    open();
    for (const Case& c : cases) {
        click(clubs.get(), clubs->button("comp"));
        serve();
        FilterComp* dialog = clubs->filterComp();
        ASSERT_NE(dialog, nullptr) << c.shown;
        const char* const radios[] = {"club", "ladder", "league", "knockout"};
        // The radio names are indexed by the type code, so their order must stay that of codes 0
        // to 3.
        EXPECT_EQ(dialog->button(radios[clubs->competitionType()])->GetState(), 1)
            << "opened on the current type";
        choose(dialog, c.radio, c.button);
        EXPECT_EQ(clubs->filterComp(), nullptr);
        EXPECT_STREQ(clubs->compField()->GetText(), c.shown) << c.radio;
        EXPECT_EQ(clubs->competitionType(), c.type) << c.radio;
        EXPECT_STREQ(clubs->memberField()->GetText(), "Member") << "the other choice stays";
    }
}

TEST_F(SearchScreen, TheDialogsShowTheCurrentChoicePressed) {
    struct Case {
        bool member;
        int8_t value;
        const char* pressed; // none for an out-of-range value
    } cases[] = {{false, 3, "knockout"}, {false, 0, "club"}, {false, 9, nullptr},
                 {true, 1, "no"},        {true, 0, "yes"},   {true, -2, nullptr}};
    for (const Case& c : cases) {
        std::unique_ptr<ChoiceFilter> dialog;
        if (c.member)
            dialog = std::make_unique<FilterMember>(owner->self(), c.value);
        else
            dialog = std::make_unique<FilterComp>(owner->self(), c.value);
        // The dialogs are built directly on the owner, without the search screen, so that any
        // starting value can be given and their messages land where the test can read them.
        serve();
        const char* const all[] = {"club", "ladder", "league", "knockout", "yes", "no"};
        for (const char* radio : all) {
            Button* b = dialog->button(radio);
            // One list of radios serves both dialogs; a name that the dialog lacks gives null and
            // is skipped.
            if (!b) continue;
            // For an out-of-range value pressed is null, so down is false throughout and every
            // radio must be up.
            const bool down = c.pressed && std::string(radio) == c.pressed;
            EXPECT_EQ(b->GetState(), down ? 1 : 0) << int(c.value) << " " << radio;
        }
        owner->got.clear();
        click(dialog.get(), dialog->button("ok"));
        drain();
        const uint16_t ok = c.member ? kind::Mfilter_member_ok : kind::Mfilter_comp_ok;
        // Given 9, no radio is down, yet ok must still report "[9]": the value is kept as given,
        // not worked out from the radios.
        EXPECT_EQ(owner->first(ok), "[" + std::to_string(c.value) + "]")
            << "ok reports the value it was given";
        dialog.reset();
        drain();
    }
    const std::string lines = log();
    EXPECT_NE(lines.find("FilterComp: unexpected case\n"), std::string::npos);
    EXPECT_NE(lines.find("FilterMember: unexpected case\n"), std::string::npos);
}

TEST_F(SearchScreen, TheMembershipDialogTurnsTheSearchToClubsToJoin) {
    open();
    click(clubs.get(), clubs->button("member"));
    serve();
    ASSERT_NE(clubs->filterMember(), nullptr);
    choose(clubs->filterMember(), "no", "ok");
    EXPECT_STREQ(clubs->memberField()->GetText(), "NonMember");
    click(clubs.get(), clubs->button("member"));
    serve();
    choose(clubs->filterMember(), "yes", "cancel");
    EXPECT_STREQ(clubs->memberField()->GetText(), "NonMember");
    click(clubs.get(), clubs->button("dosearch"));
    serve();
    // One request in all: opening and closing the dialogs asks the service for nothing.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "ALF,NonMember");
}

TEST_F(SearchScreen, SearchAndNewNeedTheirFields) {
    open();
    // An out-of-range type from the dialog leaves the type field empty.
    Mfilter_comp_ok odd(7);
    // No radio stands for 7, so the message is handed straight to the screen as if the dialog had
    // sent it.
    clubs->service(&odd);
    drain();
    for (const char* b : {"dosearch", "new"}) {
        owner->got.clear();
        click(clubs.get(), clubs->button(b));
        serve();
        EXPECT_EQ(errors(), std::vector<std::string>{"No competition type selected|1"}) << b;
    }
    // A valid type gets the search past its first check, so the membership check is the one that
    // answers.
    Mfilter_comp_ok league(2);
    clubs->service(&league);
    Mfilter_member_ok oddMember(5);
    clubs->service(&oddMember);
    drain();
    owner->got.clear();
    click(clubs.get(), clubs->button("dosearch"));
    serve();
    EXPECT_EQ(errors(), std::vector<std::string>{"No membership filter selected|1"});
    EXPECT_EQ(clubs->results(), nullptr);
    EXPECT_TRUE(sent().empty());
}

TEST_F(SearchScreen, NewOpensTheFormOfTheTypeAndItsEndClosesIt) {
    open();
    Mfilter_comp_ok knockout(3);
    clubs->service(&knockout);
    drain();
    click(clubs.get(), clubs->button("new"));
    serve();
    // The form is looked up by type code, and the cast gives null if another kind of form was
    // opened for knockout.
    auto* form = dynamic_cast<NewKnockout*>(clubs->form(3));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->mode(), 0);
    Mnewknockout_end end;
    clubs->service(&end);
    serve();
    EXPECT_EQ(clubs->form(3), nullptr);
}

TEST_F(SearchScreen, KeysAndOtherKindsClimbToTheOwnerAndNoticeEnds) {
    open();
    // What opening the screen sent is dropped, so the exact list below holds just the two
    // forwarded messages.
    owner->got.clear();
    key(clubs.get(), 'x');
    Mtime tick;
    clubs->service(&tick);
    drain();
    EXPECT_EQ(owner->kinds(), (std::vector<uint16_t>{kind::Mkey, kind::Mtime}));
    owner->got.clear();
    // All four clicks are made before the drain, so the list also checks that their messages
    // arrive in click order.
    for (const char* b : {"help", "news", "vorn", "notice"}) click(clubs.get(), clubs->button(b));
    drain();
    EXPECT_EQ(owner->kinds(),
              (std::vector<uint16_t>{kind::Mhelp, kind::Mnews, kind::Mabout, kind::Mclubs_notice}));
}

TEST_F(SearchScreen, DeletedWithAChildOpenItDeletesTheChildAndRestoresTheBoard) {
    const int before = pixel(300, 200);
    open();
    click(clubs.get(), clubs->button("dosearch"));
    serve();
    ASSERT_NE(clubs->results(), nullptr);
    // The log's length before the deletion marks where to start, so lines from opening and
    // searching cannot satisfy the checks.
    const size_t from = log().size();
    clubs.reset();
    serve();
    const std::string lines = log().substr(from);
    // The child's destructor must be traced before the parent stops.
    EXPECT_LT(lines.find("~CandCList\n"), lines.find("Clubs::stop()\n"));
    EXPECT_NE(lines.find("~Clubs\n"), std::string::npos);
    EXPECT_EQ(owner->count(kind::Mrestore), 1);
    EXPECT_EQ(pixel(300, 200), before) << "nothing of either picture is left";
}

} // namespace
