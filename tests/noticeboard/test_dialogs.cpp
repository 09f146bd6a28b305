// The three small dialogs: the call-back window, the player's CV and the parameter choice.
#include "board_fixture.h"

#include "noticeboard/CallBack.h"
#include "noticeboard/ParamBox.h"
#include "noticeboard/PlayerCV.h"
#include "screens/Register.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace boardtest;

// Exercises three small dialogs with the test in the registry's place: sent() holds the requests a
// dialog made, and answer(), reply() and fill() play the responses. The call-back window turns two
// times of day into a length in minutes and sends it as a record, the CV panel looks up one player
// and shows his text, and the parameter box lists the values it reads and hands the chosen one to
// its owner. What they report is read from the owner's record, usually after a drain. Each fixture
// destroys its dialog before the base class is torn down.
TEST(CallBackWindow, MinutesFromStartToEnd) {
    struct Case {
        int32_t h1, m1, h2, m2, minutes;
        const char* why;
    } cases[] = {{22, 30, 1, 15, 165, "the end on the next day"},
                 {10, 0, 10, 0, 0, "equal times: no window"},
                 {10, 30, 10, 15, 1425, "a quarter earlier: almost a whole day"},
                 {9, 0, 17, 30, 510, "the same day"},
                 {0, 0, 23, 59, 1439, "the longest"}};
    // An end before the start counts as the next day: 22:30 is minute 1350 and 1:15 is minute 75,
    // so 75 - 1350 + 1440 gives 165. Equal times give 0, not 1440, so a full day cannot be asked
    // for.
    for (const Case& c : cases)
        EXPECT_EQ(callbackMinutes(c.h1, c.m1, c.h2, c.m2), c.minutes) << c.why;
}

class CallBackDialog : public BoardTest {
  protected:
    // Left to the unique_ptr, the dialog would be destroyed only with the fixture, after the base
    // class's TearDown has run.
    void TearDown() override {
        dialog.reset();
        BoardTest::TearDown();
    }
    // The assignment builds the new dialog before it destroys an old one. Tests that open several
    // therefore reset and serve first, so that two are never up together.
    void open() {
        dialog = std::make_unique<CallBack>(owner->self());
        serve();
    }
    // Spins 0 and 1 are the start's hour and minute, 2 and 3 the end's. SetValue changes the
    // number and returns the text for it, which must go into the field as well or the two would
    // differ.
    void set(int index, int value) {
        IntRangeField* spin = dialog->spin(index);
        (void)spin->field->SetText(spin->SetValue(value));
    }
    std::unique_ptr<CallBack> dialog;
};

TEST_F(CallBackDialog, StartsAtTheServicesClockWithTheNumber) {
    param->callbackNumber = "0123 456";
    // All four spins start at the service's time, so start and end are equal until the user moves
    // one. Midnight is among the cases because its zeros must be taken as a time like any other.
    for (auto [hour, minute] : {std::pair{0, 0}, {21, 47}}) {
        param->serviceHour = hour;
        param->serviceMinute = minute;
        open();
        EXPECT_STREQ(dialog->number()->GetText(), "0123 456");
        for (int i : {0, 2}) EXPECT_EQ(dialog->spin(i)->GetValue(), hour);
        for (int i : {1, 3}) EXPECT_EQ(dialog->spin(i)->GetValue(), minute);
        dialog.reset();
        serve();
    }
}

TEST_F(CallBackDialog, OkRecordsTheWindowsLength) {
    open();
    set(0, 22);
    set(1, 30);
    set(2, 1);
    set(3, 15);
    click(dialog.get(), dialog->ok());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Pcreate);
    EXPECT_STREQ(sent()[0].packet.u.obj.object, "callback");
    callback record{};
    // Stops the test when the packet does not unpack, as the fields compared below would then mean
    // nothing.
    ASSERT_GT(callback_unpack(sent()[0].packet.u.obj.data, &record, sent()[0].packet.u.obj.size),
              0);
    EXPECT_STREQ(record.player, "ALF");
    // 22:30 to 01:15, across midnight: the record carries the length, 165 minutes, and not the two
    // times.
    EXPECT_EQ(record.available, 165);
    EXPECT_EQ(record.id, 0);
    drain();
    EXPECT_EQ(owner->count(kind::Mcallback_end), 0) << "not before the registry answered";
    // Only the registry's Acreate ends the dialog. Until then the owner hears nothing, even after
    // a drain.
    answer(Acreate(String("callback"), 0));
    EXPECT_EQ(owner->count(kind::Mcallback_end), 1);
}

