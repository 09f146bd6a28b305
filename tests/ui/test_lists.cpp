/*
 * Drives text, list and scroll boxes through their public calls and compares the stored lines, the
 * text given back, the selection and the pixels drawn. Many tests are tables: a loop builds a new
 * widget for a row, applies its text, keys or options and checks the outcome. For a text box the
 * path is SetText, Focus, NewChar for each key, then GetText and GetField; focus has to come
 * before the keys, which go to the focused line. The expected line counts and breaks follow from
 * the box sizes and the glyph widths of the fixture's fonts.
 */
#include "tests/ui/widget_fixture.h"
#include "ui/Field.h"
#include "ui/ListBox.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"
#include "ui/keyboard.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using TextBoxTest = WidgetTest;

std::vector<std::string> lines_of(TextBox& box) {
    std::vector<std::string> all;
    for (int i = 0; i < box.GetCount(); ++i) all.push_back(box.GetField(i));
    return all;
}

TEST_F(TextBoxTest, SetTextSkipsEmptyPiecesAndKeepsLaterLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* why;
        const char* text;
        int result;
        Lines lines;
        const char* error;
    };
    const Case cases[] = {
        {"one piece a line", "ab\ncd", 1, {"ab", "cd", "old", "old"}, nullptr},
        {"two newlines in a row", "ab\n\ncd\n", 1, {"ab", "cd", "old", "old"}, nullptr},
        {"leading newline", "\nab", 1, {"ab", "old", "old", "old"}, nullptr},
        {"too many pieces",
         "a\nb\nc\nd\ne",
         0,
         {"a", "b", "c", "d"},
         "TextBox::SetText - too many lines"},
        {"nothing", "", 1, {"old", "old", "old", "old"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A height of 40 over the fixed font's 10 gives the four lines. Filling them with "old"
        // first shows which ones SetText leaves alone.
        TextBox box("t", frame.get(), Rect(0, 0, 100, 40), fixed, cursor.get());
        ASSERT_EQ(box.GetCount(), 4);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(box.SetField(i, "old"), 1);
        // Passed from a copy, so a SetText that cut the text up in place would be caught by the
        // comparison with the literal.
        std::string text = c.text;
        EXPECT_EQ(box.SetText(text.c_str()), c.result);
        EXPECT_EQ(text, c.text) << "the caller's text is left as it was";
        EXPECT_EQ(lines_of(box), c.lines);
        if (c.error)
            EXPECT_STREQ(box.ErrorText(), c.error);
        else
            EXPECT_EQ(box.ErrorText(), nullptr);
    }
}

TEST_F(TextBoxTest, GetTextJoinsLinesAndCutsAtTheLength) {
    // n counts characters without the terminator. The lines "x", "" and "" join to "x\n\n", three
    // characters, so 3 is enough and 2 cuts the text to "x\n" with an error. Without wrap each
    // line counts, so the two empty ones give two breaks; with wrap the empty lines at the end add
    // nothing and the text is "x".
    const struct {
        TextBox::Wrap wrap;
        int n;
        const char* text;
        const char* error;
        const char* why;
    } rows[] = {
        {TextBox::Wrap::No, 10, "x\n\n", nullptr, "kept lines: each empty line is one"},
        {TextBox::Wrap::No, 3, "x\n\n", nullptr, "exactly the length"},
        {TextBox::Wrap::No, 2, "x\n", "TextBox::GetText - too much text", "one short"},
        {TextBox::Wrap::No, 0, "", "TextBox::GetText - too much text", "no room at all"},
        {TextBox::Wrap::Yes, 10, "x", nullptr, "laid-out lines: the room below is no text"},
        {TextBox::Wrap::Yes, 0, "", "TextBox::GetText - too much text", ""},
    };
    for (const auto& r : rows) {
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
        box.SetWrap(r.wrap);
        ASSERT_EQ(box.SetField(0, "x"), 1);
        char buffer[16];
        // The stars make an untouched buffer differ from the expected text, even where that is
        // empty, as with a length of 0.
        std::memset(buffer, '*', sizeof buffer);
        (void)box.GetText(buffer, r.n);
        EXPECT_STREQ(buffer, r.text) << r.why;
        if (r.error)
            EXPECT_STREQ(box.ErrorText(), r.error) << r.why;
        else
            EXPECT_EQ(box.ErrorText(), nullptr) << r.why;
    }
}

std::string text_of(TextBox& box) {
    // The length passed leaves one byte for the terminator. The result is ignored, so a text over
    // 511 characters would come back cut.
    char buffer[512];
    (void)box.GetText(buffer, sizeof buffer - 1);
    return buffer;
}

// Three lines of 14 characters of the fixed font, each as many as the line holds.
TEST_F(TextBoxTest, ATextIsLaidOverTheLinesAndComesBackWhole) {
    using Lines = std::vector<std::string>;
    // The fixed font is 7 wide, so 100 pixels hold 14 letters and three lines hold 42: forty W's
    // lie as 14, 14 and 12, while fifty leave 8 without a line.
    const std::string w14(14, 'W'), w40(40, 'W');
    // GetText writes a newline where the text had one and none where the box broke a line. "aaaa
    // bbbb cc dd" is 15 letters, one too many, so it breaks after the 13th, a blank. "aaaa bbbb
    // cccc" is exactly 14, and the blank that follows it goes to the next line.
    const struct {
        std::string text;
        int result;
        Lines lines;
        std::string back;
        const char* why;
    } rows[] = {
        {"short", 1, {"short", "", ""}, "short", "the lines below are room, not lines"},
        {"aaaa bbbb cc dd",
         1,
         {"aaaa bbbb cc ", "dd", ""},
         "aaaa bbbb cc dd",
         "broken after the last blank that lets the line fit"},
        {"aaaa bbbb cccc dddd",
         1,
         {"aaaa bbbb cccc", " dddd", ""},
         "aaaa bbbb cccc dddd",
         "a line exactly as wide as the box keeps its last word"},
        {w40, 1, {w14, w14, std::string(12, 'W')}, w40, "a word wider than a line goes on below"},
        {"ab\ncd", 1, {"ab", "cd", ""}, "ab\ncd", "the text's own breaks stay"},
        {"aaaa bbbb cc dd\nxy",
         1,
         {"aaaa bbbb cc ", "dd", "xy"},
         "aaaa bbbb cc dd\nxy",
         "a laid-out line, then one of the text's"},
        {std::string(50, 'W'),
         0,
         {w14, w14, w14},
         std::string(50, 'W'),
         "more than the lines hold: they are filled and the error says so, and the text left "
         "alone goes back whole"},
    };
    for (const auto& r : rows) {
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
        ASSERT_EQ(box.GetCount(), 3);
        ASSERT_EQ(box.Line(0)->Capacity(), 14);
        EXPECT_EQ(box.SetText(r.text.c_str()), r.result) << r.why;
        EXPECT_EQ(lines_of(box), r.lines) << r.why;
        EXPECT_EQ(text_of(box), r.back) << r.why;
    }
}

// The font of narrow and wide letters: a line holds ten W's but has room for 33 characters.
TEST_F(TextBoxTest, ALineAsWideAsTheBoxAndOneLongerThanItShows) {
    using Lines = std::vector<std::string>;
    // A W is 10 pixels wide, so ten fill a line of 100. "WWWWW WWWWi" is 90 for the W's, 7 for the
    // blank and 3 for the i, again 100.
    const std::string w10(10, 'W'), w40(40, 'W');
    const struct {
        std::string text;
        int result;
        Lines lines;
        const char* why;
    } rows[] = {
        {"WWWWW WWWWi xx",
         1,
         {"WWWWW WWWWi ", "xx", ""},
         "100 pixels of letters fill the line: its last word stays on it"},
        {w40,
         0,
         {w10, w10, w10},
         "more than the lines show: the last shows what it can from its start, the error says "
         "so, and the text left alone goes back whole"},
    };
    for (const auto& r : rows) {
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), font, cursor.get());
        // Capacity is 100 / 3, counted with the narrowest letter, so it does not say how much of a
        // given text fits. The layout has to go by pixel width, which stops at ten W's.
        ASSERT_EQ(box.Line(0)->Capacity(), 33);
        EXPECT_EQ(box.SetText(r.text.c_str()), r.result) << r.why;
        EXPECT_EQ(lines_of(box), r.lines) << r.why;
        EXPECT_EQ(text_of(box), r.text) << r.why;
        for (int i = 0; i < box.GetCount(); ++i) EXPECT_EQ(box.Line(i)->Scroll(), 0) << r.why;
    }
}

