// The error display: its picture by kind, Continue, and an error answer while it is up.
#include "screens/DispError.h"
#include "screens/Transfer.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"

#include <algorithm>
#include <filesystem>
#include <memory>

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

namespace boxtest {

constexpr int kWhite = 255;
// How far from the text a frame is looked for: past the three lines a long text may take.
constexpr int kReach = 40;

// Whether the row (or column) is one colour along its length, and that colour not white: a
// frame line.
bool frameRow(int y, int x0, int x1) {
    const int colour = pc_video_pixel(x0, y);
    for (int x = x0; x < x1; ++x)
        if (pc_video_pixel(x, y) != colour) return false;
    return colour != kWhite;
}
bool frameColumn(int x, int y0, int y1) {
    const int colour = pc_video_pixel(x, y0);
    for (int y = y0; y < y1; ++y)
        if (pc_video_pixel(x, y) != colour) return false;
    return colour != kWhite;
}
bool whiteRow(int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x)
        if (pc_video_pixel(x, y) != kWhite) return false;
    return true;
}
bool whiteColumn(int x, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        if (pc_video_pixel(x, y) != kWhite) return false;
    return true;
}

} // namespace boxtest

// Every line of the text stands in a white box whose frame it does not touch: the rows and
// columns just inside the frame stay white, so descenders and the ends of a full line are
// clear of it, whether the text takes the picture's own box or the box grown over more lines.
TEST_F(DispErrorTest, TheTextStandsInItsBoxClearOfTheFrame) {
    using namespace boxtest;
    struct Row {
        const char* text;
        bool transfer; // the download's progress note on the same picture
        size_t lines;
        const char* why;
    } rows[] = {
        {"Please type your nickname: gpy qj", false, 1, "descenders on one line"},
        {"Transfer In Progress", true, 1, "the progress note shares the notice picture"},
        {wraptest::kLongRefusal, false, 2, "a refusal broken onto two lines"},
        {"Jumpy quaggy gypsy pygmy joggy yippy guppy puppy jiggly piggy query gyp jumpy quaggy "
         "gypsy pygmy",
         false, 2, "descenders on both lines"},
    };
    std::filesystem::create_directories(VK_BINARY_DIR "/screen_art");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ASSERT_EQ(displaySet->full_frame->Clear(255), 1);
        std::unique_ptr<Panel> dialog;
        std::vector<Rect> lines;
        if (r.transfer) {
            auto* t = new Transfer(owner->self());
            dialog.reset(t);
            drain();
            lines.push_back(Rect(137, 237, 397, 11));
        } else {
            auto* d = new DispError(r.text, owner->self(), 0);
            dialog.reset(d);
            drain();
            for (const auto& line : d->lines()) lines.push_back(line->GetRect());
        }
        ASSERT_EQ(lines.size(), r.lines);
        const Rect text(lines.front().x, lines.front().y, lines.front().width,
                        lines.back().y + lines.back().height - lines.front().y);
        const int x1 = text.x + text.width, y1 = text.y + text.height;
        // The frame: the nearest line of one colour running the text's whole width or height.
        int top = text.y - 1, bottom = y1, left = text.x - 1, right = x1;
        while (top > text.y - kReach && !frameRow(top, text.x, x1)) --top;
        while (bottom < y1 + kReach && !frameRow(bottom, text.x, x1)) ++bottom;
        while (left > text.x - kReach && !frameColumn(left, text.y, y1)) --left;
        while (right < x1 + kReach && !frameColumn(right, text.y, y1)) ++right;
        ASSERT_TRUE(frameRow(top, text.x, x1)) << "no frame above the text";
        ASSERT_TRUE(frameRow(bottom, text.x, x1)) << "no frame below the text";
        ASSERT_TRUE(frameColumn(left, text.y, y1)) << "no frame left of the text";
        ASSERT_TRUE(frameColumn(right, text.y, y1)) << "no frame right of the text";
        EXPECT_TRUE(whiteRow(top + 1, left + 1, right)) << "the text touches the top";
        EXPECT_TRUE(whiteRow(bottom - 1, left + 1, right)) << "the text touches the bottom";
        EXPECT_TRUE(whiteColumn(left + 1, top + 1, bottom)) << "the text touches the left";
        EXPECT_TRUE(whiteColumn(right - 1, top + 1, bottom)) << "the text touches the right";
        // The box is as tall as its lines, not a box of empty lines over a short text.
        EXPECT_LE(text.y - top, 3) << "the box reaches " << text.y - top << " rows above";
        EXPECT_LE(bottom - y1, 3) << "the box reaches " << bottom - y1 << " rows below";
        // The descenders are drawn: ink in the last rows of every line, so the rows checked
        // white above are the ones a descender would reach.
        for (const Rect& line : lines) {
            int ink = 0;
            for (int x = line.x; x < line.x + line.width; ++x)
                ink += pixel(x, line.y + line.height - 1) == 0;
            EXPECT_GT(ink, 0) << "no descender on the line at " << line.y;
        }
        const std::string name = std::string(VK_BINARY_DIR "/screen_art/DispErrorBox") +
                                 char('0' + (&r - rows)) + ".png";
        EXPECT_EQ(pc_video_save_png(name.c_str()), 0);
        dialog.reset();
        drain();
    }
}