TEST_F(CallBackDialog, NoWindowToggleAndCancelEndWithoutARecord) {
    struct Case {
        const char* what;
        uint16_t result;
    } cases[] = {{"equal", kind::Mcallback_end},
                 {"dontcall", kind::Mcallback_end},
                 {"cancel", kind::Mcallback_cancel}};
    for (const Case& c : cases) {
        open();
        owner->got.clear();
        std::string what = c.what;
        // A dialog left as it opened has equal times, a window of 0 minutes. Ok then ends it as
        // the toggle does, with Mcallback_end and no request sent; cancel has a message of its
        // own.
        if (what == "equal") click(dialog.get(), dialog->ok());
        if (what == "dontcall") click(dialog.get(), dialog->dontCall());
        if (what == "cancel") click(dialog.get(), dialog->cancel());
        drain();
        EXPECT_EQ(owner->count(c.result), 1) << c.what;
        EXPECT_TRUE(sent().empty()) << c.what;
        dialog.reset();
        serve();
    }
}

TEST_F(CallBackDialog, ARefusedCreateIsShownAndTheDialogStays) {
    open();
    set(2, 3);
    // The end hour has been moved so that ok goes on to the create; equal times would end the
    // dialog first. With gameMode 1 the create fails at once, and the error appears without any
    // answer from the registry.
    gameMode = 1;
    click(dialog.get(), dialog->ok());
    drain();
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});
    gameMode = 0;
    // The second try uses the same dialog, which shows that the first refusal left it working.
    // This time the create goes out and the registry refuses it, so its own text is shown and
    // Mcallback_end still does not come.
    owner->got.clear();
    click(dialog.get(), dialog->ok());
    answer(Merror(String("No such player")));
    EXPECT_EQ(errors(), std::vector<std::string>{"No such player|1"});
    EXPECT_EQ(owner->count(kind::Mcallback_end), 0);
}

class PlayerCVPanel : public BoardTest {
  protected:
    void TearDown() override {
        panel.reset();
        BoardTest::TearDown();
    }
    // Shown for "bob"; the registry answers with this record.
    void found(const char* nickname, const char* cv) {
        panel = std::make_unique<PlayerCV>(owner->self(), "bob");
        serve();
        player p{};
        // The record starts zeroed and both copies stop one byte short of their field, so a text
        // that is too long is cut and still ends in a zero.
        std::strncpy(p.nickname, nickname, sizeof p.nickname - 1);
        std::memcpy(p.cv, cv, std::min(std::strlen(cv), sizeof p.cv - 1));
        const int32_t handle = recordTable().add(&p);
        answer(Afind(String("player"), handle));
        // The answer carries only a handle, and the record goes as soon as the answer has been
        // handled. The panel must have taken what it shows by then.
        recordTable().remove(handle);
    }
    // Joins the rows with a slash and leaves out empty ones, so "Plays chess\n\nand go" reads
    // "Plays chess/and go". A blank row in the panel is therefore not seen by the tests that use
    // this.
    std::string cvLines() {
        std::string out;
        for (int i = 0; i < panel->cv()->GetCount(); ++i) {
            const char* line = panel->cv()->GetField(i);
            if (line && *line) out += std::string(out.empty() ? "" : "/") + line;
        }
        return out;
    }
    std::unique_ptr<PlayerCV> panel;
};

TEST_F(PlayerCVPanel, FindsThePlayerAndShowsHisCV) {
    panel = std::make_unique<PlayerCV>(owner->self(), "bob");
    serve();
    ASSERT_EQ(sent().size(), 1u);
    // The find goes out as soon as the panel is served, and the wait cursor stays until an answer
    // comes. This panel is dropped unanswered so that the cases below start afresh.
    EXPECT_EQ(sent()[0].packet.kind, Pfind);
    EXPECT_EQ(cursor(), kCursorWait);
    panel.reset();
    serve();

    struct Case {
        const char* cv;
        const char* shown;
    } cases[] = {{"", "NO CV FOR THIS PLAYER"},
                 {"Plays chess\n\nand go", "Plays chess/and go"},
                 {"One line", "One line"}};
    for (const Case& c : cases) {
        found("BOB", c.cv);
        // The panel was asked for "bob": the match ignores case, and the record's spelling is what
        // appears.
        EXPECT_STREQ(panel->nickname()->GetText(), "BOB") << "as the record spells it";
        EXPECT_EQ(cvLines(), c.shown);
        EXPECT_EQ(cursor(), kCursorPointer);
        panel.reset();
        serve();
    }
}

