// Scrolling moves the rows that stay and draws the rest: after every step the screen must be
// exactly what a fresh drawing at the new position gives, whatever the page holds.
#include "html/draw.h"
#include "tests/html/viewer_fixture.h"
#include "ui/keyboard.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// An image of width by height whose rows have colours first, first + 1, ...: a row moved by
// one shows.
Bytes banded_image(int width, int height, int first) {
    Bytes pixels;
    for (int y = 0; y < height; ++y) pixels.insert(pixels.end(), size_t(width), uint8_t(first + y));
    Bytes data = stored_data(width, height, pixels);
    Bytes img;
    put_le32(img, uint32_t(width * height + 6));
    put_le32(img, uint32_t(data.size()));
    img.insert(img.end(), data.begin(), data.end());
    return img;
}

// Lines of the normal and the big font, links, rules and a banded picture, in an order that
// makes stripes of 10, 16, 20 and 2 pixels.
std::string mixed_page() {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        if (i % 9 == 0) text += "<H1>head" + std::to_string(i) + "</H1>";
        if (i % 7 == 3) text += "<A href=\"x.htm\">link" + std::to_string(i) + "</A> and ";
        if (i % 11 == 5) text += "<IMG src=\"band.img\" width=12 height=20>";
        if (i % 13 == 8) text += "<HR>";
        text += "line" + std::to_string(i) + "<BR>";
    }
    return text;
}

std::string plain_lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "row" + std::to_string(i) + "<BR>";
    return text;
}

class DrawScroll : public ViewerTest {
  protected:
    std::vector<int> screen() const {
        // Stored through a plain pointer: a push_back a pixel was most of this test's time in
        // the sanitizer tree, where the tests' own code is not optimised.
        std::vector<int> all(640 * 480);
        int* out = all.data();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) *out++ = pc_video_pixel(x, y);
        return all;
    }
    std::string capture(const std::string& name) const {
        std::string path = name + ".png";
        EXPECT_EQ(pc_video_save_png(path.c_str()), 0);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Where the first pixel of two screens differs, or "" when they are the same.
    static std::string difference(const std::vector<int>& a, const std::vector<int>& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i])
                return "(" + std::to_string(i % 640) + ", " + std::to_string(i / 640) +
                       "): " + std::to_string(a[i]) + " moved, " + std::to_string(b[i]) + " fresh";
        return "";
    }
};

TEST_F(DrawScroll, AScrolledFrameEqualsAFreshOneAtItsPosition) {
    write_file("help/band.img", banded_image(12, 20, 100));
    write_file("help/tall.img", banded_image(60, 30, 160));
    // The arrow keys step by an eighth of the frame's height, the page keys by seven eighths.
    const std::vector<int> line_page = {1, 1, 1, 7, 7, -1, -7, 1, -1, -1, 7, 7, 7, 7, 7, 7, -7};
    // Every frame keeps clear of the navigation buttons, whose drawing would count as drawing
    // over it.
    const struct {
        const char* why;
        std::string page;
        Rect frame;
        std::vector<int> eighths;
        bool moves; // the first step moves the rows that stay
    } rows[] = {
        {"text of two fonts, links, rules and a picture, across three banks", mixed_page(),
         Rect(72, 105, 495, 270), line_page, true},
        // 27 lines and 5 rows of the 28th, which is a sliver and so not drawn; the next step
        // shows it whole, in rows that were blank.
        {"a bottom line too little of which shows",
         plain_lines(80),
         Rect(30, 60, 300, 275),
         {1, 1, 1, 1, -1, -1, 7, -7},
         true},
        {"a frame lower than one step's rows",
         plain_lines(30),
         Rect(40, 0, 200, 40),
         {1, 1, 1, -1, 7, -7},
         true},
        {"a frame at the screen's corner, as wide as the screen",
         plain_lines(60),
         Rect(0, 0, 640, 48),
         {1, 7, -1, -7},
         true},
        // The picture is 30 rows in a patch of 4 and wider than the lines: it reaches into the
        // stripes below it, which a fresh frame below it does not show: a frame that shows it is
        // drawn whole.
        {"a picture taller than its patch",
         std::string("top<BR><IMG src=\"tall.img\" width=60 height=4><BR>") + plain_lines(60),
         Rect(40, 40, 300, 200),
         {1, 1, 1, -1, -1, -1},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        page_file("help/page.htm", row.page);
        (void)new_frame(640, 480)->Clear(0);
        Frame* frame = new_frame(row.frame.width, row.frame.height, row.frame.x, row.frame.y);
        viewer.reset();
        viewer =
            std::make_unique<Html>(display.get(), frame, buttons, "file:///~/help/page.htm", ".");
        ASSERT_NE(page(), nullptr);
        std::vector<long> moves;
        std::vector<std::pair<int32_t, std::vector<int>>> shown;
        std::vector<std::string> pngs;
        for (int eighths : row.eighths) {
            const long moved = html_draw_stats.moved;
            viewer->NewChar(eighths == 1    ? kKeyDown
                            : eighths == -1 ? kKeyUp
                            : eighths == 7  ? kKeyPgDn
                                            : kKeyPgUp);
            moves.push_back(html_draw_stats.moved - moved);
            shown.emplace_back(position(), screen());
            pngs.push_back(capture("moved" + std::to_string(pngs.size())));
        }
        EXPECT_EQ(moves[0], row.moves ? 1 : 0) << "the first step moved the rows that stay";
        // The same positions drawn afresh, each over a screen blacked out first.
        for (size_t i = 0; i < shown.size(); ++i) {
            (void)new_frame(640, 480)->Clear(0);
            page()->scroll[page()->scroll_index] = shown[i].first;
            viewer->Refresh(0);
            ASSERT_EQ(position(), shown[i].first) << "a stripe's top";
            EXPECT_EQ(difference(shown[i].second, screen()), "") << "step " << i;
            EXPECT_EQ(pngs[i], capture("fresh")) << "the captures of step " << i;
        }
    }
}

// The viewer's own steps, with the mouse pointer over the frame and other drawing over it
// between two steps: neither may be carried along by a moved frame.
TEST_F(DrawScroll, ThePointerAndOtherDrawingAreNotMovedAlong) {
    page_file("help/t.htm", plain_lines(90));
    open("file:///~/help/t.htm");
    (void)display->SetCursor(kCursorPointer);
    (void)display->MoveCursor(Point(150, 120));
    const struct {
        const char* why;
        int key;
        bool paint; // something else draws over the frame first
    } steps[] = {
        {"a line down", kKeyDown, false},
        {"a page down", kKeyPgDn, false},
        {"a line down over a box drawn by another frame", kKeyDown, true},
        {"a line up", kKeyUp, false},
        {"a page up over a box", kKeyPgUp, true},
    };
    Frame* other = new_frame(640, 480);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        if (s.paint) (void)other->Fill(Rect(120, 90, 60, 40), 0);
        viewer->NewChar(s.key);
        const std::vector<int> moved = screen();
        EXPECT_EQ(moved[120 * 640 + 150], 7) << "the pointer shows where it was";
        viewer->Refresh(0);
        EXPECT_EQ(difference(moved, screen()), "");
    }
}

} // namespace
