// The error display: its picture by kind, Continue, and an error answer while it is up.
#include "screens/DispError.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Field.h"
#include "ui/Font.h"

#include <algorithm>

namespace {
using screentest::ScreenTest;

class DispErrorTest : public ScreenTest {};

TEST_F(DispErrorTest, TheKindChoosesThePictureAndAnyOtherKindIsASystemError) {
    struct Row {
        int kind;
        const char* picture;
    } rows[] = {{0, "generror"}, {1, "apperror"},  {2, "syserror"},
                {3, "syserror"}, {-1, "syserror"}, {1000, "syserror"}};
    for (const Row& r : rows) {
        EXPECT_STREQ(DispError::pictureOf(r.kind), r.picture) << r.kind;
        // Built and drawn with such a kind, the dialog shows, and goes, without harm.
        auto* dialog = new DispError("text", owner->self(), r.kind);
        drain();
        delete dialog;
        drain();
    }
    EXPECT_EQ(owner->count(kind::Mgrey), 6);
    EXPECT_EQ(owner->count(kind::Mrestore), 6);
}

TEST_F(DispErrorTest, OnlyContinueAcknowledgesAndTheScreenUnderneathComesBack) {
    const int before = pixel(150, 200);
    auto* dialog = new DispError("Nicknames must be alphanumeric", owner->self(), 1);
    drain();
    EXPECT_NE(pixel(150, 200), before) << "the picture is drawn over the screen";
    EXPECT_STREQ(dialog->text().c_str(), "Nicknames must be alphanumeric");
    key(dialog, 13);
    key(dialog, 'x');
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 0) << "Enter and letters do nothing";
    EXPECT_STREQ(dialog->text().c_str(), "Nicknames must be alphanumeric");
    click(dialog, Point(10, 10));
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 0) << "a click beside the button";
    click(dialog, Point(334, 269));
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 1);
    delete dialog;
    drain();
    EXPECT_EQ(pixel(150, 200), before) << "the area under it is put back";
    EXPECT_EQ(owner->kinds().back(), kind::Mrestore);
}

TEST_F(DispErrorTest, AnErrorAnswerOpensASecondDialogWhoseContinueClosesOnlyIt) {
    auto* dialog = new DispError("first", owner->self(), 1);
    drain();
    Merror answer{String("database create failed")};
    dialog->service(&answer);
    drain();
    ASSERT_NE(dialog->second(), nullptr);
    // A second answer replaces the second dialog rather than leaking it with its channels.
    Merror again{String("database find failed")};
    dialog->service(&again);
    drain();
    ASSERT_NE(dialog->second(), nullptr);
    EXPECT_STREQ(dialog->second()->text().c_str(), "database find failed");
    // The newest dialog takes the clicks: Continue closes it, not the first.
    click(const_cast<DispError*>(dialog->second()), Point(334, 269));
    drain();
    EXPECT_EQ(dialog->second(), nullptr);
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 0);
    delete dialog;
    drain();
    const std::string text = log();
    size_t built = 0, gone = 0;
    for (size_t at = 0; (at = text.find("DispError\n", at)) != std::string::npos; ++at) ++built;
    for (size_t at = 0; (at = text.find("~DispError\n", at)) != std::string::npos; ++at) ++gone;
    EXPECT_EQ(gone, 3u) << "every dialog built was destroyed";
    EXPECT_EQ(built, 6u) << "each name line is also inside its ~ line";
}

TEST_F(DispErrorTest, OtherKindsClimbToTheOwner) {
    auto* dialog = new DispError("x", owner->self(), 0);
    drain();
    Mhelp help(77);
    dialog->service(&help);
    drain();
    EXPECT_EQ(owner->first(kind::Mhelp), "[77]");
    delete dialog;
}

} // namespace