TEST_F(PlayerCVPanel, AFullLengthRecordIsShownCutToItsWidgets) {
    // Both fields are filled to their last byte, so a copy that looks for a terminator would run
    // on past the field.
    player p{};
    std::memset(p.nickname, 'N', sizeof p.nickname); // no terminator at all
    std::memset(p.cv, 'c', sizeof p.cv);
    const std::string asked(30, 'N'); // the find sends the first 20
    panel = std::make_unique<PlayerCV>(owner->self(), asked.c_str());
    serve();
    const int32_t handle = recordTable().add(&p);
    answer(Afind(String("player"), handle));
    recordTable().remove(handle);
    const std::string name = panel->nickname()->GetText();
    // The length depends on the widget's capacity and is not fixed here. What matters is that the
    // name fits and holds nothing but N's.
    EXPECT_LE(name.size(), size_t(panel->nickname()->Capacity()));
    EXPECT_EQ(name, std::string(name.size(), 'N'));
    EXPECT_FALSE(cvLines().empty());
    const std::string shown = cvLines();
    // More c's than the field has bytes could not have come from the record.
    EXPECT_LE(size_t(std::count(shown.begin(), shown.end(), 'c')), sizeof p.cv);
}

// The answer for another player, such as that of a panel closed before it came, is dropped:
// the panel waits on for its own. Another record type climbs to the owner.
TEST_F(PlayerCVPanel, OnlyTheAnswerForItsOwnPlayerIsShown) {
    panel = std::make_unique<PlayerCV>(owner->self(), "bob");
    serve();
    player other{};
    std::strncpy(other.nickname, "CAROL", sizeof other.nickname - 1);
    std::strncpy(other.cv, "Carol's CV", sizeof other.cv - 1);
    int32_t handle = recordTable().add(&other);
    answer(Afind(String("player"), handle));
    recordTable().remove(handle);
    // Carol's record leaves the panel blank and still waiting, as if no answer had come.
    EXPECT_STREQ(panel->nickname()->GetText(), "");
    EXPECT_EQ(cursor(), kCursorWait);
    answer(Afind(String("club"), 0));
    EXPECT_EQ(owner->count(kind::Afind), 1);
    // The CV is left empty on purpose: the notice checked at the end then proves that nothing of
    // Carol's text was kept.
    player own{};
    std::strncpy(own.nickname, "BOB", sizeof own.nickname - 1);
    handle = recordTable().add(&own);
    answer(Afind(String("player"), handle));
    EXPECT_STREQ(panel->nickname()->GetText(), "BOB");
    EXPECT_EQ(cursor(), kCursorPointer);
    // Shown: a second answer changes nothing.
    answer(Afind(String("player"), handle));
    recordTable().remove(handle);
    EXPECT_EQ(cvLines(), "NO CV FOR THIS PLAYER");
}

TEST_F(PlayerCVPanel, ARefusalIsShownAndOkCloses) {
    panel = std::make_unique<PlayerCV>(owner->self(), "bob");
    serve();
    answer(Merror(String("No such player")));
    EXPECT_EQ(errors(), std::vector<std::string>{"No such player|1"});
    // A refusal ends the wait just as a record does, and ok closes the panel although there is
    // nothing to show.
    EXPECT_EQ(cursor(), kCursorPointer);
    click(panel.get(), panel->ok());
    drain();
    EXPECT_EQ(owner->count(kind::Mplayercv_ok), 1);
}

