/*
 * Feeds message objects straight into a Panel and checks what its widgets hold afterwards: states,
 * focus, text, selections and the pixels drawn. A test makes its widgets through the fixture,
 * appends them to the panel's lists, then sends messages in the order a user would cause them, so
 * later expectations build on the states left by earlier ones. The fixture owns the widgets and
 * publishes its display through the global displaySet while a test runs. The last two tests go one
 * level up and check that a MousePanel is what a mouse bus routes to while its channel is open.
 */
#include "base/ErrorList.h"
#include "message/Channel.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "tests/ui/widget_fixture.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/ListBox.h"
#include "ui/MouseBus.h"
#include "ui/Panel.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The lists in the panel are given plain pointers; deleting the widgets is left to owned. A test
// must therefore append what the helpers return, or the panel will not know of it.
class PanelTest : public WidgetTest {
  protected:
    // The base goes first because display comes from it. The panel is handed no display of its
    // own; holder carries the fixture's one and is published through displaySet.
    void SetUp() override {
        WidgetTest::SetUp();
        holder.display = display.get();
        displaySet = &holder;
    }
    // Undoes SetUp backwards: the global is cleared first, then the widgets are deleted before the
    // base tears down, since they were built on its frame and cursor.
    void TearDown() override {
        displaySet = nullptr;
        holder.display = nullptr;
        owned.clear();
        WidgetTest::TearDown();
    }
    // The size is fixed at 20 by 10, which the click positions rely on: a button at (10, 10)
    // covers x 10 to 29, so (15, 15) is on it and (40, 15) is not.
    Button* button(int x, int y) {
        auto* b =
            new Button("b", frame.get(), Rect(x, y, 20, 10), triple.down, triple.grey, triple.up);
        owned.emplace_back(b, [](void* p) { delete static_cast<Button*>(p); });
        return b;
    }
    Field* field(int x, int y) {
        auto* f = new Field("f", frame.get(), Rect(x, y, 70, 10), fixed, cursor.get());
        owned.emplace_back(f, [](void* p) { delete static_cast<Field*>(p); });
        return f;
    }
    TextBox* textBox(int x, int y, int lines) {
        auto* t = new TextBox("t", frame.get(), Rect(x, y, 70, 10 * lines), fixed, cursor.get());
        owned.emplace_back(t, [](void* p) { delete static_cast<TextBox*>(p); });
        return t;
    }
    // The widget travels as a void pointer, so the compiler cannot check it against type. The
    // tests here pair 0 with a Field and 1 with a TextBox.
    DataEntry* entry(int type, void* widget) {
        auto* e = new DataEntry(uint8_t(type), widget);
        owned.emplace_back(e, [](void* p) { delete static_cast<DataEntry*>(p); });
        return e;
    }
    // The value runs from 0 to 9. The arrows lie outside the given rectangle: for a field at (100,
    // 50) the left one starts at x 84, 16 before it, and the right one at x 122, 2 past its 20
    // pixels of width.
    IntRangeField* spin(int x, int y, int value) {
        auto* s = new IntRangeField("n", frame.get(), Rect(x, y, 20, 13), fixed, cursor.get(),
                                    value, 0, 9);
        owned.emplace_back(s, [](void* p) { delete static_cast<IntRangeField*>(p); });
        return s;
    }
    void down(int x, int y) {
        Mmouse_ldown m{int16_t(x), int16_t(y)};
        panel.service(&m);
    }
    void up(int x, int y) {
        Mmouse_lup m{int16_t(x), int16_t(y)};
        panel.service(&m);
    }
    void move(int x, int y) {
        Mmouse_move m{int16_t(x), int16_t(y)};
        panel.service(&m);
    }
    void key(int code) {
        Mkey m{int16_t(code)};
        panel.service(&m);
    }
    // Takes an rvalue so that a test can write the message in place. The temporary lives until the
    // call is over.
    void send(Message&& m) { panel.service(&m); }

    DisplaySet holder;
    Panel panel;
    // A unique_ptr to void has no usable default deleter, so each entry brings a function that
    // casts back to the type it was created as. A cast to the wrong type would run the wrong
    // destructor.
    std::vector<std::unique_ptr<void, void (*)(void*)>> owned;
};