// A row of keys typed into a text box: the text set first, the line focused, the keys, the
// limit, and what the box then saves and shows.
struct TypedRow {
    std::string text;
    int line;
    std::vector<int> keys;
    // 0 sets no limit. Otherwise it is the number of characters, line breaks counted, up to which
    // keys may lengthen the text.
    int limit;
    std::string back;
    std::vector<std::string> lines;
    const char* why;
};

// Each char is widened to int as it is, which suits ASCII: where char is signed, a byte above 127
// would come out negative.
std::vector<int> typed(const std::string& text) {
    return std::vector<int>(text.begin(), text.end());
}

// Sets the row's text and limit, types its keys (each one taken) and checks what the box
// saves and shows.
void typeRow(TextBox& box, const TypedRow& r) {
    (void)box.SetText(r.text.c_str());
    // Set after the text, since some rows start with a text longer than the limit. The result of
    // SetText is ignored because a text longer than the lines returns 0.
    box.SetLimit(r.limit);
    // The cursor is where SetText left it, at the line's end, so a row that does not begin with
    // Home types after the text: "ab" and a 'z' give "abz". A failed ASSERT leaves this helper
    // only, and the calling loop goes on with the next row.
    ASSERT_EQ(box.Focus(r.line), 1) << r.why;
    for (int key : r.keys) {
        int used = 0;
        // NewChar returns 1 for a key the box refuses as well, so a refusal is seen in the text
        // and the lines, not in this result.
        EXPECT_EQ(box.NewChar(key, &used, 0), 1) << r.why;
    }
    EXPECT_EQ(text_of(box), r.back) << r.why;
    EXPECT_EQ(lines_of(box), r.lines) << r.why;
}

// The keys a player types, on a box of three lines of 14 characters.
TEST_F(TextBoxTest, TypingLaysThePlayersLineOutAgainAndLosesNothing) {
    const std::string w20(20, 'W');
    const TypedRow rows[] = {
        {"aaaa bbbb cccc",
         0,
         {kKeyHome, 'X'},
         0,
         "Xaaaa bbbb cccc",
         {"Xaaaa bbbb ", "cccc", ""},
         "one letter at the start: the last word moves down, no break is written in"},
        {w20,
         1,
         {kKeyHome, kKeyBackspace},
         0,
         std::string(19, 'W'),
         {std::string(14, 'W'), std::string(5, 'W'), ""},
         "backspace at a line's start takes the letter above"},
        {w20,
         0,
         {kKeyEnd, kKeyDel},
         0,
         std::string(19, 'W'),
         {std::string(14, 'W'), std::string(5, 'W'), ""},
         "delete at a line's end takes the letter below"},
        {w20,
         1,
         {kKeyHome, kKeyLeft, 'x'},
         0,
         std::string(13, 'W') + "x" + std::string(7, 'W'),
         {std::string(13, 'W') + "x", std::string(7, 'W'), ""},
         "left goes on to the line above"},
        {"",
         0,
         typed(std::string(20, 'a')),
         0,
         std::string(20, 'a'),
         {std::string(14, 'a'), std::string(6, 'a'), ""},
         "typing past the end goes on below"},
        {"",
         0,
         {'a', 'b', kKeyEnter, 'c', 'd'},
         0,
         "ab\ncd",
         {"ab", "cd", ""},
         "Enter and typing below: a line of the player's own"},
        {std::string(42, 'W'),
         0,
         {kKeyHome, 'X'},
         0,
         std::string(42, 'W'),
         {std::string(14, 'W'), std::string(14, 'W'), std::string(14, 'W')},
         "a full box does not take the key: nothing is pushed out"},
        {"ab\ncd",
         0,
         typed(std::string(14, 'z')),
         0,
         "ab" + std::string(14, 'z') + "\ncd",
         {"ab" + std::string(12, 'z'), "zz", "cd"},
         "a line that grows moves the next one down"},
        {"ab\ncd\nef",
         0,
         typed(std::string(14, 'z')),
         0,
         "ab" + std::string(12, 'z') + "\ncd\nef",
         {"ab" + std::string(12, 'z'), "cd", "ef"},
         "with no line left below, the key is not taken"},
        {"ab\ncd",
         1,
         {kKeyHome, kKeyBackspace, 'x'},
         0,
         "abxcd",
         {"abxcd", "", ""},
         "backspace at the start of a line of the player's joins it to the line above"},
        {"aaaa bbbb\ncccc dddd",
         1,
         {kKeyHome, kKeyBackspace},
         0,
         "aaaa bbbbcccc dddd",
         {"aaaa bbbbcccc ", "dddd", ""},
         "the joined line is laid out again"},
        {"",
         0,
         {'a', 'b', 'c', kKeyEnter, 'd', kKeyBackspace},
         0,
         "abc",
         {"abc", "", ""},
         "a line emptied at the end looks like none and is saved as none"},
        {"",
         0,
         {'a', 'b', 'c', kKeyEnter, 'd', kKeyBackspace, kKeyBackspace, 'e'},
         0,
         "abce",
         {"abce", "", ""},
         "backspace on the emptied line takes its break away"},
        {"",
         0,
         {'a', 'b', 'c', kKeyEnter, 'd', kKeyBackspace, 'e'},
         0,
         "abc\ne",
         {"abc", "e", ""},
         "typed again on the emptied line"},
        {"",
         1,
         typed("Likes"),
         0,
         "Likes",
         {"Likes", "", ""},
         "typed on the second line of an empty box: the first line takes it"},
        {"",
         2,
         {'x', kKeyBackspace, 'y'},
         0,
         "y",
         {"y", "", ""},
         "the last line of an empty box, emptied and typed again"},
        {"ab\ncd\nef",
         1,
         {kKeyEnd, kKeyBackspace, kKeyBackspace},
         0,
         "ab\n\nef",
         {"ab", "", "ef"},
         "a line emptied between two keeps its place: its gap shows"},
        {"ab\ncd",
         1,
         {kKeyEnd, kKeyBackspace, kKeyBackspace},
         0,
         "ab",
         {"ab", "", ""},
         "the last line emptied"},
        {"", 0, typed("abcdefg"), 5, "abcde", {"abcde", "", ""}, "the limit holds"},
        {"ab\ncd",
         1,
         {kKeyEnd, 'e'},
         6,
         "ab\ncde",
         {"ab", "cde", ""},
         "the limit counts the breaks of the player's lines"},
    };
    for (const auto& r : rows) {
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
        typeRow(box, r);
    }
}