// A CV typed into the details' box until it takes no more, every row of it full to the box's
// edge: the panel shows the whole of it, row for row as the details' box showed it.
TEST_F(PlayerCVPanel, ACvThatFilledTheDetailsBoxIsShownWhole) {
    auto details = std::make_unique<Register>(owner->self(), 1);
    serve();
    // The details are answered with an empty CV, so the box holds only what is typed below.
    player own{};
    std::strcpy(own.nickname, "ALF");
    const int32_t handle = recordTable().add(&own);
    answer(Afind(String("player"), handle));
    recordTable().remove(handle);
    TextBox* box = details->cvBox();
    const Font& font = *displaySet->normal_font;
    const int width = box->GetRect().width;
    // A row of two words as wide as the box, of wide letters (the record holds 200
    // characters): a word of W's and a word of the fewest letters that make up the rest. The
    // blank after the row breaks it.
    const std::string first(12, 'W');
    // What is left of the row after twelve W's and a blank. It sizes the two vectors below, so it
    // must not be negative.
    const int rest = width - font.Width((first + " ").c_str());
    std::vector<std::string> fewest(size_t(rest) + 1);
    std::vector<bool> made(size_t(rest) + 1, false);
    made[0] = true;
    // fewest[n] is the shortest string of letters exactly n wide, and made[n] tells whether there
    // is one. Going up by width means that fewest[p] is final once p is reached. With letters 6
    // and 8 wide, 20 is reached from 12 by an 8: three letters. Requiring to > p leaves out a
    // letter of no width, which would add length for nothing.
    for (int p = 0; p < rest; ++p)
        for (char c = 'a'; made[size_t(p)] && c <= 'z'; ++c) {
            const int to = p + font.CharWidth(c);
            if (to > p && to <= rest &&
                (!made[size_t(to)] || fewest[size_t(p)].size() + 1 < fewest[size_t(to)].size())) {
                made[size_t(to)] = true;
                fewest[size_t(to)] = fewest[size_t(p)] + c;
            }
        }
    // If no mix of letters is exactly as wide as the rest, a row cannot be filled to the edge and
    // the test has no basis.
    ASSERT_TRUE(made[size_t(rest)]);
    const std::string row = first + " " + fewest[size_t(rest)];
    // Measures the row as a whole, since the search above only added up single letters.
    ASSERT_EQ(font.Width(row.c_str()), width);
    std::string typed;
    // One full row for each line of the box, joined by single blanks, with none after the last.
    for (int i = 0; i < box->GetCount(); ++i) typed += (i ? " " : "") + row;
    click(details.get(), Point(300, 244));
    ASSERT_EQ(box->FocusedLine(), 0);
    // The nine characters of " and more" must find no room. The comparison with typed below shows
    // both that the box took every row and that it refused the rest.
    for (char c : typed + " and more") key(details.get(), c);
    std::vector<std::string> rows;
    for (int i = 0; i < box->GetCount(); ++i) rows.push_back(box->GetField(i));
    char text[512];
    ASSERT_EQ(box->GetText(text, int(sizeof text) - 1), 1);
    ASSERT_EQ(std::string(text), typed) << "the details' box is full";
    // Each row full to the edge, the blank it breaks after taking no room.
    for (const std::string& r : rows)
        ASSERT_EQ(font.Width(r.substr(0, r.find_last_not_of(' ') + 1).c_str()), width) << r;
    details.reset();
    serve();

    found("BOB", text);
    std::vector<std::string> shown;
    for (int i = 0; i < panel->cv()->GetCount(); ++i) shown.push_back(panel->cv()->GetField(i));
    EXPECT_EQ(shown, rows);
    // Equal texts do not show where a row's view begins: one scrolled to its end would hide its
    // first letters.
    for (int i = 0; i < panel->cv()->GetCount(); ++i)
        EXPECT_EQ(panel->cv()->Line(i)->Scroll(), 0) << "row " << i << " from its first letter";
}

class ParamBoxPanel : public BoardTest {
  protected:
    void TearDown() override {
        panel.reset();
        BoardTest::TearDown();
    }
    // Packs one row for each value and feeds them all to browser 10, the number the panel gives in
    // its open request. An empty list feeds no rows at all.
    void open(std::initializer_list<const char*> values) {
        panel = std::make_unique<ParamBox>(owner->self(), "Chess", "Size");
        serve();
        std::vector<uint8_t> rows;
        for (const char* v : values) {
            ::parameter p{};
            std::strcpy(p.name, "Size");
            std::strncpy(p.value, v, sizeof p.value - 1);
            packInto<::parameter, parameter_pack>(rows, p);
        }
        fill(10, rows);
    }
    std::unique_ptr<ParamBox> panel;
};

TEST_F(ParamBoxPanel, ListsTheValuesOfTheGamesParameterInOrder) {
    // An order that any sorting would change: as text it would be 13, 19, 9 and as numbers 9, 13,
    // 19. The panel keeps the order in which the rows came.
    open({"19", "9", "13"});
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent()[0].packet.kind, Popen);
    EXPECT_EQ(int32_t(sent()[0].packet.u.open.fid), 10);
    EXPECT_STREQ(sent()[0].packet.u.open.name, "registry/parameter/game");
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "Chess,Size") << "no blanks added";
    EXPECT_STREQ(panel->parameter()->GetText(), "Size");
    ScrollBox* values = panel->values();
    ASSERT_EQ(values->GetCount(), 3);
    EXPECT_STREQ(values->GetField(0), "19");
    EXPECT_STREQ(values->GetField(1), "9");
    EXPECT_STREQ(values->GetField(2), "13");
    EXPECT_EQ(errors(), std::vector<std::string>{});
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(ParamBoxPanel, NoValuesAndNoChoiceAreSaid) {
    open({});
    EXPECT_EQ(errors(), std::vector<std::string>{"No values for this parameter|0"});
    // Drops the first error, so the second check sees only what ok reports without a selection.
    owner->got.clear();
    click(panel.get(), panel->button("ok"));
    drain();
    EXPECT_EQ(errors(), std::vector<std::string>{"Select a value|1"});
}

