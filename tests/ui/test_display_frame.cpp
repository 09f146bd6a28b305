/*
 * Checks the display, which owns the mode, palette, clip and cursor, and the frames that draw
 * through it in coordinates of their own. The fixture loads small solid pictures as cursor shapes
 * and a graded one for drawing, then builds a display from them on the emulated adapter. Tests
 * call the display or a frame and compare pixels read back from the adapter. Much of the work is
 * about the cursor: what lies under it is saved when it is shown and must come back when it moves,
 * changes or hides.
 */
#include "tests/ui/display_fixture.h"
#include "ui/BitMap.h"
#include "ui/Display.h"
#include "ui/Frame.h"

#include <memory>

namespace {

// Cursor shapes: each mask clears its box (AND 0), each picture then sets one colour in it.
class DisplayTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Every cursor mask is solid 0. "odd" is 3 x 4, which matches no cursor shape, so it can
        // stand in where a size mismatch is wanted.
        open_res({solid_entry("pmask", 4, 4, 0), solid_entry("ppic", 4, 4, 7),
                  solid_entry("hmask", 6, 5, 0), solid_entry("hpic", 6, 5, 9),
                  solid_entry("wmask", 2, 2, 0), solid_entry("odd", 3, 4, 0),
                  picture_entry("pic", ' ', 8, 6, 20)});
        // The order matters, as tests pick bitmaps by index: 0 and 1 are the pointer's mask and
        // picture, 2 the wait mask, 3 and 4 the hand's mask and picture, 5 the odd size and 6 the
        // drawing picture.
        for (const char* n : {"pmask", "ppic", "wmask", "hmask", "hpic", "odd", "pic"})
            m_bitmaps.emplace_back(std::make_unique<BitMap>(n));
    }
    BitMap* bm(int i) { return m_bitmaps[size_t(i)].get(); }
    // Builds the display; returns what it wrote on the error stream.
    std::string make(const char* palette = "test", Rect area = Rect(0, 0, 640, 480)) {
        ::testing::internal::CaptureStderr();
        m_display =
            std::make_unique<Display>(0x101, palette, area, bm(0), bm(1), bm(2), bm(3), bm(4));
        return ::testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // The display was given pointers to the bitmaps, so it must go before they do.
        m_display.reset();
        m_bitmaps.clear();
        MachineTest::TearDown();
    }
    // Paints the screen so every pixel says where it is.
    void paint() {
        // This writes straight to video memory, behind the display's back, so it must run while no
        // cursor is shown. Values wrap at 256: (1, 1) holds 7 + 13 = 20.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixel_at(x, y) = uint8_t(x * 7 + y * 13);
    }
    uint8_t& pixel_at(int x, int y) {
        // A row's start comes from the adapter's line length, which need not equal the visible
        // width.
        return pc_video_memory()[size_t(y) * size_t(pc_video_frame().bytes_per_line) + size_t(x)];
    }
    // The copy is packed 640 to a row, so tests find (x, y) at y * 640 + x.
    Bytes screen() {
        Bytes all;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) all.push_back(uint8_t(pc_video_pixel(x, y)));
        return all;
    }
    std::vector<std::unique_ptr<BitMap>> m_bitmaps;
    std::unique_ptr<Display> m_display;
};