// Copies the states in list order so that a whole group is compared at once, which also catches a
// change in a neighbour. In these tests 0 is up, 1 is down and 2 is grey.
std::vector<int> states(const PtrRefList<Button>& list) {
    std::vector<int> s;
    for (int i = 0; i < list.count(); ++i) s.push_back(list.at(i)->GetState());
    return s;
}

TEST_F(PanelTest, EmptyPanelOnlyMovesTheCursor) {
    // Kinds the panel does not expect are logged, so an empty log also shows that these messages
    // are recognised when there is no widget to act on.
    LogCapture log;
    move(123, 45);
    EXPECT_EQ(display->CursorRect().Origin(), Point(123, 45));
    down(10, 10);
    up(10, 10);
    key('a');
    key(13);
    send(Mgrey());
    send(Mrestore());
    EXPECT_EQ(log.text(), "") << "nothing to do and nothing logged";
}

TEST_F(PanelTest, MouseDownPressesTheFirstButtonAndUpReleasesAll) {
    ASSERT_EQ(panel.buttons.append(button(10, 10)), 1);
    ASSERT_EQ(panel.buttons.append(button(15, 12)), 1); // overlaps the first
    ASSERT_EQ(panel.buttons.append(button(100, 10)), 1);
    panel.Render();
    // The first button covers (10, 10) to (29, 19) and the second (15, 12) to (34, 21), so this
    // point lies on both and list order decides.
    down(16, 13);
    EXPECT_EQ(states(panel.buttons), (std::vector<int>{1, 0, 0})) << "only the first in order";
    EXPECT_EQ(pixel(10, 10), 12) << "drawn down";
    (void)panel.buttons.at(2)->SetState(2);
    // No release came in between, so the first button is still down. The release that follows is
    // at (0, 0), on none of them: its position does not matter, and the third button ends up, not
    // grey again.
    down(100, 10);
    EXPECT_EQ(states(panel.buttons), (std::vector<int>{1, 0, 1})) << "a grey button is pressed too";
    up(0, 0);
    EXPECT_EQ(states(panel.buttons), (std::vector<int>{0, 0, 0}));
}

TEST_F(PanelTest, PointerLeavingAPressedButtonCancelsTheClick) {
    Button* b = button(10, 10);
    ASSERT_EQ(panel.buttons.append(b), 1);
    down(12, 12);
    move(15, 15);
    EXPECT_EQ(b->GetState(), 1) << "still on it";
    move(40, 15);
    EXPECT_EQ(b->GetState(), 0) << "up before the release arrives: no click";
    EXPECT_EQ(display->CursorRect().Origin(), Point(40, 15));
}