TEST_F(ParamBoxPanel, OkSendsTheValueThroughItselfToTheOwnerEachTime) {
    open({"19", "9"});
    (void)panel->values()->SetState(1);
    // Ok does not use up the choice or close the panel: two clicks give two messages, and cancel
    // still works afterwards.
    click(panel.get(), panel->button("ok"));
    click(panel.get(), panel->button("ok"));
    drain();
    EXPECT_EQ(owner->count(kind::Mparambox_ok), 2);
    EXPECT_EQ(owner->first(kind::Mparambox_ok), "[9]");
    click(panel.get(), panel->button("cancel"));
    drain();
    EXPECT_EQ(owner->count(kind::Mparambox_cancel), 1);
}

TEST_F(ParamBoxPanel, ABrowserThatEndsBeforeAnyRowEndsTheWait) {
    panel = std::make_unique<ParamBox>(owner->self(), "Chess", "Size");
    // The wait begins with the open, before any row. Were it ended only by a first row, an empty
    // browser would leave the wait cursor up for good.
    serve();
    EXPECT_EQ(cursor(), kCursorWait);
    // Opened, then closed with no row read: the end comes as the only answer.
    reply(Ropen, 10);
    reply(Rclose, 10);
    EXPECT_EQ(errors(), std::vector<std::string>{"No values for this parameter|0"});
    EXPECT_EQ(cursor(), kCursorPointer) << "nothing is pending any more";
}

TEST_F(ParamBoxPanel, UpAndDownReachEveryValue) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("v" + std::to_string(i));
    panel = std::make_unique<ParamBox>(owner->self(), "Chess", "Size");
    serve();
    std::vector<uint8_t> rows;
    for (const std::string& v : names) {
        ::parameter p{};
        std::strncpy(p.value, v.c_str(), sizeof p.value - 1);
        packInto<::parameter, parameter_pack>(rows, p);
    }
    fill(10, rows);
    ScrollBox* values = panel->values();
    // With every value in view there would be nothing to scroll, and the checks below would prove
    // nothing.
    ASSERT_LT(values->Visible(), values->GetCount());
    // The top row when the last value is in view: with 6 of the 20 visible it would be 14. The
    // three spare clicks on down must not count, or the one click on up would not bring Top to
    // last - 1.
    const int last = values->GetCount() - values->Visible();
    for (int i = 0; i < last + 3; ++i) click(panel.get(), panel->button("down"));
    EXPECT_EQ(values->Top(), last) << "the last value is in view";
    click(panel.get(), panel->button("up"));
    EXPECT_EQ(values->Top(), last - 1);
}

class SmallPanels : public BoardTest {};

// The three panels' own lines, from the first when built to the last when gone.
TEST_F(SmallPanels, TraceTheirLifeAndRestoreTheirOwner) {
    struct Row {
        const char* name;
        std::function<std::unique_ptr<Process>(Address)> make;
        std::vector<std::string> lines;
    } rows[] = {
        {"CallBack",
         [](Address a) { return std::make_unique<CallBack>(a); },
         {"CallBack", "Common", "~CallBack", "~Common", "after ~helpbt", "after ~quitbt",
          "after ~newsbt", "after ~vornbt", "CallBack::stop()"}},
        {"ParamBox",
         [](Address a) { return std::make_unique<ParamBox>(a, "Chess", "Size"); },
         {"ParamBox", "Common", "~ParamBox", "~Common", "after ~helpbt", "after ~quitbt",
          "after ~newsbt", "after ~vornbt", "ParamBox::stop()"}},
        // No common bar, and a stop that says nothing.
        {"PlayerCV",
         [](Address a) { return std::make_unique<PlayerCV>(a, "bob"); },
         {"PlayerCV()", "~PlayerCV"}},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        // Marks the end of the log before the panel is built, so only this panel's lines are
        // compared. They must match exactly: an extra line or another order fails as surely as a
        // missing one.
        const size_t from = log().size();
        std::unique_ptr<Process> panel = r.make(owner->self());
        serve();
        EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mgrey}) << r.name;
        panel.reset();
        serve();
        EXPECT_EQ(owner->kinds().back(), kind::Mrestore) << r.name;
        std::vector<std::string> lines;
        std::istringstream text(log().substr(from));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        EXPECT_EQ(lines, r.lines) << r.name;
    }
}

} // namespace