TEST_F(DisplayTest, ConstructionReportsItsFailures) {
    // An index of -1 matches no entry, so that colour is left out. The filler entries run from
    // 0x010101 to 0x3C3C3C and can be mistaken for neither black nor white.
    write_file("noblack.pal", palette_bytes(-1, 255));
    write_file("nowhite.pal", palette_bytes(0, -1));
    // 1000 bytes is less than the 1024 that 256 four-byte entries take.
    write_file("short.pal", Bytes(1000, 0));
    struct Case {
        const char* why;
        const char* profile;
        const char* palette;
        int pointer_picture; // index of the bitmap used as the pointer's picture
        int fail_allocs;
        const char* error;
    };
    const Case cases[] = {
        {"all well", "standard", "test", 1, 0, nullptr},
        {"no palette file", "standard", "missing", 1, 0, "unable to load palette missing\n"},
        {"short palette file", "standard", "short", 1, 0, "unable to load palette short\n"},
        {"no black", "standard", "noblack", 1, 0, "Unable to locate black/white in colour palette"},
        {"no white", "standard", "nowhite", 1, 0, "Unable to locate black/white in colour palette"},
        {"no VESA", "novesa", "test", 1, 0, "Unable to set requested mode"},
        {"pointers differ", "standard", "test", 5, 0, "Pointer cursors different size"},
        {"no room to save under the cursor", "standard", "test", 1, 1,
         "Unable to allocate cursor save space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts on a new card with fresh driver state, so the mode set by one cannot
        // help the next.
        use_card(c.profile);
        ::testing::internal::CaptureStderr();
        // One allocation is let through before the failures begin, so the failing one is the
        // cursor's save block. With a count of 0 nothing fails.
        gfx_fail_next_allocs(c.fail_allocs, 1); // the palette's block comes first
        auto* pp = c.pointer_picture == 1 ? bm(1) : bm(c.pointer_picture);
        Display d(0x101, c.palette, Rect(0, 0, 640, 480), bm(0), pp, bm(2), bm(3), bm(4));
        // The failures are switched off at once, so that one left unused cannot hit a later case.
        gfx_fail_next_allocs(0);
        std::string said = ::testing::internal::GetCapturedStderr();
        if (!c.error) {
            EXPECT_EQ(d.ErrorText(), nullptr);
            // A good start writes exactly this line; in the failing cases only the error text and
            // the return to text mode are checked.
            EXPECT_EQ(said, "width=640 height=480 bperpel=8 numcols=256\n");
            EXPECT_EQ(pc_video_vesa_mode(), 0x101);
            EXPECT_EQ(d.Cursor(), kCursorHidden);
        } else {
            ASSERT_NE(d.ErrorText(), nullptr);
            EXPECT_STREQ(d.ErrorText(), c.error);
            EXPECT_EQ(pc_video_bios_mode(), kTextMode) << "the screen goes back to text";
        }
    }
}

TEST_F(DisplayTest, HandCursorsOfDifferentSizes) {
    ::testing::internal::CaptureStderr();
    // The hand's mask is 6 x 5 and "odd" is 3 x 4, so the pair is refused.
    Display d(0x101, "test", Rect(0, 0, 640, 480), bm(0), bm(1), bm(2), bm(3), bm(5));
    ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(d.ErrorText(), "Hand cursors different size");
}

TEST_F(DisplayTest, BlackAndWhiteAreTheLastMatches) {
    Bytes p = palette_bytes(0, 255);
    // Entry 16 starts at byte 64; clearing its three colour bytes gives the palette a second black
    // besides entry 0.
    p[16 * 4] = p[16 * 4 + 1] = p[16 * 4 + 2] = 0;
    write_file("two.pal", p);
    make("two");
    ASSERT_EQ(m_display->ErrorText(), nullptr);
    EXPECT_EQ(m_display->Black(), 16);
    EXPECT_EQ(m_display->White(), 255);
    // Fill takes black or white, not a palette index: 0 gives the black entry, here 16, and 7
    // gives white just as 1 does.
    EXPECT_EQ(m_display->Fill(Rect(10, 10, 2, 2), 0), 1);
    EXPECT_EQ(pc_video_pixel(10, 10), 16);
    EXPECT_EQ(m_display->Fill(Rect(10, 10, 2, 2), 7), 1);
    EXPECT_EQ(pc_video_pixel(11, 11), 255);
    const uint8_t* dac = pc_video_frame().dac;
    // The adapter holds three bytes a colour, so entry 255 starts at 765; 63 is the full six-bit
    // level.
    EXPECT_EQ(dac[255 * 3], 63) << "the palette is loaded";
}

TEST_F(DisplayTest, SecondChoiceMode) {
    use_card("no101");
    make();
    ASSERT_EQ(m_display->ErrorText(), nullptr);
    // The first mode is not offered by this card, so the second is taken, while the display's size
    // stays at the 640 x 480 asked for.
    EXPECT_EQ(pc_video_vesa_mode(), 0x103);
    EXPECT_EQ(m_display->ScreenSize(), Size(640, 480));
}

TEST_F(DisplayTest, CursorShapesSaveAndRestoreWhatTheyCover) {
    make();
    paint();
    Bytes before = screen();
    EXPECT_EQ(m_display->MoveCursor(Point(100, 50)), 1);
    EXPECT_EQ(screen(), before) << "a hidden cursor is only moved";
    EXPECT_EQ(m_display->SetCursor(kCursorPointer), kCursorHidden);
    // The 4 x 4 pointer covers (100, 50) to (103, 53), so column 104 must still show the painted
    // background.
    EXPECT_EQ(pc_video_pixel(100, 50), 7);
    EXPECT_EQ(pc_video_pixel(103, 53), 7);
    EXPECT_EQ(pc_video_pixel(104, 50), int(before[50 * 640 + 104]));
    // The hand is wider than the pointer: changing shape must not leave a strip behind.
    EXPECT_EQ(m_display->SetCursor(kCursorHand), kCursorPointer);
    // The hand is 6 x 5, which makes (105, 54) its last pixel.
    EXPECT_EQ(pc_video_pixel(105, 54), 9);
    EXPECT_EQ(m_display->SetCursor(kCursorWait), kCursorHand);
    // The wait cursor has a mask and no picture, so its 2 x 2 box is just 0. Column 102, which the
    // hand covered, must be back to the background.
    EXPECT_EQ(pc_video_pixel(101, 51), 0);
    EXPECT_EQ(pc_video_pixel(102, 50), int(before[50 * 640 + 102]));
    EXPECT_EQ(m_display->SetCursor(kCursorHidden), kCursorWait);
    // After three changes of shape the whole screen is compared, so a strip left anywhere would
    // show.
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(m_display->Cursor(), kCursorHidden);
}

TEST_F(DisplayTest, SettingTheSameStateDrawsNothing) {
    make();
    m_display->SetCursor(kCursorPointer);
    pixel_at(1, 1) = 77; // under the cursor: a redraw would save and cover it again
    EXPECT_EQ(m_display->SetCursor(kCursorPointer), kCursorPointer);
    EXPECT_EQ(pc_video_pixel(1, 1), 77);
}

TEST_F(DisplayTest, CursorAtTheScreensEdge) {
    make();
    paint();
    Bytes before = screen();
    m_display->SetCursor(kCursorHand);
    // The position is held to the screen's last pixel, so just one pixel of the hand is visible.
    // Saving and restoring must cope with the part that hangs over the edge.
    EXPECT_EQ(m_display->MoveCursor(Point(700, 500)), 1);
    EXPECT_EQ(m_display->CursorRect().Origin(), Point(639, 479));
    EXPECT_EQ(pc_video_pixel(639, 479), 9);
    // Each coordinate is limited on its own: x goes up to 0 and y stays at 479.
    EXPECT_EQ(m_display->MoveCursor(Point(-40, 479)), 1);
    EXPECT_EQ(m_display->CursorRect().Origin(), Point(0, 479));
    EXPECT_EQ(m_display->MoveCursor(Point(0, 479)), 1) << "to where it is: nothing changes";
    m_display->SetCursor(kCursorHidden);
    EXPECT_EQ(screen(), before);
}

TEST_F(DisplayTest, DrawingBesideAndOverTheCursor) {
    make();
    m_display->Fill(Rect(0, 0, 640, 480), 1);
    m_display->MoveCursor(Point(200, 200));
    m_display->SetCursor(kCursorPointer);
    // Beside: the cursor's pixels stay.
    const BitMap& pic = *bm(6);
    // The pointer covers columns 200 to 203, so a picture starting at 204 touches it without
    // overlapping.
    m_display->PutImage(Rect(204, 200, 8, 6), pic.Pixels(), kRopCopy);
    EXPECT_EQ(pc_video_pixel(203, 200), 7);
    EXPECT_EQ(pc_video_pixel(204, 200), 20);
    // Over: drawn under the cursor, which is drawn again on top and saves the new pixels.
    m_display->PutImage(Rect(198, 198, 8, 6), pic.Pixels(), kRopCopy);
    // The picture now spans the pointer, yet the pointer's colour must still be on top.
    EXPECT_EQ(pc_video_pixel(200, 200), 7);
    EXPECT_EQ(pc_video_pixel(198, 198), 20);
    // Hiding the cursor uncovers picture pixel (2, 2), which is 20 + 2 + 6 = 28. The old
    // background here would mean the save block was not renewed.
    m_display->SetCursor(kCursorHidden);
    EXPECT_EQ(pc_video_pixel(200, 200), 20 + 2 + 6) << "the new picture lay under the cursor";
    // Reading under a visible cursor gives the screen without it.
    m_display->SetCursor(kCursorPointer);
    Image* under = m_display->GetImage(Rect(199, 199, 3, 3));
    ASSERT_NE(under, nullptr);
    // Index 4 is the middle of the 3 x 3 block, screen position (200, 200), where the pointer is
    // showing.
    EXPECT_EQ(under->pixels()[4], 20 + 2 + 6);
    EXPECT_EQ(pc_video_pixel(200, 200), 7) << "and the cursor is back";
    gfx_free(under);
}

TEST_F(DisplayTest, DrawingGatheredOffTheScreenKeepsTheCursorOnTop) {
    make();
    m_display->Fill(Rect(0, 0, 640, 480), 1);
    m_display->MoveCursor(Point(200, 200));
    m_display->SetCursor(kCursorPointer);
    const BitMap& pic = *bm(6);
    // From here until EndOffscreen, drawing in this rectangle is held back; the screen keeps its
    // white until then.
    m_display->BeginOffscreen(Rect(150, 150, 100, 100));
    m_display->PutImage(Rect(198, 198, 8, 6), pic.Pixels(), kRopCopy);
    EXPECT_EQ(pc_video_pixel(198, 198), 255) << "nothing reaches the screen yet";
    m_display->EndOffscreen();
    EXPECT_EQ(pc_video_pixel(198, 198), 20);
    EXPECT_EQ(pc_video_pixel(200, 200), 7) << "the cursor is drawn again on top";
    EXPECT_EQ(m_display->Cursor(), kCursorPointer);
    // A state set while the drawing was gathered stands afterwards.
    m_display->BeginOffscreen(Rect(150, 150, 100, 100));
    // The cursor changes while drawing is held back, so ending must not put back the shape that
    // was showing at the start.
    m_display->SetCursor(kCursorWait);
    m_display->EndOffscreen();
    EXPECT_EQ(m_display->Cursor(), kCursorWait);
    m_display->SetCursor(kCursorHidden);
    EXPECT_EQ(pc_video_pixel(200, 200), 20 + 2 + 6) << "the picture lay under the cursor";
}

TEST_F(DisplayTest, GetImageFailureAndEdges) {
    make();
    paint();
    m_display->SetCursor(kCursorPointer);
    Bytes shown = screen();
    // The block is asked for before the cursor is taken off, so a failure leaves the screen as it
    // was.
    gfx_fail_next_allocs(1);
    EXPECT_EQ(m_display->GetImage(Rect(0, 0, 10, 10)), nullptr);
    EXPECT_STREQ(m_display->ErrorText(), "allocate failed in Display::GetImage");
    EXPECT_EQ(screen(), shown) << "the cursor was not touched";
    // A rectangle hanging over the screen's corner reads only what is on the screen.
    Image* corner = m_display->GetImage(Rect(-2, -1, 4, 3));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(m_display->ErrorText(), nullptr);
    EXPECT_EQ(corner->width, 4);
    EXPECT_EQ(corner->height, 3);
    EXPECT_EQ(corner->pixels()[0], 0);
    EXPECT_EQ(corner->pixels()[3], 0) << "above the screen";
    // Index 11 is column 3 of row 2, which is screen position (1, 1) as the block starts at (-2,
    // -1). It holds the painted 7 + 13 = 20 and not the pointer's 7.
    EXPECT_EQ(corner->pixels()[2 * 4 + 3], 20) << "(1, 1), under the hidden cursor";
    gfx_free(corner);
    Image* far = m_display->GetImage(Rect(638, 478, 5, 5));
    ASSERT_NE(far, nullptr);
    // The sum is 10680, which wraps to 184 in a byte. Index 2 would be column 640, one past the
    // edge.
    EXPECT_EQ(far->pixels()[0], uint8_t(638 * 7 + 478 * 13));
    EXPECT_EQ(far->pixels()[2], 0) << "beyond the right edge";
    gfx_free(far);
}

TEST_F(DisplayTest, DrawRectAndClip) {
    make();
    m_display->Fill(Rect(0, 0, 640, 480), 1);
    // The clip covers columns and rows 10 to 29, so 30 is the first column left alone.
    m_display->SetClip(Rect(10, 10, 20, 20));
    m_display->Fill(Rect(0, 0, 100, 100), 0);
    EXPECT_EQ(pc_video_pixel(9, 10), 255);
    EXPECT_EQ(pc_video_pixel(10, 10), 0);
    EXPECT_EQ(pc_video_pixel(29, 29), 0);
    EXPECT_EQ(pc_video_pixel(30, 29), 255);
    // SetClip returns the clip it replaces, which lets a caller put it back.
    EXPECT_EQ(m_display->SetClip(Rect(0, 0, 640, 480)), Rect(10, 10, 20, 20));
    // Only the outline is drawn: a 5 x 4 rectangle at (50, 60) ends at (54, 63), and (52, 61)
    // inside stays white.
    m_display->DrawRect(Rect(50, 60, 5, 4), 0);
    EXPECT_EQ(pc_video_pixel(50, 60), 0);
    EXPECT_EQ(pc_video_pixel(54, 63), 0);
    EXPECT_EQ(pc_video_pixel(52, 61), 255);
}

TEST_F(DisplayTest, AreaOffsetsEveryCoordinate) {
    make("test", Rect(100, 50, 200, 100));
    ASSERT_EQ(m_display->ErrorText(), nullptr);
    // The clip is in the display's own coordinates, so it starts at (0, 0) although the area
    // starts at (100, 50).
    EXPECT_EQ(m_display->Clip(), Rect(0, 0, 200, 100));
    m_display->Fill(Rect(0, 0, 640, 480), 0);
    // The fill is larger than the area and is cut to it: 200 x 100 from (100, 50) ends at (299,
    // 149).
    m_display->Fill(Rect(0, 0, 640, 480), 1);
    EXPECT_EQ(pc_video_pixel(100, 50), 255);
    EXPECT_EQ(pc_video_pixel(299, 149), 255);
    EXPECT_EQ(pc_video_pixel(300, 150), 0) << "clipped to the area";
    EXPECT_EQ(pc_video_pixel(99, 50), 0);
    m_display->MoveCursor(Point(500, 500));
    // The cursor stops at the area's last pixel, and its rectangle is given in screen coordinates.
    EXPECT_EQ(m_display->CursorRect().Origin(), Point(299, 149));
}

class FrameTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        make();
        // The screen starts white, so the black drawn by these tests stands out.
        m_display->Fill(Rect(0, 0, 640, 480), 1);
    }
};