// A text longer than the box shows, on three lines of 14 characters, edited here and there:
// what it did not show is kept as it came and comes up as room is made, and a key that would
// push what it shows out of sight is not taken.
TEST_F(TextBoxTest, ATextLongerThanTheBoxKeepsWhatItDoesNotShow) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789", text = letters + letters;
    const std::string shown0 = text.substr(0, 14), shown1 = text.substr(14, 14),
                      shown2 = text.substr(28, 14);
    const auto without = [](std::string t, size_t at) { return t.erase(at, 1); };
    // While letters are unseen, removing works but adding does not, since the last shown one would
    // be pushed out. Of 44 letters 2 are unseen: three Backspaces leave 41, which all show, and
    // 'z' then makes 42, just full. Of 72, one Backspace leaves 71, so 'z' is still refused.
    const TypedRow rows[] = {
        {text,
         0,
         {kKeyEnd, kKeyBackspace},
         int(text.size()),
         without(text, 13),
         {"abcdefghijklmo", "pqrstuvwxyz012", "3456789abcdefg"},
         "Backspace on the first line: the letters move up and the first unseen one shows"},
        {text,
         1,
         {kKeyHome, kKeyDel},
         0,
         without(text, 14),
         {shown0, "pqrstuvwxyz012", "3456789abcdefg"},
         "Delete in the middle"},
        {text,
         2,
         {kKeyEnd, kKeyBackspace},
         0,
         without(text, 41),
         {shown0, shown1, "23456789abcdeg"},
         "Backspace at the end of what it shows"},
        {text,
         2,
         {kKeyEnd, kKeyDel, kKeyRight, kKeyDel},
         0,
         text,
         {shown0, shown1, shown2},
         "the letter after the last line is unseen: Delete and Right do not reach it"},
        {text,
         0,
         {kKeyHome, 'z'},
         0,
         text,
         {shown0, shown1, shown2},
         "a letter typed would push the last one shown out of sight: not taken"},
        {text,
         2,
         {kKeyEnd, kKeyBackspace, 'z'},
         0,
         without(text, 41),
         {shown0, shown1, "23456789abcdeg"},
         "nor after a key taken back, where the letter brought up would go again"},
        {text.substr(0, 44),
         0,
         {kKeyEnd, kKeyBackspace, kKeyBackspace, kKeyBackspace, 'z'},
         0,
         "abcdefghijkz" + text.substr(14, 30),
         {"abcdefghijkzop", "qrstuvwxyz0123", "456789abcdefgh"},
         "once all of it shows, the box takes keys again"},
        {"ab\ncd\nef\ngh\nij",
         1,
         {kKeyHome, kKeyBackspace},
         0,
         "abcd\nef\ngh\nij",
         {"abcd", "ef", "gh"},
         "a line joined to the one above brings up the first line it did not show"},
        {"ab\ncd\nef\n\ngh",
         0,
         {kKeyEnd, kKeyBackspace},
         0,
         "a\ncd\nef\n\ngh",
         {"a", "cd", "ef"},
         "the unseen lines are kept as they came, an empty one too"},
        {"ab\ncd\nef\n\ngh",
         1,
         {kKeyHome, kKeyBackspace},
         0,
         "abcd\nef\n\ngh",
         {"abcd", "ef", ""},
         "the empty line brought up shows as one"},
    };
    for (const auto& r : rows) {
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
        typeRow(box, r);
    }
}