TEST_F(PanelTest, TogglesFlipAndRadioGroupsChooseOne) {
    Button* t = button(10, 10);
    ASSERT_EQ(panel.toggles.append(t), 1);
    struct Flip {
        int before, after;
    };
    // Only 0 turns into 1; both 1 and 2 go to 0. Setting the state before each click keeps the
    // rows independent of one another.
    for (Flip f : {Flip{0, 1}, Flip{1, 0}, Flip{2, 0}}) {
        (void)t->SetState(f.before);
        down(11, 11);
        EXPECT_EQ(t->GetState(), f.after) << f.before;
    }
    up(11, 11);
    EXPECT_EQ(t->GetState(), 0) << "mouse up leaves toggles alone";
    (void)t->SetState(1);
    up(11, 11);
    EXPECT_EQ(t->GetState(), 1);

    for (int i = 0; i < 3; ++i) ASSERT_EQ(panel.radioA.append(button(100 + 30 * i, 50)), 1);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(panel.radioB.append(button(100 + 30 * i, 80)), 1);
    (void)panel.radioB.at(1)->SetState(1);
    // Group A starts at x 100, 130 and 160, so x 131 hits index 1 and x 161 index 2, while x 300
    // is past the last one's end at 179. Group B was given a choice beforehand so that wrongly
    // clearing it would show.
    down(131, 51);
    EXPECT_EQ(states(panel.radioA), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(states(panel.radioB), (std::vector<int>{0, 1})) << "the other group is untouched";
    down(161, 51);
    EXPECT_EQ(states(panel.radioA), (std::vector<int>{0, 0, 1}));
    down(161, 51);
    EXPECT_EQ(states(panel.radioA), (std::vector<int>{0, 0, 1})) << "chosen stays chosen";
    down(300, 51);
    EXPECT_EQ(states(panel.radioA), (std::vector<int>{0, 0, 1})) << "a click beside the group";
    up(131, 51);
    EXPECT_EQ(states(panel.radioA), (std::vector<int>{0, 0, 1}));
}

TEST_F(PanelTest, SpinArrowsStepOnReleaseUnlessLeft) {
    IntRangeField* s = spin(100, 50, 0);
    ASSERT_EQ(panel.intRanges.append(s), 1);
    panel.Render();
    down(85, 52); // the left arrow at (84, 49)
    EXPECT_EQ(s->left->GetState(), 1);
    up(85, 52);
    EXPECT_EQ(s->GetValue(), 9) << "back from the minimum wraps to the maximum";
    EXPECT_STREQ(s->field->GetText(), "9");
    EXPECT_EQ(s->left->GetState(), 0);
    // The value is 9 now, so this step wraps the other way, from the maximum to the minimum.
    down(125, 52); // the right arrow at (122, 49)
    EXPECT_EQ(s->right->GetState(), 1);
    up(125, 52);
    EXPECT_EQ(s->GetValue(), 0);
    EXPECT_STREQ(s->field->GetText(), "0");
    // The press alone does not change the value. Leaving the arrow puts it up again, and the
    // release then finds no pressed arrow to step for.
    down(125, 52);
    move(200, 52);
    EXPECT_EQ(s->right->GetState(), 0);
    up(200, 52);
    EXPECT_EQ(s->GetValue(), 0) << "moving off before the release cancels the step";
}

TEST_F(PanelTest, FieldsTakeTheClickAndTheKeysAndTabWraps) {
    Field* a = field(10, 10);
    Field* b = field(10, 30);
    Field* c = field(10, 50);
    for (Field* f : {a, b, c}) ASSERT_EQ(panel.fields.append(f), 1);
    panel.Render();
    down(12, 32);
    EXPECT_EQ(panel.focusField, b);
    EXPECT_EQ(b->Focused(), 1);
    key('h');
    key('i');
    EXPECT_STREQ(b->GetText(), "hi");
    struct Step {
        int key;
        Field* WidgetTest::*unused;
        int focused; // index
    };
    // Each row starts where the one before left the focus, the first from b, so their order
    // matters. Keys 9, 13 and 257 go forward, 256 and 266 go back, and both directions wrap: 9
    // takes c to a, 266 takes a to c.
    const std::vector<std::pair<int, Field*>> steps = {
        {9, c}, {9, a}, {266, c}, {256, b}, {13, c}, {257, a}, {256, c},
    };
    for (const auto& [k, expected] : steps) {
        key(k);
        EXPECT_EQ(panel.focusField, expected) << k;
        for (Field* f : {a, b, c}) EXPECT_EQ(f->Focused(), f == expected ? 1 : 0) << k;
    }
    // A click on none of the fields drops the focus, so the key after it must reach no field.
    down(300, 300);
    EXPECT_EQ(panel.focusField, nullptr);
    for (Field* f : {a, b, c}) EXPECT_EQ(f->Focused(), 0);
    key('x');
    for (Field* f : {a, c}) EXPECT_STREQ(f->GetText(), "");
    EXPECT_STREQ(b->GetText(), "hi");
}

TEST_F(PanelTest, OneFieldKeepsTheFocusOnTab) {
    Field* a = field(10, 10);
    ASSERT_EQ(panel.fields.append(a), 1);
    // Assigning the pointer does not tell the field it has the focus. Here the next field is the
    // same one, so the old focus has to be taken away before the new one is given; the other way
    // round the field would end unfocused.
    panel.focusField = a;
    key(9);
    EXPECT_EQ(panel.focusField, a);
    EXPECT_EQ(a->Focused(), 1);
}

TEST_F(PanelTest, FocusRingEnterMovesOnFromFieldsAndLastLines) {
    Field* f = field(10, 10);
    TextBox* box = textBox(10, 30, 2);
    Field* g = field(10, 60);
    for (DataEntry* e : {entry(0, f), entry(1, box), entry(0, g)})
        ASSERT_EQ(panel.entryRing.append(e), 1);
    panel.Render();
    down(12, 12);
    ASSERT_EQ(panel.focusEntry, panel.entryRing.at(0));
    key('a');
    EXPECT_STREQ(f->GetText(), "a");
    key(13);
    EXPECT_EQ(panel.focusEntry, panel.entryRing.at(1)) << "Enter in a field moves on";
    EXPECT_EQ(box->FocusedLine(), 0);
    key(13);
    EXPECT_EQ(panel.focusEntry, panel.entryRing.at(1)) << "to the box's next line";
    EXPECT_EQ(box->FocusedLine(), 1);
    key(13);
    EXPECT_EQ(panel.focusEntry, panel.entryRing.at(2)) << "off its last line to the next entry";
    EXPECT_EQ(box->FocusedLine(), -1);
    EXPECT_EQ(g->Focused(), 1);
    key(9);
    EXPECT_EQ(panel.focusEntry, panel.entryRing.at(0)) << "Tab wraps";
    key(266);
    EXPECT_EQ(panel.focusEntry, panel.entryRing.at(2));
    down(12, 41);
    EXPECT_EQ(panel.focusEntry, panel.entryRing.at(1)) << "a click in the box's second line";
    EXPECT_EQ(box->FocusedLine(), 1);
    EXPECT_EQ(g->Focused(), 0);
}

TEST_F(PanelTest, EnterNeverLeavesAListedTextBox) {
    TextBox* one = textBox(10, 10, 2);
    TextBox* two = textBox(10, 40, 2);
    ASSERT_EQ(panel.textBoxes.append(one), 1);
    ASSERT_EQ(panel.textBoxes.append(two), 1);
    down(12, 12);
    ASSERT_EQ(panel.focusTextBox, one);
    for (int expected : {1, 0, 1}) {
        key(13);
        EXPECT_EQ(panel.focusTextBox, one);
        EXPECT_EQ(one->FocusedLine(), expected);
    }
    key(9);
    EXPECT_EQ(panel.focusTextBox, two);
    EXPECT_EQ(two->FocusedLine(), 0);
    EXPECT_EQ(one->FocusedLine(), -1);
    key(256);
    EXPECT_EQ(panel.focusTextBox, one);
}

TEST_F(PanelTest, FocusOnAWidgetOutsideItsListDropsTheKey) {
    Field* listed = field(10, 10);
    Field* stray = field(10, 30);
    TextBox* box = textBox(10, 50, 2);
    ASSERT_EQ(panel.fields.append(listed), 1);
    ASSERT_EQ(panel.textBoxes.append(box), 1);
    // Both focus pointers are set to show their order: focusField is looked at first, and while it
    // is set the key does not get as far as the text box, even though the field is not in the
    // list. Clearing it lets the same key through.
    panel.focusField = stray;
    panel.focusTextBox = box;
    (void)box->Focus(0);
    key('q');
    EXPECT_STREQ(stray->GetText(), "");
    EXPECT_STREQ(box->GetField(0), "") << "the later stages do not run either";
    panel.focusField = nullptr;
    key('q');
    EXPECT_STREQ(box->GetField(0), "q");
}

TEST_F(PanelTest, ListsSelectOnClickAndScrollBoxesFollowThePointer) {
    auto* list = new ListBox("l", frame.get(), Rect(200, 10, 70, 40), fixed, fixed);
    owned.emplace_back(list, [](void* p) { delete static_cast<ListBox*>(p); });
    auto* box = new ScrollBox("s", frame.get(), Rect(300, 10, 70, 40), fixed, fixed, hot, 1);
    owned.emplace_back(box, [](void* p) { delete static_cast<ScrollBox*>(p); });
    // Six lines in a box 40 pixels high, with rows of 10, leave room to scroll.
    for (const char* t : {"a", "b", "c", "d", "e", "f"}) ASSERT_EQ(box->AddField(t), 1);
    ASSERT_EQ(panel.listBoxes.append(list), 1);
    ASSERT_EQ(panel.scrollBoxes.append(box), 1);
    panel.Render();
    // 15 pixels below the top with rows of 10 is row 1. The test adds no lines to this list, so
    // the row follows from the position alone.
    down(201, 25);
    EXPECT_EQ(list->GetState(), 1);
    ASSERT_EQ(box->Scroll(0), 1);
    down(301, 35);
    EXPECT_EQ(box->GetState(), 3) << "row 2 shows line 3";
    move(301, 15);
    EXPECT_EQ(box->GetHot(), 1);
    move(500, 15);
    EXPECT_EQ(box->GetHot(), -1);
    down(500, 15);
    EXPECT_EQ(list->GetState(), 1) << "a click elsewhere keeps the selections";
    EXPECT_EQ(box->GetState(), 3);
}

TEST_F(PanelTest, GreyAndRestore) {
    Button* pressed = button(10, 10);
    Button* grey = button(40, 10);
    ASSERT_EQ(panel.buttons.append(pressed), 1);
    ASSERT_EQ(panel.buttons.append(grey), 1);
    Button* toggle = button(70, 10);
    ASSERT_EQ(panel.toggles.append(toggle), 1);
    Field* f = field(10, 40);
    ASSERT_EQ(panel.fields.append(f), 1);
    IntRangeField* s = spin(120, 60, 3);
    ASSERT_EQ(panel.intRanges.append(s), 1);
    panel.Render();
    (void)pressed->SetState(1);
    (void)grey->SetState(2);
    (void)toggle->SetState(1);
    // The buttons start as 1 and 2 and both become 2. What they were before is not kept: the
    // restore brings both back as 0.
    send(Mgrey());
    EXPECT_EQ(states(panel.buttons), (std::vector<int>{2, 2}));
    EXPECT_EQ(toggle->GetState(), 1) << "toggles keep their look";
    EXPECT_EQ(s->left->GetState(), 2);
    EXPECT_EQ(s->right->GetState(), 2);
    EXPECT_EQ(f->Drawing(), 0);
    (void)f->SetText("zz");
    EXPECT_EQ(pixel(10, 41), 255) << "a halted field does not paint over what covers it";
    send(Mrestore());
    EXPECT_EQ(states(panel.buttons), (std::vector<int>{0, 0}));
    EXPECT_EQ(s->left->GetState(), 0);
    EXPECT_EQ(s->right->GetState(), 0);
    EXPECT_EQ(f->Drawing(), 1);
    EXPECT_EQ(pixel(10, 41), 50) << "redrawn";
}

// Two dialogs over the panel: the first to go leaves it grey and halted beneath the other,
// and only the last brings it back.
TEST_F(PanelTest, GreysNestAndTheLastRestoreBringsThePanelBack) {
    Button* b = button(10, 10);
    ASSERT_EQ(panel.buttons.append(b), 1);
    Field* f = field(10, 40);
    ASSERT_EQ(panel.fields.append(f), 1);
    panel.Render();
    // Two greys need two restores. After the first restore one grey is left, so the panel stays
    // greyed and its field halted.
    send(Mgrey());
    send(Mgrey());
    send(Mrestore());
    EXPECT_TRUE(panel.greyed());
    EXPECT_EQ(b->GetState(), 2) << "still grey under the second dialog";
    EXPECT_EQ(f->Drawing(), 0);
    (void)f->SetText("zz");
    EXPECT_EQ(pixel(10, 41), 255) << "what changes meanwhile is not drawn over the dialog";
    send(Mrestore());
    EXPECT_FALSE(panel.greyed());
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(f->Drawing(), 1);
    EXPECT_EQ(pixel(10, 41), 50) << "redrawn once the last has gone";
    // A restore with nothing over the panel brings it back as ever, and leaves no debt.
    send(Mrestore());
    // The extra restore must not count below zero: at -1 this grey would only bring the count back
    // to 0 and the button would stay up.
    send(Mgrey());
    EXPECT_EQ(b->GetState(), 2);
    send(Mrestore());
    EXPECT_EQ(b->GetState(), 0);
}

// What a screen sets while a dialog covers it, details that arrive say, paints nothing over
// the dialog, and the restore draws it: the dialog's picture gives back what was there before.
TEST_F(PanelTest, WhatChangesUnderADialogIsDrawnOnlyAtTheRestore) {
    // The functions run in the order build, change. Before build the widget pointers they capture
    // by reference are still null.
    struct Row {
        const char* why;
        std::function<Rect()> build; // enters the widget, gives its rectangle
        std::function<void()> change;
        // Each text is one line's pixels from left to right, with 7 columns for a glyph: "ab"
        // takes 14 and 56 dots fill up the 70. An empty text means the line is not checked.
        std::vector<std::string> shown; // its rows of text after the restore
    };
    IntRangeField* spinned = nullptr;
    TextBox* listed = nullptr;
    TextBox* entered = nullptr;
    const std::vector<Row> rows = {
        {"a spin field's value",
         [&] {
             spinned = new IntRangeField("n", frame.get(), Rect(120, 60, 21, 10), font,
                                         cursor.get(), 2, 0, 9);
             owned.emplace_back(spinned, [](void* p) { delete static_cast<IntRangeField*>(p); });
             (void)panel.intRanges.append(spinned);
             return Rect(120, 60, 21, 10);
         },
         [&] { (void)spinned->field->SetText(spinned->SetValue(7)); },
         {glyphs("7") + "..............", ""}},
        {"a text box of the panel's own list",
         [&] {
             listed = new TextBox("t", frame.get(), Rect(10, 100, 70, 20), font, cursor.get());
             owned.emplace_back(listed, [](void* p) { delete static_cast<TextBox*>(p); });
             (void)panel.textBoxes.append(listed);
             return Rect(10, 100, 70, 20);
         },
         [&] { (void)listed->SetText("ab\ncd"); },
         {glyphs("ab") + std::string(56, '.'), glyphs("cd") + std::string(56, '.')}},
        {"a text box shown through an entry",
         [&] {
             entered = new TextBox("t", frame.get(), Rect(10, 140, 70, 20), font, cursor.get());
             owned.emplace_back(entered, [](void* p) { delete static_cast<TextBox*>(p); });
             (void)panel.entries.append(entry(1, entered));
             return Rect(10, 140, 70, 20);
         },
         [&] { (void)entered->SetText("xyz"); },
         {glyphs("xyz") + std::string(49, '.'), std::string(70, '.')}},
    };
    // Widgets of earlier rows stay in the panel, so later rows grey and restore them too. The
    // rectangles do not overlap, which keeps the rows apart.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const Rect rect = r.build();
        panel.Render();
        send(Mgrey());
        // The dialog's picture over the widge
        ASSERT_EQ(frame->Fill(rect, 0), 1);
        r.change();
        // The fill with 0 reads back as '#', so a single other character means the change painted
        // while the panel was grey.
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            EXPECT_EQ(row(rect.x, y, rect.width), std::string(size_t(rect.width), '#'))
                << "drawn over the dialog at row " << y;
        send(Mrestore());
        for (size_t line = 0; line < r.shown.size(); ++line) {
            if (r.shown[line].empty()) continue;
            // Lines are 10 pixels high and the sample is taken 5 below each line's top, so y 100
            // gives pixel rows 105 and 115.
            EXPECT_EQ(row(rect.x, rect.y + 10 * int(line) + 5, rect.width), r.shown[line])
                << "line " << line << " after the restore";
        }
    }
}