TEST_F(FrameTest, FillTranslatesAndClips) {
    Frame help(m_display.get(), Rect(102, 120, 495, 270), Point(0, 0));
    EXPECT_EQ(help.Size(), Size(495, 270));
    // A clip unlike the frame's own is set first, so that the check after the fill can tell
    // whether it was put back.
    Rect before = m_display->SetClip(Rect(5, 5, 600, 400));
    (void)before;
    EXPECT_EQ(help.Fill(Rect(0, 0, 10, 10), 0), 1);
    EXPECT_EQ(help.ErrorText(), nullptr);
    // The frame's (0, 0) lands at (102, 120), so the 10 x 10 fill ends at (111, 129).
    EXPECT_EQ(pc_video_pixel(102, 120), 0);
    EXPECT_EQ(pc_video_pixel(111, 129), 0);
    EXPECT_EQ(pc_video_pixel(112, 129), 255);
    EXPECT_EQ(pc_video_pixel(101, 120), 255);
    EXPECT_EQ(m_display->Clip(), Rect(5, 5, 600, 400)) << "a fill puts the clip back";

    m_display->Fill(Rect(0, 0, 640, 480), 1);
    // An origin of (0, 50) scrolls the frame's contents up by 50 rows, so its row 0 falls at 120 -
    // 50 = 70.
    EXPECT_EQ(help.SetOrigin(Point(0, 50)), Point(0, 0));
    help.Fill(Rect(0, 0, 10, 10), 0); // rows 70 to 79: above the frame
    // The rows checked take in both the place above the frame and the frame's first rows, so a
    // fill that was moved instead of cut would be caught.
    for (int y = 60; y < 140; ++y) EXPECT_EQ(pc_video_pixel(105, y), 255) << y;
}

