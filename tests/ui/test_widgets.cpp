/*
 * Drives the toolkit's widgets with keys, clicks and drags, then checks their return values, their
 * state and the pixels they leave on the emulated screen. The fixture builds a new display, frame
 * and set of fonts for each test, so nothing carries over from one test to the next. SetUp clears
 * the frame to black, so '#' in a row often means that no widget has painted there; tests that
 * need contrast fill the frame white first. Expected positions are sums of glyph, thumb and cursor
 * widths from the fixture's pictures, so changing a picture's size there breaks the numbers here.
 */
#include "tests/ui/widget_fixture.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/TextBox.h"

#include <vector>

namespace {

// The named keys other than backspace lie above 255, so they cannot collide with a character code
// sent through the same NewChar.
constexpr int kBackspace = 8, kLeft = 258, kRight = 259, kHome = 260, kEnd = 261, kDel = 265;

using FieldTest = WidgetTest;

TEST_F(FieldTest, CapacityComesFromTheSmallestGlyph) {
    struct Case {
        // A pointer to member lets the table name a fixture font, which the loop reads through
        // this. It needs the fonts to be public in WidgetTest: a derived test may not form such a
        // pointer to a protected member.
        Font* WidgetTest::*font;
        int width;
        int capacity;
    };
    const Case cases[] = {
        {&WidgetTest::fixed, 100, 14}, // 100 / 7
        {&WidgetTest::fixed, 6, 0},    // narrower than one glyph
        {&WidgetTest::font, 100, 33},  // the 3-pixel 'i' decides
    };
    for (const auto& c : cases) {
        Field field("f", frame.get(), Rect(0, 0, c.width, 10), this->*c.font, cursor.get());
        EXPECT_EQ(field.Capacity(), c.capacity) << c.width;
        // A field too narrow for one glyph has capacity 0, and that does not count as an error.
        EXPECT_EQ(field.ErrorText(), nullptr);
    }
    Field full("f", frame.get(), Rect(0, 0, 100, 10), fixed, cursor.get());
    // The return value stays 1 for the 15th key too, so a caller cannot tell from it that the
    // field was full.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(full.NewChar('a' + i), 1);
    EXPECT_STREQ(full.GetText(), "abcdefghijklmn") << "the 15th key is ignored";
    EXPECT_EQ(full.Cursor(), 14);
}

TEST_F(FieldTest, KeysEditAndMoveTheCursor) {
    struct Case {
        const char* why;
        std::vector<int> keys;
        const char* text;
        int cursor;
    };
    // Each row lists the keys, then the text and cursor they must leave. In the insert row, 'a'
    // and 'c' put the cursor at 2, left moves it to 1, and 'b' goes in there and advances it to 2.
    const Case cases[] = {
        {"typing", {'a', 'b', 'c'}, "abc", 3},
        {"home then right", {'a', 'b', 'c', kHome, kRight}, "abc", 1},
        {"insert at the cursor", {'a', 'c', kLeft, 'b'}, "abc", 2},
        {"backspace", {'a', 'b', 'c', kLeft, kBackspace}, "ac", 1},
        {"backspace at the start", {'a', kHome, kBackspace}, "a", 0},
        {"delete", {'a', 'b', 'c', kHome, kDel}, "bc", 0},
        {"delete at the end", {'a', 'b', kEnd, kDel}, "ab", 2},
        {"left past the start", {'a', kLeft, kLeft, kLeft}, "a", 0},
        {"right past the end", {'a', kRight, kRight}, "a", 1},
        {"blank and tilde are printable", {' ', '~'}, " ~", 2},
        {"codes that do nothing", {'a', 0, 9, 13, 27, 127, 256, 257, 262, 266, 272, 400}, "a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new field for each case keeps one row's text and cursor out of the next.
        Field field("f", frame.get(), Rect(0, 0, 100, 10), fixed, cursor.get());
        for (int k : c.keys) EXPECT_EQ(field.NewChar(k), 1) << k;
        EXPECT_STREQ(field.GetText(), c.text);
        EXPECT_EQ(field.Cursor(), c.cursor);
    }
}

TEST_F(FieldTest, SetTextCutsAtCapacityAndClearEmpties) {
    Field field("f", frame.get(), Rect(0, 0, 35, 10), fixed, cursor.get()); // 5 characters
    EXPECT_EQ(field.SetText("abcdefgh"), 1);
    EXPECT_STREQ(field.GetText(), "abcde");
    // The cursor lands after the last character kept, not at the length of the string passed in.
    EXPECT_EQ(field.Cursor(), 5);
    EXPECT_EQ(field.Clear(), 1);
    EXPECT_STREQ(field.GetText(), "");
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_EQ(field.Scroll(), 0);
}

TEST_F(FieldTest, DrawsTextOnWhiteWithTheCursorXored) {
    Field field("f", frame.get(), Rect(10, 10, 40, 10), font, cursor.get());
    (void)field.SetText("ab");
    // Row 12 lies inside the field, which covers y 10 to 19, and still shows the black of the
    // cleared frame.
    EXPECT_EQ(row(10, 12, 40), std::string(40, '#')) << "nothing drawn before Render";
    EXPECT_EQ(field.Render(), 1);
    // Two 7-pixel glyphs take 14 of the 40 pixels, and the field paints the other 26 white.
    EXPECT_EQ(row(10, 12, 40), glyphs("ab") + std::string(26, '.'));
    (void)field.Focus(1);
    // The text cursor is one pixel wide with value 255, so XOR turns the white pixel after the
    // text into 0, black.
    EXPECT_EQ(row(10, 12, 40), glyphs("ab") + "#" + std::string(25, '.'));
    (void)field.MoveCursor(-1);
    std::string shown = glyphs("ab") + std::string(26, '.');
    // Moving left puts the cursor at pixel 7, the first of 'b': 98 XOR 255 is 157, which row()
    // shows as '?'. The old cursor pixel must be white again.
    shown[7] = '?'; // 'b' XOR the cursor
    EXPECT_EQ(row(10, 12, 40), shown);
    field.HaltRender();
    (void)field.SetText("ccc");
    EXPECT_EQ(row(10, 12, 40), shown) << "a halted field does not draw";
}

TEST_F(FieldTest, BorderIsDrawnTwoPixelsOutside) {
    Field field("f", frame.get(), Rect(20, 20, 30, 10), font, cursor.get(), 0, 1);
    (void)frame->Fill(Rect(0, 0, 100, 100), 1);
    EXPECT_EQ(field.Render(), 1);
    // The outline runs from x 18 to 51: the field's 30 pixels and two more on either side make 34.
    // The white at both ends proves that it goes no further.
    EXPECT_EQ(row(17, 18, 36), "." + std::string(34, '#') + ".");
    EXPECT_EQ(row(17, 19, 4), ".#..") << "one pixel between the outline and the text";
}

TEST_F(FieldTest, ScrollKeepsTheCursorInView) {
    Field field("f", frame.get(), Rect(10, 10, 35, 10), font, cursor.get());
    (void)field.Render();
    (void)field.Focus(1);
    for (char c : std::string("abcdefgh")) (void)field.NewChar(c);
    // Eight glyphs of 7 pixels and the 1-pixel cursor need 57 pixels; 57 - 35 leaves 22 to scroll.
    EXPECT_EQ(field.Scroll(), 22) << "cursor at the right edge: 8 glyphs and the cursor";
    // a, b, c and d are cut or scrolled out at the left; e to h and the cursor show.
    EXPECT_EQ(row(10, 12, 35), std::string(6, '.') + glyphs("efgh") + "#");
    (void)field.NewChar(kHome);
    EXPECT_EQ(field.Scroll(), 0);
    std::string start = glyphs("abcde");
    start[0] = '?';
    EXPECT_EQ(row(10, 12, 35), start);

    (void)field.SetText("abcdefghjk");
    // The text leaves out 'i', so its ten glyphs are all 7 wide: 70 + 1 - 35 = 36.
    EXPECT_EQ(field.Scroll(), 36);
    for (int i = 0; i < 3; ++i) (void)field.NewChar(kLeft);
    // Three steps left put the cursor at character 7, pixel 49, which is 13 pixels into the view.
    EXPECT_EQ(field.Scroll(), 36) << "still more than a glyph from the left edge";
    (void)field.NewChar(kLeft);
    EXPECT_EQ(field.Cursor(), 6);
    // Character 6 starts at pixel 42, only 6 into the view, so the scroll drops to 42 - 35 = 7.
    EXPECT_EQ(field.Scroll(), 7) << "within a glyph of the edge: five characters before show";
    // The cursor after f would stand past the right edge: it stands on the edge, and the
    // frame beside the field is left as it was.
    std::string edge = glyphs("bcdef") + "#";
    edge[34] = '?';
    // Reads 36 pixels, one more than the field is wide, so that a cursor drawn past the edge would
    // change the last '#'.
    EXPECT_EQ(row(10, 12, 36), edge);
}

TEST_F(FieldTest, ClickPutsTheCursorOnTheCharacterUnderThePointer) {
    Field field("f", frame.get(), Rect(10, 10, 35, 10), font, cursor.get());
    (void)field.Render();
    (void)field.SetText("abc");
    struct Case {
        int x;
        int cursor;
        const char* why;
    };
    // Offsets are relative to the field. Pixel 11 is 4 pixels into the second glyph, which starts
    // at 7, so the cursor goes after it, to 2.
    const Case cases[] = {
        {0, 0, "the left edge"},
        {3, 0, "3 pixels into the first glyph"},
        {4, 1, "more than 3 pixels in"},
        {11, 2, "in the second glyph"},
        {30, 3, "beyond the end of the text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Point at = field.HitTest(Point(10 + c.x, 15));
        EXPECT_EQ(at, Point(c.x, 5));
        EXPECT_EQ(field.Focus(at), 1);
        EXPECT_EQ(field.Cursor(), c.cursor);
        EXPECT_EQ(field.Focused(), 1);
    }
    // The field covers x 10 to 44, so 45 is the first pixel outside. HitTest answers (-1, -1)
    // there, and Focus takes that same point as a click elsewhere and drops the focus.
    EXPECT_EQ(field.HitTest(Point(45, 15)), Point(-1, -1));
    (void)field.Focus(Point(-1, -1));
    EXPECT_EQ(field.Focused(), 0);

    // Scrolled by 22 pixels: a click 8 pixels in is pixel 30 of the text, in 'e' (28 to 34).
    (void)field.SetText("abcdefgh");
    (void)field.Focus(1);
    // An assertion, because the click below is worked out from this scroll.
    ASSERT_EQ(field.Scroll(), 22);
    (void)field.Focus(Point(8, 0));
    EXPECT_EQ(field.Cursor(), 4) << "the character under the pointer, not the scroll's start";
}

TEST_F(FieldTest, CentredTextStandsInTheMiddle) {
    Field field("f", frame.get(), Rect(10, 10, 35, 10), font, cursor.get(), 1);
    (void)field.Render();
    (void)field.SetText("a");
    // A negative scroll moves the text right: (7 - 35) / 2 = -14, leaving 14 white pixels on
    // either side of the glyph.
    EXPECT_EQ(field.Scroll(), (7 - 35) / 2);
    EXPECT_EQ(row(10, 12, 35), std::string(14, '.') + glyphs("a") + std::string(14, '.'));
}

using ButtonTest = WidgetTest;

TEST_F(ButtonTest, DrawsOnlyOnceRenderedAndHitsItsRectangle) {
    Button b("b", frame.get(), Rect(50, 50, 20, 10), triple.down, triple.grey, triple.up);
    // A state set before Render is kept without drawing, and Render then paints that look.
    EXPECT_EQ(b.SetState(2), 1);
    EXPECT_EQ(pixel(50, 50), 0) << "nothing drawn before Render";
    EXPECT_EQ(b.Render(), 1);
    EXPECT_EQ(pixel(50, 50), 13) << "the grey look";
    struct Look {
        int state;
        int pixel;
    };
    for (Look l : {Look{0, 11}, Look{1, 12}, Look{2, 13}}) {
        EXPECT_EQ(b.SetState(l.state), 1);
        EXPECT_EQ(b.GetState(), l.state);
        // (69, 59) is the last pixel of the 20 by 10 button, so the whole look must have been
        // redrawn.
        EXPECT_EQ(pixel(69, 59), l.pixel);
    }
    struct Hit {
        Point p;
        int hit;
    };
    // The left and top edges belong to the button; x 70 and y 60, its origin plus its size, do
    // not.
    for (Hit h : {Hit{{50, 50}, 1}, Hit{{69, 59}, 1}, Hit{{70, 55}, 0}, Hit{{55, 60}, 0},
                  Hit{{49, 55}, 0}}) {
        EXPECT_EQ(b.HitTest(h.p), h.hit) << h.p.x << "," << h.p.y;
    }
}

using OverlayTest = WidgetTest;

TEST_F(OverlayTest, ShowSavesAndHideRestores) {
    (void)frame->Fill(Rect(0, 0, 100, 100), 1);
    BitMap ground("ground");
    Overlay over(frame.get(), &ground, Point(10, 10));
    // The size comes from the picture, which is 30 by 20.
    EXPECT_EQ(over.GetRect(), Rect(10, 10, 30, 20));
    EXPECT_EQ(over.Show(0), 0);
    EXPECT_STREQ(over.ErrorText(), "No saved image in Overlay::Show");
    EXPECT_EQ(over.Show(1), 1);
    EXPECT_EQ(pixel(10, 10), 80);
    // Saving again would store the overlay's own pixels over the area saved beneath it, so a
    // second Show(1) is refused until Show(0) has put the area back.
    EXPECT_EQ(over.Show(1), 0);
    EXPECT_STREQ(over.ErrorText(), "Saved area present in Overlay::Show");
    EXPECT_TRUE(over.Saved()) << "the first save stays";
    EXPECT_EQ(over.Show(0), 1);
    EXPECT_EQ(pixel(10, 10), 255);
    EXPECT_EQ(pixel(39, 29), 255);
    // A successful call clears the error left by the refused one.
    EXPECT_EQ(over.ErrorText(), nullptr);
}

TEST_F(OverlayTest, DestroyingAShownOverlayPutsTheAreaBack) {
    (void)frame->Fill(Rect(0, 0, 100, 100), 1);
    {
        // Built from a rectangle instead of a picture, the overlay paints black. Show(0) is never
        // called: leaving the scope must restore the area.
        Overlay black(frame.get(), Rect(5, 5, 10, 10));
        EXPECT_EQ(black.Show(1), 1);
        EXPECT_EQ(pixel(5, 5), 0);
        EXPECT_EQ(pixel(14, 14), 0);
        EXPECT_EQ(pixel(15, 15), 255);
    }
    EXPECT_EQ(pixel(5, 5), 255);
    EXPECT_EQ(pixel(14, 14), 255);
}

TEST_F(OverlayTest, GroundDrawsAndErases) {
    (void)frame->Fill(Rect(0, 0, 100, 100), 1);
    BitMap picture("ground");
    Ground g(frame.get(), &picture, Point(20, 30));
    EXPECT_EQ(g.Show(1), 1);
    EXPECT_EQ(pixel(20, 30), 80);
    EXPECT_EQ(pixel(49, 49), 80);
    EXPECT_EQ(pixel(50, 49), 255);
    EXPECT_EQ(g.Show(0), 1);
    // Unlike an Overlay, a Ground saves nothing: Show(0) paints its rectangle black, though the
    // frame was white before.
    EXPECT_EQ(pixel(20, 30), 0);
    EXPECT_EQ(pixel(49, 49), 0);
    EXPECT_EQ(pixel(50, 49), 255);
}

using SliderTest = WidgetTest;

TEST_F(SliderTest, PositionsMustBeOrderedWithinTheTrack) {
    BitMap thumb("thumb");
    Slider s(frame.get(), &thumb, Point(100, 200), 100, 10);
    struct Case {
        int low, high, ok;
    };
    // A pair is accepted when 0 <= low < high <= 10, the number of steps; equal positions are
    // refused as well.
    for (Case c : {Case{0, 10, 1}, Case{3, 3, 0}, Case{0, 11, 0}, Case{-1, 5, 0}, Case{5, 4, 0},
                   Case{2, 7, 1}}) {
        EXPECT_EQ(s.SetPositions(int16_t(c.low), int16_t(c.high)), c.ok) << c.low << "," << c.high;
        if (!c.ok) {
            EXPECT_STREQ(s.ErrorText(), "Invalid slider positions");
        }
    }
    int16_t low = 0, high = 0;
    s.GetValues(&low, &high);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 7);
}

TEST_F(SliderTest, DraggingStopsShortOfTheOtherThumbAndReleaseSnaps) {
    (void)frame->Fill(Rect(0, 150, 640, 100), 1);
    BitMap thumb("thumb"); // 8 wide
    // The track is 100 pixels long with 10 steps, so a step is 10 pixels. The thumbs start at both
    // ends, each centred on its position: the low one covers x 96 to 103. In Mouse, 2 is button
    // down, 1 a move and 3 the release.
    Slider s(frame.get(), &thumb, Point(100, 200), 100, 10);
    EXPECT_EQ(s.Mouse(1, Point(100, 202)), 0) << "a move without a drag";
    EXPECT_EQ(pixel(96, 200), 70) << "the first event draws the thumbs";
    EXPECT_EQ(pixel(196, 200), 70);
    EXPECT_EQ(s.Mouse(2, Point(150, 202)), 0) << "down beside both thumbs";
    EXPECT_EQ(s.Mouse(1, Point(160, 202)), 0) << "and the moves after it";

    EXPECT_EQ(s.Mouse(2, Point(101, 202)), 1);
    EXPECT_EQ(s.Mouse(1, Point(300, 202)), 1);
    // The pointer asks for 199, but the low thumb stops at 100 - 8 = 92.
    EXPECT_EQ(s.Low(), 92) << "one thumb width below the high thumb";
    EXPECT_EQ(pixel(96, 200), 255) << "the track shows again where the thumb was";
    EXPECT_EQ(s.Mouse(1, Point(145, 202)), 1);
    // The drag keeps the grip: the thumb was taken at 101, one pixel right of its centre, so 145
    // gives 145 - 101 = 44.
    EXPECT_EQ(s.Low(), 44);
    EXPECT_EQ(s.Mouse(3, Point(145, 202)), 1);
    EXPECT_EQ(s.Low(), 40) << "44 snaps down";
    EXPECT_EQ(s.Mouse(1, Point(170, 202)), 0) << "dropped";

    EXPECT_EQ(s.Mouse(2, Point(141, 203)), 1);
    EXPECT_EQ(s.Mouse(1, Point(146, 203)), 1);
    EXPECT_EQ(s.Mouse(3, Point(146, 203)), 1);
    EXPECT_EQ(s.Low(), 50) << "45 snaps up";

    EXPECT_EQ(s.Mouse(2, Point(200, 203)), 1) << "the high thumb";
    EXPECT_EQ(s.Mouse(1, Point(0, 203)), 1);
    // The high thumb is held one thumb width above the low one: 50 + 8.
    EXPECT_EQ(s.High(), 58);
    EXPECT_EQ(s.Mouse(3, Point(0, 203)), 1);
    EXPECT_EQ(s.High(), 60);
    int16_t low, high;
    s.GetValues(&low, &high);
    // GetValues counts steps while Low and High are pixels: 50 and 60 become 5 and 6.
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 6);
}

TEST_F(SliderTest, ReleaseOntoTheOtherThumbStepsBack) {
    BitMap thin("thin"); // 4 wide: the low thumb can come within half a step of the high one
    Slider s(frame.get(), &thin, Point(100, 200), 100, 10);
    ASSERT_EQ(s.SetPositions(0, 5), 1);
    (void)s.Render();
    EXPECT_EQ(s.Mouse(2, Point(100, 201)), 1);
    EXPECT_EQ(s.Mouse(1, Point(160, 201)), 1);
    // The high thumb is at 50, so the low one stops at 50 - 4 = 46, which rounds up to 50. An
    // 8-pixel thumb would stop at 42 and snap to 40, never reaching this case.
    EXPECT_EQ(s.Low(), 46);
    EXPECT_EQ(s.Mouse(3, Point(160, 201)), 1);
    EXPECT_EQ(s.Low(), 40) << "50 would meet the high thumb: one step short";
    EXPECT_EQ(s.High(), 50);
}

using DataEntryTest = WidgetTest;

TEST_F(DataEntryTest, FieldEntryLeavesEnterToThePanel) {
    Field field("f", frame.get(), Rect(0, 0, 100, 10), fixed, cursor.get());
    DataEntry entry(0, &field);
    // Starts at neither 0 nor 1, so the check below proves that NewChar writes it.
    int used = 7;
    (void)entry.NewChar(13, &used);
    EXPECT_EQ(used, 0);
    EXPECT_STREQ(field.GetText(), "");
    (void)entry.NewChar('x', &used);
    EXPECT_EQ(used, 1);
    EXPECT_STREQ(field.GetText(), "x");
    entry.FocusOn();
    EXPECT_EQ(field.Focused(), 1);
    entry.FocusOff();
    EXPECT_EQ(field.Focused(), 0);
}

TEST_F(DataEntryTest, TextBoxEntryStepsLinesThenGivesUpEnter) {
    TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
    // Three lines of the 10-pixel font fit in 30 pixels; the Enter count below depends on it.
    ASSERT_EQ(box.GetCount(), 3);
    DataEntry entry(1, &box);
    (void)box.Focus(2);
    entry.FocusOn();
    EXPECT_EQ(box.FocusedLine(), 0) << "FocusOn goes to the first line";
    int used = 0;
    (void)entry.NewChar(13, &used);
    EXPECT_EQ(used, 1);
    (void)entry.NewChar(13, &used);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(box.FocusedLine(), 2);
    (void)entry.NewChar(13, &used);
    // Enter on the last line is handed back to the caller, and the box gives up its focus.
    EXPECT_EQ(used, 0);
    EXPECT_EQ(box.FocusedLine(), -1);
}

TEST_F(DataEntryTest, UnknownTypeOnlyLogs) {
    // Must stand before the calls below, so that their messages reach the file it reads back.
    LogCapture log;
    Field field("f", frame.get(), Rect(0, 0, 100, 10), fixed, cursor.get());
    DataEntry entry(2, &field);
    EXPECT_EQ(entry.Render(), 0);
    entry.HaltRender();
    EXPECT_EQ(entry.HitTest(Point(1, 1)), Point(-1, -1));
    EXPECT_EQ(entry.Focus(Point(1, 1)), 0);
    entry.FocusOff();
    entry.FocusOn();
    int used = 0;
    (void)entry.NewChar('a', &used);
    // The key is reported as used although no widget received it.
    EXPECT_EQ(used, 1);
    // The whole log is compared, so each call must write exactly one line, in the order made
    // above, and the constructor none.
    EXPECT_EQ(log.text(), "DataEntry::Render - unexpected type 2\n"
                          "DataEntry::HaltRender - unexpected type 2\n"
                          "DataEntry::HitTest - unexpected type 2\n"
                          "DataEntry::Focus(point) - unexpected type 2\n"
                          "DataEntry::FocusOff - unexpected type 2\n"
                          "DataEntry::FocusOn - unexpected type 2\n"
                          "DataEntry::NewChar - unexpected type 2\n");
    EXPECT_STREQ(field.GetText(), "");
    EXPECT_EQ(field.Focused(), 0);
    EXPECT_EQ(field.Drawing(), 0);
}

} // namespace