TEST_F(PanelTest, OtherKindsAreLoggedOnce) {
    LogCapture log;
    send(Mtime());
    EXPECT_EQ(log.text(), "Panel::service got unexpected message: Mtime[0,0][]\n");
}

TEST_F(PanelTest, MousePanelHoldsAChannelOnTheMouse) {
    LogCapture log;
    ErrorList errors;
    QueueBus mouse("M", &errors);
    {
        MousePanel mp(&mouse);
        ASSERT_NE(mp.mouseChannel, nullptr);
        Mmouse_move m(5, 6);
        EXPECT_EQ(mouse.route(m), &mp);
        mp.service(&m);
        EXPECT_EQ(display->CursorRect().Origin(), Point(5, 6));
        // Closes the channel, after which the bus finds no receiver. The destructor calls stop()
        // again, as the log shows, so stop() has to cope with a channel that is already gone.
        mp.stop();
        EXPECT_EQ(mp.mouseChannel, nullptr);
        EXPECT_EQ(mouse.route(m), nullptr);
    }
    EXPECT_EQ(log.text(), "MousePanel\nMousePanel::stop()\n~MousePanel\nMousePanel::stop()\n");
}

TEST_F(PanelTest, MousePanelOpensOnTheOneMouseEndpoint) {
    ErrorList errors;
    MouseBus mouse("M", &errors);
    // A MousePanel made without a bus takes this global one, so it has to be set before the panel
    // is built.
    mouseBus = &mouse;
    {
        MousePanel mp;
        ASSERT_NE(mp.mouseChannel, nullptr);
        Mmouse_move m(7, 8);
        EXPECT_EQ(mouse.route(m), &mp);
    }
    // No stop() was called this time; the destructor alone must have closed the channel.
    Mmouse_move m(7, 8);
    EXPECT_EQ(mouse.route(m), nullptr) << "closed with the panel";
    // The bus is a local of this test, so the global must not keep pointing at it afterwards.
    mouseBus = nullptr;
}

} // namespace