TEST_F(FrameTest, PutImageLeavesTheFramesClip) {
    Frame f(m_display.get(), Rect(100, 100, 5, 4));
    const BitMap& pic = *bm(6); // 8 x 6
    EXPECT_EQ(f.PutImage(Rect(Point(-2, -1), pic.Size()), pic.Pixels(), kRopCopy), 1);
    // Unlike Fill, PutImage leaves the display clipped to the frame, so later drawing straight on
    // the display is cut to it until SetClip is called.
    EXPECT_EQ(m_display->Clip(), Rect(100, 100, 5, 4));
    // The picture starts two columns left of the frame and one row above it, so the frame's first
    // pixel is picture pixel (2, 1): 25. The last, (104, 103), is picture pixel (6, 4): 38.
    EXPECT_EQ(pc_video_pixel(100, 100), 20 + 2 + 3);
    EXPECT_EQ(pc_video_pixel(104, 103), 20 + 6 + 12);
    EXPECT_EQ(pc_video_pixel(105, 100), 255);
    EXPECT_EQ(pc_video_pixel(100, 104), 255);
}

TEST_F(FrameTest, ClearDrawRectGetImageAndSetRect) {
    Frame f(m_display.get(), Rect(10, 20, 30, 10));
    // The frame covers (10, 20) to (39, 29), so column 40 stays white.
    EXPECT_EQ(f.Clear(0), 1);
    EXPECT_EQ(pc_video_pixel(10, 20), 0);
    EXPECT_EQ(pc_video_pixel(39, 29), 0);
    EXPECT_EQ(pc_video_pixel(40, 29), 255);
    EXPECT_EQ(f.DrawRect(Rect(0, 0, 100, 100), 1), 1); // clipped: only its top and left show
    EXPECT_EQ(pc_video_pixel(10, 25), 255);
    EXPECT_EQ(pc_video_pixel(20, 20), 255);
    // The right and bottom sides fall outside the frame, and the inside of the outline is not
    // filled.
    EXPECT_EQ(pc_video_pixel(20, 25), 0);
    Image* img = f.GetImage(Rect(0, 0, 2, 2));
    ASSERT_NE(img, nullptr);
    // Index 3 is (1, 1) in the frame, just inside the white outline.
    EXPECT_EQ(img->pixels()[3], 0);
    gfx_free(img);
    // SetRect returns the rectangle it replaces. The new one is empty, so the fill below reports
    // success without drawing.
    EXPECT_EQ(f.SetRect(Rect(0, 0, 0, 0)), Rect(10, 20, 30, 10));
    m_display->Fill(Rect(0, 0, 640, 480), 1);
    EXPECT_EQ(f.Fill(Rect(0, 0, 50, 50), 0), 1);
    EXPECT_EQ(pc_video_pixel(0, 0), 255) << "an empty rectangle draws nothing";
    gfx_fail_next_allocs(1);
    EXPECT_EQ(f.GetImage(Rect(0, 0, 2, 2)), nullptr);
    // The frame passes on the display's error text as its own.
    EXPECT_STREQ(f.ErrorText(), "allocate failed in Display::GetImage");
}