// The box takes no more than its lines show, each from its first letter, nor more than its
// limit, line breaks counted. The font of narrow and wide letters: a line shows ten W's or 14
// a's and has room for 33 characters.
TEST_F(TextBoxTest, KeysPastWhatTheBoxShowsOrItsLimitAreNotTaken) {
    using Keys = std::vector<int>;
    const auto with = [](Keys keys, const Keys& more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const std::string w10(10, 'W'), a14(14, 'a');
    // Both the space shown and the limit hold keys back. Twenty a's, a break and 'x' make 22 and
    // reach a limit of 22, so 'y' is refused; after 21 a's, a break and 'x' would make 23. A text
    // over the limit can still be shortened: 30 a's become 29 under a limit of 20. One blank
    // between words stays at the end of the line it breaks, even past the edge, while several go
    // down to the next line together.
    const TypedRow rows[] = {
        {"",
         0,
         typed(std::string(300, 'W')),
         0,
         std::string(30, 'W'),
         {w10, w10, w10},
         "300 keys: the last line takes no more than it shows, and none scrolls"},
        {"",
         0,
         typed(std::string(300, 'a')),
         40,
         std::string(40, 'a'),
         {a14, a14, std::string(12, 'a')},
         "300 keys stop at the limit"},
        {"",
         0,
         with(typed(std::string(40, 'a')), {kKeyBackspace, 'b', 'c'}),
         40,
         std::string(39, 'a') + "b",
         {a14, a14, std::string(11, 'a') + "b"},
         "at the limit, a key taken back makes room for one"},
        {"",
         0,
         with(typed(std::string(20, 'a')), {kKeyEnter, 'x', 'y'}),
         22,
         std::string(20, 'a') + "\nx",
         {a14, std::string(6, 'a'), "x"},
         "Enter, then a line of the player's own: its break counts"},
        {"",
         0,
         with(typed(std::string(21, 'a')), {kKeyEnter, 'x'}),
         22,
         std::string(21, 'a'),
         {a14, std::string(7, 'a'), ""},
         "Enter one short of the limit: a break and a letter would pass it"},
        {"",
         0,
         typed(w10),
         0,
         w10,
         {w10, "", ""},
         "a line full to its edge, the cursor at its end: it shows from its first letter"},
        {std::string(30, 'a'),
         0,
         {kKeyEnd, 'x'},
         20,
         std::string(30, 'a'),
         {a14, a14, "aa"},
         "a text set longer than the limit, left alone: it goes back as it came, and a key that "
         "would lengthen it is not taken"},
        {std::string(30, 'a'),
         2,
         {kKeyEnd, kKeyBackspace},
         20,
         std::string(29, 'a'),
         {a14, a14, "a"},
         "shortened: what the box shows is saved"},
        {std::string(30, 'W'),
         2,
         with({kKeyEnd}, typed("     ")),
         0,
         std::string(30, 'W'),
         {w10, w10, w10},
         "blanks at the end of a full box find no room: none is taken"},
        {std::string(30, 'W'),
         2,
         with({kKeyEnd}, with(typed("     "), {kKeyBackspace})),
         0,
         std::string(29, 'W'),
         {w10, w10, std::string(9, 'W')},
         "the Backspace after them takes the last letter, which shows"},
        {"WWWWW WWWW\n" + w10 + "\n" + w10,
         0,
         {kKeyEnd, ' '},
         0,
         "WWWWW WWWW\n" + w10 + "\n" + w10,
         {"WWWWW WWWW", w10, w10},
         "nor a blank at the end of a full line whose line below is taken"},
        {"",
         0,
         typed("WWWWW WWWW   "),
         0,
         "WWWWW WWWW   ",
         {"WWWWW WWWW", "   ", ""},
         "blanks past a line's edge start the next line, where they show"},
        {"",
         0,
         typed("WWWWW WWWW x"),
         0,
         "WWWWW WWWW x",
         {"WWWWW WWWW ", "x", ""},
         "the blank between two words is where the line breaks"},
        {"",
         0,
         typed("WWWWW WWWW   x"),
         0,
         "WWWWW WWWW   x",
         {"WWWWW WWWW", "   x", ""},
         "more blanks there: each shows"},
    };
    for (const auto& r : rows) {
        (void)frame->Clear(0);
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), font, cursor.get());
        // Rendered while still empty and not again, so the pixels read below are those that
        // SetText and the keys drew.
        ASSERT_EQ(box.Render(), 1);
        typeRow(box, r);
        for (int i = 0; i < box.GetCount(); ++i) {
            const std::string line = box.GetField(i);
            EXPECT_EQ(box.Line(i)->Scroll(), 0) << r.why << ", line " << i;
            if (line.empty()) continue;
            const std::string first = glyphs(line.substr(0, 1));
            // Lines are 10 high, so i * 10 + 5 runs through the middle of line i. The glyph string
            // has one character a pixel, so its size is the letter's width.
            EXPECT_EQ(row(0, i * 10 + 5, int(first.size())), first)
                << r.why << ": line " << i << " from its first letter";
        }
    }
}

// A blank typed at the end of a row, in the font of narrow and wide letters with a white blank
// (7 pixels; the cursor is 1): the box either takes it and shows the cursor after it, so the
// picture changes, and the Backspace that removes it brings the picture back to the pixel; or it
// does not take it, and nothing changes. The keys are typed on the row's line with the cursor at
// the end, or where the keys before the blank put it.
TEST_F(TextBoxTest, ABlankTypedAtARowsEndShowsOrIsNotTaken) {
    using Keys = std::vector<int>;
    using Lines = std::vector<std::string>;
    // 90 pixels, which leaves 10 for an i (3), the blank (7) and the cursor (1).
    const std::string w9(9, 'W');
    const struct {
        std::string text;
        int line;
        Keys before;       // after End
        // Empty means that the blank is refused and the text stays as it was.
        std::string saved; // when the blank is taken
        Lines lines;       // after the blank
        const char* why;
    } rows[] = {
        {w9 + "i",
         0,
         {},
         w9 + "i ",
         {w9 + "i", " ", ""},
         "letters 7 pixels short of the edge: the blank fits but the cursor after it would "
         "not, so the blank starts the next row, the cursor after it"},
        {w9 + "ii",
         0,
         {},
         w9 + "ii ",
         {w9 + "ii", " ", ""},
         "4 pixels short: the blank itself finds no room"},
        {w9,
         0,
         {},
         w9 + " ",
         {w9 + " ", "", ""},
         "10 pixels short: room for the blank and the cursor after it on the row"},
        {w9 + "i\nab",
         0,
         {},
         w9 + "i \nab",
         {w9 + "i", " ", "ab"},
         "the blank's row is the room below, above a line of the player's own"},
        {w9 + "ix",
         0,
         {kKeyLeft},
         w9 + "i x",
         {w9 + "i ", "x", ""},
         "before the last letter: the row breaks at the blank, the cursor before the letter "
         "below"},
        {"ab\ncd\n" + w9 + "i",
         2,
         {},
         "",
         {"ab", "cd", w9 + "i"},
         "on the last row there is no row for it: not taken"},
        {w9 + "i\nab\ncd",
         0,
         {},
         "",
         {w9 + "i", "ab", "cd"},
         "its row would push the last line out of sight: not taken"},
    };
    // Reads the whole box as text, 30 rows of 100 pixels, so a single differing pixel, the
    // cursor's included, makes two pictures unequal.
    const auto picture = [this] {
        std::string all;
        for (int y = 0; y < 30; ++y) all += row(0, y, 100) + "\n";
        return all;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        (void)frame->Clear(0);
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), white_blank, cursor.get());
        ASSERT_EQ(box.Render(), 1);
        ASSERT_EQ(box.SetText(r.text.c_str()), 1);
        ASSERT_EQ(box.Focus(r.line), 1);
        int used = 0;
        ASSERT_EQ(box.NewChar(kKeyEnd, &used, 0), 1);
        for (int key : r.before) ASSERT_EQ(box.NewChar(key, &used, 0), 1);
        // Taken once the cursor is placed, since the cursor is part of the picture and the
        // Backspace has to bring it back to the same spot.
        const std::string before = picture(), text = text_of(box);
        ASSERT_EQ(box.NewChar(' ', &used, 0), 1);
        EXPECT_EQ(lines_of(box), r.lines);
        // After a refused blank, a Backspace would remove a letter of the row, so the second half
        // of the check is skipped.
        if (r.saved.empty()) {
            EXPECT_EQ(text_of(box), text) << "nothing is saved";
            EXPECT_EQ(picture(), before) << "nothing is shown";
            continue;
        }
        EXPECT_EQ(text_of(box), r.saved) << "the blank is saved";
        EXPECT_NE(picture(), before) << "the blank taken shows";
        ASSERT_EQ(box.NewChar(kKeyBackspace, &used, 0), 1);
        EXPECT_EQ(text_of(box), text);
        EXPECT_EQ(picture(), before) << "the Backspace puts the picture back";
    }
}