namespace wraptest {

// A refusal of the service wider than the dialog.
const char* const kLongRefusal = "Vornakel service temporarily unavailable. If a new player, "
                                 "please register, or else call again later.";

// Whether every word of text is on the lines in order, nothing added.
std::string words(const std::string& text) {
    std::string out;
    bool blank = true;
    for (char c : text) {
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

} // namespace wraptest

// Lines broken at blanks: each fits, none could have taken the next word, and every word is
// there in order; a word too wide for any line is broken at the edge.
TEST_F(DispErrorTest, TextIsBrokenAtBlanksIntoLinesThatFit) {
    const Font& font = *displaySet->normal_font;
    const std::string wide(60, 'W');
    struct Row {
        std::string text;
        int width;
        size_t lines; // 0: not pinned, only the rules
        const char* why;
    } rows[] = {
        {"", 397, 1, "nothing: one empty line"},
        {"Download complete", 397, 1, "short"},
        {wraptest::kLongRefusal, 397, 2, "the service's refusal"},
        {"Win must be greater than draw and draw must be greater than or equal to loss", 397, 1,
         "the league form's refusal"},
        {"  two   blanks  between  ", 397, 1, "runs of blanks"},
        {wide, 397, 0, "one word wider than a line"},
        {"a " + wide + " b", 397, 0, "a wide word between short ones"},
        {"one two three four five six seven eight nine ten", 60, 0, "a narrow width"},
    };
    for (const Row& r : rows) {
        const std::vector<std::string> lines = wrapText(r.text.c_str(), font, r.width);
        if (r.lines) {
            EXPECT_EQ(lines.size(), r.lines) << r.why;
        }
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(font.Width(lines[i].c_str()), r.width) << r.why << ": line " << i;
            if (i + 1 < lines.size()) {
                const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
                EXPECT_GT(font.Width((lines[i] + " " + next).c_str()), r.width)
                    << r.why << ": line " << i << " had room for the next word";
            }
            joined += (i ? " " : "") + lines[i];
        }
        auto letters = [](std::string t) {
            t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
            return t;
        };
        EXPECT_EQ(letters(joined), letters(r.text)) << r.why << ": every letter, in order";
        if (r.text.find(wide) == std::string::npos) {
            EXPECT_EQ(joined, wraptest::words(r.text)) << r.why << ": broken only at blanks";
        }
    }
}

// A text wider than the dialog is shown whole: on lines one above the other, each centred with
// room to spare at both ends, the last one where a one-line text stands.
TEST_F(DispErrorTest, ALongTextIsShownWholeOnCentredLines) {
    struct Row {
        const char* text;
        size_t lines;
    } rows[] = {
        {"Nicknames must be alphanumeric", 1},
        {wraptest::kLongRefusal, 2},
        {"Promotion places + relegation places must be less than size of each division", 1},
    };
    const Font& font = *displaySet->normal_font;
    for (const Row& r : rows) {
        auto* dialog = new DispError(r.text, owner->self(), 1);
        drain();
        EXPECT_EQ(dialog->text(), r.text);
        ASSERT_EQ(dialog->lines().size(), r.lines) << r.text;
        EXPECT_EQ(dialog->lines().back()->GetRect().y, 237) << "the last line above Continue";
        for (size_t i = 0; i < r.lines; ++i) {
            const Field* line = dialog->lines()[i].get();
            const Rect at = line->GetRect();
            if (i > 0) {
                EXPECT_GE(at.y, dialog->lines()[i - 1]->GetRect().y + at.height)
                    << "lines do not overlap";
            }
            const int width = font.Width(line->GetText());
            const int left = at.x + (at.width - width) / 2;
            // White beside the text on both sides, and ink between: nothing is cut.
            int ink = 0, outside = 0;
            for (int y = at.y; y < at.y + at.height; ++y)
                for (int x = at.x; x < at.x + at.width; ++x) {
                    const bool text = pixel(x, y) != pixel(at.x, at.y);
                    if (x < left - 1 || x > left + width)
                        outside += text;
                    else
                        ink += text;
                }
            EXPECT_GT(ink, 0) << r.text << ": line " << i;
            EXPECT_EQ(outside, 0) << r.text << ": line " << i << " drawn beyond its text";
            EXPECT_GE(left, at.x) << r.text << ": line " << i << " begins before the dialog";
            EXPECT_LE(width, at.width) << r.text << ": line " << i << " wider than the dialog";
        }
        delete dialog;
        drain();
    }
}