// Locate turns a display point into one relative to a widget, or (-1, -1) when it misses. It takes
// off the frame's corner, adds the origin and then takes off the widget's corner.
TEST_F(FrameTest, Locate) {
    Frame f(m_display.get(), Rect(100, 120, 300, 200));
    struct Row {
        Point origin;
        Rect widget;
        Point display_point;
        Point expect;
    };
    // In the first row (110, 125) is (10, 5) in the frame and (5, 5) in the widget. The widget
    // spans columns 5 to 24, so 124 is its last hit and 125 misses. With the origin at 50 the same
    // point is at row 55 of the contents, again 5 rows into a widget that starts at 50.
    const Row rows[] = {
        {Point(0, 0), Rect(5, 0, 20, 10), Point(110, 125), Point(5, 5)},
        {Point(0, 0), Rect(5, 0, 20, 10), Point(100, 120), Point(-1, -1)},
        {Point(0, 0), Rect(5, 0, 20, 10), Point(124, 129), Point(19, 9)},
        {Point(0, 0), Rect(5, 0, 20, 10), Point(125, 129), Point(-1, -1)},
        {Point(0, 50), Rect(5, 50, 20, 10), Point(110, 125), Point(5, 5)}, // scrolled
    };
    for (const auto& r : rows) {
        f.SetOrigin(r.origin);
        EXPECT_EQ(f.Locate(r.widget, r.display_point), r.expect);
    }
}

} // namespace