// A text set whole and not edited goes back exactly as it was given, whatever the box made
// of its empty lines; once the player changes what the box shows, what it shows is saved.
TEST_F(TextBoxTest, ATextLeftAloneGoesBackAsItCame) {
    using Keys = std::vector<int>;
    // The given text comes back for as long as the lines read as SetText laid them out. 'x' and
    // Backspace restore that state, and the final newline with it. After a lasting change the text
    // is read from the lines: "one\n\ntwo" with an 's' gives "ones\ntwo", because the empty piece
    // had no line.
    const struct {
        const char* text;
        Keys keys; // on the first line, its cursor at the end
        const char* back;
        const char* why;
    } rows[] = {
        {"abc\n", {}, "abc\n", "a break at the end"},
        {"one\n\ntwo", {}, "one\n\ntwo", "an empty line between"},
        {"\nabc\n\n", {}, "\nabc\n\n", "empty lines before and after"},
        {"abc\n", {kKeyLeft, kKeyRight}, "abc\n", "the cursor moved: nothing changed"},
        {"abc\n", {'x', kKeyBackspace}, "abc\n", "typed and taken back: as it was shown"},
        {"abc\n", {'x'}, "abcx", "edited: what the box shows"},
        {"one\n\ntwo", {'s'}, "ones\ntwo", "edited: the hidden empty line is no longer kept"},
    };
    for (const auto& r : rows) {
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
        ASSERT_EQ(box.SetText(r.text), 1) << r.why;
        ASSERT_EQ(box.Focus(0), 1);
        int used = 0;
        (void)box.NewChar(kKeyEnd, &used, 0);
        for (int key : r.keys) (void)box.NewChar(key, &used, 0);
        EXPECT_EQ(text_of(box), r.back) << r.why;
    }
    // Lines that kept text of their own below it are no part of the text given.
    TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
    ASSERT_EQ(box.SetField(2, "old"), 1);
    ASSERT_EQ(box.SetText("abc\n"), 1);
    EXPECT_EQ(text_of(box), "abc\nold");
}

// What the lines draw, in the font of narrow and wide letters: a row that breaks after a
// blank is wider than the box by that blank, which takes no room and is not drawn.
TEST_F(TextBoxTest, AWrappedLineShowsFromItsFirstLetter) {
    using Keys = std::vector<int>;
    using Rows = std::vector<std::string>;
    const auto typed = [](const std::string& text) { return Keys(text.begin(), text.end()); };
    const std::string row0 = glyphs("WWWWW WWWW"); // 97 pixels, and the blank after it 7
    const struct {
        const char* text;
        int line; // focused, or -1
        Keys keys;
        Rows drawn; // lines 0 and 1, 100 pixels each
        const char* why;
    } rows[] = {
        {"WWWWW WWWW xx", -1, {}, {row0 + "...", glyphs("xx") + std::string(86, '.')}, "fetched"},
        {"",
         0,
         typed("WWWWW WWWW xx"),
         {row0 + "...", glyphs("xx") + "#" + std::string(85, '.')},
         "typed: the row above the cursor"},
        {"",
         0,
         typed("WWWWW WWWW "),
         {row0 + "...", glyphs(" ") + "#" + std::string(92, '.')},
         "typed up to a blank past the edge: it starts the next row, the cursor after it"},
        {"WWWWW WWWW xx",
         0,
         {kKeyEnd},
         {row0 + "#..", glyphs("xx") + std::string(86, '.')},
         "End on the row"},
        {"WWWWW WWWW xx",
         1,
         {kKeyEnd, 'x'},
         {row0 + "...", glyphs("xxx") + "#" + std::string(78, '.')},
         "typed below it"},
    };
    for (const auto& r : rows) {
        (void)frame->Clear(0);
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), font, cursor.get());
        ASSERT_EQ(box.Render(), 1);
        ASSERT_EQ(box.SetText(r.text), 1) << r.why;
        if (r.line >= 0) {
            ASSERT_EQ(box.Focus(r.line), 1) << r.why;
        }
        int used = 0;
        for (int key : r.keys) EXPECT_EQ(box.NewChar(key, &used, 0), 1) << r.why;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(row(0, i * 10 + 5, 100), r.drawn[size_t(i)]) << r.why << ", line " << i;
    }
}

// A long prospectus edited in a box of the forms' size: what comes back is the player's text.
TEST_F(TextBoxTest, ALongLineEditedComesBackWhole) {
    // 103 letters and no newline. At 234 / 7 = 33 letters a line they need all four lines of the
    // box, since three hold 99 at most.
    const std::string text = "Long prospectus line that goes on and on without a break so "
                             "that no single line of the box can hold it!";
    TextBox box("prospectus", frame.get(), Rect(0, 0, 234, 40), fixed, cursor.get());
    ASSERT_EQ(box.SetText(text.c_str()), 1);
    EXPECT_EQ(text_of(box), text);
    ASSERT_EQ(box.Focus(Point(0, 0)), 1);
    int used = 0;
    (void)box.NewChar(kKeyHome, &used, 0);
    (void)box.NewChar('X', &used, 0);
    // A newline written at one of the box's own breaks would show up in this comparison.
    EXPECT_EQ(text_of(box), "X" + text);
    for (int i = 0; i < box.GetCount(); ++i)
        EXPECT_LE(fixed->Width(box.GetField(i)), 234 + fixed->MaxSize().x) << i;
}

// Bytes no key types, as other clients of the service write them: a carriage return before
// each break, a tab, a letter past ASCII. Laid over the lines and edited around, every one of
// them comes back where it stood, those past what the box shows too.
TEST_F(TextBoxTest, BytesNoKeyTypesComeBackAsTheyStoodAfterAnEdit) {
    using Keys = std::vector<int>;
    // The return is kept as the last byte of its line. After an edit the text is read from the
    // lines, so "one\r\ntwo\r\n" loses its last newline but not the return before it. With four
    // lines in a box of three, the unseen "l4\t\xE9\r\n" is kept as it came, its last newline
    // included.
    const struct {
        const char* text;
        int line; // focused, its cursor at the end
        Keys keys;
        const char* back;
        const char* why;
    } rows[] = {
        {"one\r\ntwo\r\n", 0, {}, "one\r\ntwo\r\n", "untouched: as it came"},
        {"one\r\ntwo\r\n", 1, {'X'}, "one\r\ntwoX\r", "typed at the last line's end"},
        {"one\r\ntwo\r\n", 0, {kKeyHome, kKeyDel}, "ne\r\ntwo\r", "a letter taken out"},
        {"a\tb \xE9", 0, {'X'}, "a\tb \xE9X", "a tab and a letter past ASCII"},
        {"a\tb \xE9", 0, {kKeyHome, 'X'}, "Xa\tb \xE9", "typed before them"},
        {"l1\r\nl2\r\nl3\r\nl4\t\xE9\r\n",
         0,
         {kKeyHome, kKeyDel},
         "1\r\nl2\r\nl3\r\nl4\t\xE9\r\n",
         "past what the three lines show"},
    };
    for (const auto& r : rows) {
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
        // One longer than the lines fails, what they do not show kept.
        (void)box.SetText(r.text);
        ASSERT_EQ(box.Focus(r.line), 1) << r.why;
        int used = 0;
        (void)box.NewChar(kKeyEnd, &used, 0);
        for (int key : r.keys) EXPECT_EQ(box.NewChar(key, &used, 0), 1) << r.why;
        EXPECT_EQ(text_of(box), r.back) << r.why;
    }
}

// Lines that end in a return before their break, as other clients write them: the return is
// the line's last byte, unseen, and stays so whatever puts the cursor at the line's end. On a
// box of three lines of 14 characters; the focused line's cursor is placed, then the keys typed.
TEST_F(TextBoxTest, ALinesReturnStaysAtItsEnd) {
    using Keys = std::vector<int>;
    using Lines = std::vector<std::string>;
    // "one" ends at pixel 21, far left of x 95, and y 5 is inside the first row.
    constexpr Point kPastTheEnd(95, 5); // on the first line, right of every letter
    const std::string a14(14, 'a');
    // "one\r" has four bytes, but the cursor's end is 3, before the return. From there 'X' gives
    // "oneX\r", Backspace takes the 'e' and Delete takes nothing. Joining two lines removes the
    // return along with the newline. A return in the middle, as in "a\rb", counts as a letter, so
    // the cursor can stand at 2, just after it.
    const struct {
        const char* text;
        int line;   // focused, or -1 for the click past the first line's end
        Keys place; // the keys that put the cursor
        int cursor; // where the focused line's cursor then stands
        Keys keys;  // typed after
        std::string back;
        Lines lines;
        const char* why;
    } rows[] = {
        {"one\r\ntwo\r\n",
         0,
         {kKeyEnd},
         3,
         {'X'},
         "oneX\r\ntwo\r",
         {"oneX\r", "two\r", ""},
         "End, then a letter: it goes before the return"},
        {"one\r\ntwo\r\n",
         -1,
         {},
         3,
         {'X', 'Y'},
         "oneXY\r\ntwo\r",
         {"oneXY\r", "two\r", ""},
         "a click past the line's end, then letters"},
        {"one\r\ntwo\r\n",
         0,
         {kKeyEnd, kKeyRight},
         3,
         {'X'},
         "oneX\r\ntwo\r",
         {"oneX\r", "two\r", ""},
         "Right at the line's end does not pass the return"},
        {"one\r\ntwo\r\n",
         0,
         {},
         3,
         {'X'},
         "oneX\r\ntwo\r",
         {"oneX\r", "two\r", ""},
         "the line focused as the text left it"},
        {"one\r\ntwo\r\n",
         0,
         {kKeyEnter},
         3,
         {'X'},
         "one\r\ntwoX\r",
         {"one\r", "twoX\r", ""},
         "Enter onto the next line"},
        {"one\r\ntwo\r\n",
         0,
         {kKeyEnd},
         3,
         {kKeyBackspace},
         "on\r\ntwo\r",
         {"on\r", "two\r", ""},
         "Backspace at the end takes the last letter, not the return"},
        {"one\r\ntwo\r\n",
         0,
         {kKeyEnd},
         3,
         {kKeyLeft, 'X'},
         "onXe\r\ntwo\r",
         {"onXe\r", "two\r", ""},
         "Left at the end steps over the last letter"},
        {"one\r\ntwo\r\n",
         0,
         {kKeyEnd},
         3,
         {kKeyDel},
         "one\r\ntwo\r\n",
         {"one\r", "two\r", ""},
         "Delete at the end, as at the end of a line without a return: nothing taken"},
        {"one\r\ntwo\r\n",
         1,
         {kKeyHome},
         0,
         {kKeyBackspace},
         "onetwo\r",
         {"onetwo\r", "", ""},
         "lines joined: the return goes with the break"},
        {"one\r\ntwo\r\n",
         2,
         {},
         0,
         {kKeyBackspace},
         "one\r\ntw\r",
         {"one\r", "tw\r", ""},
         "Backspace on the empty line below takes the last letter above"},
        {"one\r\ntwo\r\n",
         2,
         {},
         0,
         {'X'},
         "one\r\ntwo\r\nX",
         {"one\r", "two\r", "X"},
         "typed on the empty line below: a line of the player's own"},
        {"a\rb\ncd",
         0,
         {kKeyHome, kKeyRight, kKeyRight},
         2,
         {'X'},
         "a\rXb\ncd",
         {"a\rXb", "cd", ""},
         "a return inside a line is a byte like any other: the cursor passes it"},
        {"a\rb\ncd",
         0,
         {kKeyEnd},
         3,
         {'X'},
         "a\rbX\ncd",
         {"a\rbX", "cd", ""},
         "and a line without a return at its end ends after its last byte"},
        {"aaaaaaaaaaaaaa\r\nb",
         1,
         {kKeyEnd},
         0,
         {'X'},
         "aaaaaaaaaaaaaaX\r\nb",
         {a14, "X\r", "b"},
         "a full row, its return alone on the row below: typed there, before it"},
        {"l1\r\nl2\r\nl3\r\nl4\r\n",
         2,
         {kKeyEnd},
         2,
         {'X'},
         "l1\r\nl2\r\nl3X\r\nl4\r\n",
         {"l1\r", "l2\r", "l3X\r"},
         "the last line shown, the lines after it unseen"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        TextBox box("t", frame.get(), Rect(0, 0, 100, 30), fixed, cursor.get());
        (void)box.SetText(r.text);
        // A line number and a Point choose different overloads of Focus; the second also places
        // the cursor by the point's x, as a click does.
        if (r.line >= 0) {
            ASSERT_EQ(box.Focus(r.line), 1);
        } else {
            ASSERT_EQ(box.Focus(kPastTheEnd), 1);
        }
        int used = 0;
        for (int key : r.place) ASSERT_EQ(box.NewChar(key, &used, 0), 1);
        ASSERT_GE(box.FocusedLine(), 0);
        // The focused line is asked for again, because Enter among the placing keys moves the
        // focus off r.line, and the click has no line number at all.
        EXPECT_EQ(box.Line(box.FocusedLine())->Cursor(), r.cursor) << "the cursor placed";
        for (int key : r.keys) ASSERT_EQ(box.NewChar(key, &used, 0), 1);
        EXPECT_EQ(text_of(box), r.back);
        EXPECT_EQ(lines_of(box), r.lines);
    }
}

// HitTest takes a point of the frame and returns one relative to the box, the kind Focus expects,
// so the result of one can go to the other. In a box at (10, 10), (15, 12) becomes (5, 2). A miss
// becomes (-1, -1), which Focus accepts as a request to drop the focus.
TEST_F(TextBoxTest, RangeErrorsAndFocus) {
    TextBox box("t", frame.get(), Rect(10, 10, 100, 30), fixed, cursor.get());
    EXPECT_EQ(box.SetField(3, "a"), 0);
    EXPECT_STREQ(box.ErrorText(), "Range error in TextBox::SetField");
    EXPECT_EQ(box.GetField(-1), nullptr);
    EXPECT_STREQ(box.ErrorText(), "Range error in TextBox::GetField");
    EXPECT_EQ(box.Focus(1), 1);
    EXPECT_EQ(box.Line(1)->Focused(), 1);
    EXPECT_EQ(box.Focus(3), 0);
    EXPECT_STREQ(box.ErrorText(), "Range error in TextBox::Focus");
    EXPECT_EQ(box.FocusedLine(), -1);
    EXPECT_EQ(box.Focus(Point(5, 25)), 1) << "a point in the third line";
    EXPECT_EQ(box.FocusedLine(), 2);
    EXPECT_EQ(box.Line(2)->Focused(), 1);
    EXPECT_EQ(box.HitTest(Point(15, 12)), Point(5, 2));
    EXPECT_EQ(box.HitTest(Point(15, 40)), Point(-1, -1));
    EXPECT_EQ(box.Focus(Point(-1, -1)), 1);
    EXPECT_EQ(box.FocusedLine(), -1);
    EXPECT_EQ(box.Line(2)->Focused(), 0);
}

// The last argument of NewChar says whether Enter on the last line goes round to the first.
// Without it the focus leaves the box and used becomes 0, which tells the caller that the box did
// not use up the key. A height of 20 gives the two lines.
TEST_F(TextBoxTest, EnterMovesDownAndOffTheLastLineWithoutWrap) {
    TextBox box("t", frame.get(), Rect(0, 0, 100, 20), fixed, cursor.get());
    (void)box.Focus(0);
    int used = 0;
    EXPECT_EQ(box.NewChar('q', &used, 0), 1);
    EXPECT_EQ(used, 1);
    EXPECT_STREQ(box.GetField(0), "q");
    (void)box.NewChar(13, &used, 1);
    EXPECT_EQ(box.FocusedLine(), 1);
    (void)box.NewChar(13, &used, 1);
    EXPECT_EQ(box.FocusedLine(), 0) << "wrap goes back to the first line";
    EXPECT_EQ(used, 1);
    (void)box.NewChar(13, &used, 0);
    (void)box.NewChar(13, &used, 0);
    EXPECT_EQ(box.FocusedLine(), -1);
    EXPECT_EQ(used, 0);
    (void)box.NewChar('z', &used, 0);
    EXPECT_EQ(used, 1) << "with no focused line nothing happens";
    EXPECT_STREQ(box.GetField(0), "q");
}

using ListBoxTest = WidgetTest;

TEST_F(ListBoxTest, SizesFollowTheTwoFonts) {
    // The table holds pointers to members, not fonts, so a case is tied to this test's fixture
    // object only at the call, through this->*.
    struct Case {
        Font* WidgetTest::*normal;
        Font* WidgetTest::*selected;
        int count, capacity;
    };
    // fixed: 7 x 10; tall: 8 x 12; font: 3 to 10 wide, 10 high.
    for (Case c : {Case{&WidgetTest::fixed, &WidgetTest::fixed, 4, 10},
                   Case{&WidgetTest::fixed, &WidgetTest::tall, 3, 10},
                   Case{&WidgetTest::tall, &WidgetTest::font, 3, 23}}) {
        // Rows take the height of the taller font, and capacity goes by the narrowest letter of
        // both: fixed with tall gives 40 / 12 = 3 rows and 70 / 7 = 10 letters, tall with font 3
        // rows and 70 / 3 = 23 letters.
        ListBox list("l", frame.get(), Rect(0, 0, 70, 40), this->*c.normal, this->*c.selected);
        EXPECT_EQ(list.GetCount(), c.count);
        EXPECT_EQ(list.Capacity(), c.capacity);
        EXPECT_EQ(list.RowHeight(), 40 / c.count > 10 ? 12 : 10);
    }
}

TEST_F(ListBoxTest, ScrollMovesTextAndSelection) {
    using Lines = std::vector<std::string>;
    struct Case {
        int option;
        Lines lines;
        int selected; // from line 2
    };
    // Options 0 and 1 move the text up and down by one row, 2 and 3 by three, the four rows less
    // one. Text moved off is lost, and empty lines come in. The selection goes with its text: from
    // 2 to 1 or 3, and to -1 when three rows would take it to -1 or 5. 256 has a low byte of 0 and
    // so acts as option 0.
    const Case cases[] = {
        {0, {"b", "c", "d", ""}, 1}, {1, {"", "a", "b", "c"}, 3},   {2, {"d", "", "", ""}, -1},
        {3, {"", "", "", "a"}, -1},  {256, {"b", "c", "d", ""}, 1}, // only the low byte counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ListBox list("l", frame.get(), Rect(0, 0, 70, 40), fixed, fixed);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(list.SetField(i, std::string(1, char('a' + i)).c_str()), 1);
        ASSERT_EQ(list.SetState(2), 1);
        EXPECT_EQ(list.Scroll(c.option), 1);
        Lines shown;
        for (int i = 0; i < 4; ++i) shown.push_back(list.GetField(i));
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(list.GetState(), c.selected);
    }
    ListBox list("l", frame.get(), Rect(0, 0, 70, 40), fixed, fixed);
    // 4 is the first value past the options.
    EXPECT_EQ(list.Scroll(4), 0);
    EXPECT_STREQ(list.ErrorText(), "Bad option in ListBox::Scroll");
}

TEST_F(ListBoxTest, LinesAreCutAndRangesChecked) {
    // 21 / 7 allows three letters, and the taller font's 12 gives 40 / 12 = 3 rows, with 4 pixels
    // left over at the bottom.
    ListBox list("l", frame.get(), Rect(10, 10, 21, 40), fixed, tall);
    ASSERT_EQ(list.Capacity(), 3);
    EXPECT_EQ(list.SetField(0, "abcdef"), 1);
    EXPECT_STREQ(list.GetField(0), "abc");
    struct Case {
        int line;
        const char* error;
    };
    for (Case c : {Case{-1, "Line out of range in ListBox::SetField"},
                   Case{3, "Line out of range in ListBox::SetField"}}) {
        EXPECT_EQ(list.SetField(c.line, "x"), 0);
        EXPECT_STREQ(list.ErrorText(), c.error);
    }
    EXPECT_EQ(list.GetField(3), nullptr);
    EXPECT_STREQ(list.ErrorText(), "Line out of range in ListBox::GetField");
    // -1 stands for no selection and is accepted, so -2 is the first value refused on this side.
    EXPECT_EQ(list.SetState(-2), 0);
    EXPECT_STREQ(list.ErrorText(), "Line out of range in ListBox::SetState");
    EXPECT_EQ(list.SetState(-1), 1);
    // 25 / 12 is row 2, but 39 / 12 is 3, one past the last row, so a hit has to be checked
    // against the count before it serves as a line.
    EXPECT_EQ(list.HitTest(Point(12, 10 + 25)), 2);
    EXPECT_EQ(list.HitTest(Point(12, 10 + 39)), 3) << "below the last row, still in the box";
    EXPECT_EQ(list.HitTest(Point(31, 15)), -1);
    EXPECT_EQ(list.Clear(), 1);
    EXPECT_STREQ(list.GetField(0), "");
}

TEST_F(ListBoxTest, SelectedLineIsDrawnInTheSecondFont) {
    ListBox list("l", frame.get(), Rect(10, 10, 21, 40), font, hot);
    (void)list.SetField(0, "ab");
    (void)list.SetField(1, "ab");
    EXPECT_EQ(list.Render(), 1);
    // No Render follows, so SetState has to draw the change itself.
    EXPECT_EQ(list.SetState(1), 1);
    EXPECT_EQ(row(10, 12, 21), glyphs("ab") + std::string(7, '.'));
    EXPECT_EQ(row(10, 22, 21), std::string(14, '(') + std::string(7, '.')) << "k32 is 40, '('";
}

using ScrollBoxTest = WidgetTest;

TEST_F(ScrollBoxTest, SetFieldGrowsTheListWithEmptyLines) {
    // The last argument makes the box selectable. The null stands in the place of the font for the
    // hot line, which this test does not use.
    ScrollBox box("s", frame.get(), Rect(0, 0, 70, 50), fixed, fixed, nullptr, 1);
    EXPECT_EQ(box.Visible(), 5);
    EXPECT_EQ(box.SetField(5, "f"), 1);
    EXPECT_EQ(box.GetCount(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(box.GetField(i), "");
    EXPECT_STREQ(box.GetField(5), "f");
    EXPECT_EQ(box.AddField("g"), 1);
    EXPECT_EQ(box.Find("g"), 6);
    EXPECT_EQ(box.Find("G"), -1);
    EXPECT_EQ(box.SetField(-1, "x"), 0);
    EXPECT_STREQ(box.ErrorText(), "Line out of range in ScrollBox::SetField");
    EXPECT_EQ(box.GetField(7), nullptr);
    EXPECT_STREQ(box.ErrorText(), "Line out of range in ScrollBox::GetField");
    EXPECT_EQ(box.DeleteField(7), 0);
    EXPECT_STREQ(box.ErrorText(), "Line out of range in ScrollBox::DeleteField");
    ASSERT_EQ(box.SetState(6), 1);
    EXPECT_EQ(box.DeleteField(0), 1);
    EXPECT_EQ(box.GetCount(), 6);
    EXPECT_STREQ(box.GetField(4), "f");
    EXPECT_EQ(box.GetState(), -1);
    EXPECT_EQ(box.Clear(), 1);
    EXPECT_EQ(box.GetCount(), 0);
}

TEST_F(ScrollBoxTest, ScrollIsKeptWithinTheList) {
    struct Case {
        int lines;
        std::vector<int> options;
        int top;
    };
    // Five rows show, so a page is 4 and the top line stays between 0 and the count less 5. With
    // ten lines, {2, 2} asks for 8 and stops at 5; {0, 0, 0, 3} reaches 3, then asks for -1 and
    // stops at 0. Three lines fit whole, so their top stays at 0.
    const Case cases[] = {
        {3, {2}, 0},     // shorter than the window
        {10, {0, 0}, 2}, //
        {10, {2}, 4},    // a page is the visible rows less one
        {10, {2, 2}, 5}, // stops at the last full window
        {10, {2, 3}, 0}, //
        {10, {1}, 0},    // not above the first line
        {10, {0, 0, 0, 3}, 0},
    };
    for (const auto& c : cases) {
        ScrollBox box("s", frame.get(), Rect(0, 0, 70, 50), fixed, fixed, nullptr, 1);
        for (int i = 0; i < c.lines; ++i) ASSERT_EQ(box.AddField("x"), 1);
        // A scroll held back at either end still returns 1; the 0 checked below is for an unknown
        // option.
        for (int o : c.options) EXPECT_EQ(box.Scroll(o), 1);
        EXPECT_EQ(box.Top(), c.top) << c.lines << " lines";
    }
    ScrollBox box("s", frame.get(), Rect(0, 0, 70, 50), fixed, fixed, nullptr, 1);
    EXPECT_EQ(box.Scroll(9), 0);
    EXPECT_STREQ(box.ErrorText(), "Bad option in ScrollBox::Scroll");
}

TEST_F(ScrollBoxTest, RowsBelowTheListAreDrawnEmptyAndFontsByRole) {
    // The tall font sets a row height of 12, so 50 / 12 gives four rows for three lines, with 2
    // pixels left over.
    ScrollBox box("s", frame.get(), Rect(10, 10, 21, 50), font, tall, hot, 1);
    EXPECT_EQ(box.Visible(), 4);
    for (const char* t : {"ab", "ab", "ab"}) ASSERT_EQ(box.AddField(t), 1);
    EXPECT_EQ(box.Render(), 1);
    EXPECT_EQ(box.Scroll(2), 1);
    EXPECT_EQ(box.Top(), 0);
    EXPECT_EQ(row(10, 10 + 3 * 12 + 1, 21), std::string(21, '.')) << "the fourth row, empty";
    EXPECT_EQ(box.SetState(1), 1);
    EXPECT_EQ(box.SetHot(1), 1);
    EXPECT_EQ(box.SetHot(2), 1);
    EXPECT_EQ(row(10, 10 + 12 + 1, 21), std::string(16, '<') + std::string(5, '.'))
        << "selected and no longer hot: the selected font (h32 is 60, '<')";
    EXPECT_EQ(box.SetHot(1), 1);
    EXPECT_EQ(row(10, 10 + 12 + 1, 21), std::string(16, '<') + std::string(5, '.'))
        << "selected and hot: still the selected font";
    EXPECT_EQ(row(10, 10 + 24 + 1, 21), glyphs("ab") + std::string(7, '.'));
    EXPECT_EQ(box.SetHot(2), 1);
    EXPECT_EQ(row(10, 10 + 24 + 1, 21), std::string(14, '(') + std::string(7, '.'));
    EXPECT_EQ(box.HitTest(Point(11, 10 + 25)), 2);
    // 49 / 12 is 4. A hit is not limited to the lines in the list, but SetState refuses such a
    // value.
    EXPECT_EQ(box.HitTest(Point(11, 10 + 49)), 4) << "beyond the count, inside the box";
    EXPECT_EQ(box.SetState(4), 0);
    EXPECT_STREQ(box.ErrorText(), "Line out of range in ScrollBox::SetState");
}

TEST_F(ScrollBoxTest, NotSelectableBoxIgnoresSelection) {
    ScrollBox box("s", frame.get(), Rect(10, 10, 70, 50), fixed, fixed, nullptr, 0);
    ASSERT_EQ(box.AddField("a"), 1);
    EXPECT_EQ(box.SetState(0), 1);
    EXPECT_EQ(box.GetState(), -1);
    EXPECT_EQ(box.SetState(99), 1);
    EXPECT_EQ(box.HitTest(Point(11, 11)), -1);
}

} // namespace
