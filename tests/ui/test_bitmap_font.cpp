/*
 * Checks how pictures are loaded, masked, drawn and released, and how fonts built from them
 * measure and draw text. The fixture writes a resource file of tiny pictures whose names and sizes
 * the tests rely on, then opens a display and a full-screen frame on the emulated adapter. Tests
 * draw through the frame and read the result back from the adapter with pc_video_pixel, so they
 * see what really reached video memory. Fonts take their glyphs from entries named by a prefix and
 * a character code, such as "f65" for 'A'.
 */
#include "tests/ui/display_fixture.h"
#include "ui/BitMap.h"
#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/Frame.h"

#include <memory>

namespace {

class BitMapFont : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        open_res({picture_entry("pic", ' ', 3, 2, 0), solid_entry("zeros", 2, 2, 0),
                  solid_entry("sixes", 2, 2, 6), picture_entry("lazy", '!', 4, 4, 10),
                  // A font "f": the space 3 wide, 'A' 7 wide, 'B' 0 wide, '*' 5 wide.
                  solid_entry("f32", 3, 9, 255), solid_entry("f65", 7, 9, 0),
                  solid_entry("f66", 0, 9, 0), solid_entry("f42", 5, 9, 0),
                  // A font "g" without a space glyph.
                  solid_entry("g65", 6, 8, 0)});
        ::testing::internal::CaptureStderr();
        // These tests need no cursor, so the five cursor bitmaps are null. The error stream is
        // captured because a display that starts well writes a line about its mode there.
        m_display = std::make_unique<Display>(0x101, "test", Rect(0, 0, 640, 480), nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(m_display->ErrorText(), nullptr);
        m_frame = std::make_unique<Frame>(m_display.get(), Rect(0, 0, 640, 480));
    }
    void TearDown() override {
        // The frame was given a pointer to the display, so it goes first; the resource file is
        // closed last, by the base class.
        m_frame.reset();
        m_display.reset();
        MachineTest::TearDown();
    }
    std::unique_ptr<Display> m_display;
    std::unique_ptr<Frame> m_frame;
};

// The picture must be in memory: Pixels() is null after a draw in kLoadEachDraw mode, for
// instance.
Bytes pixels_of(const BitMap& b) {
    const Image* img = b.Pixels();
    return Bytes(img->pixels(), img->pixels() + img->width * img->height);
}

TEST_F(BitMapFont, MissingPictureNamesItselfInASharedText) {
    BitMap first("nothere");
    EXPECT_STREQ(first.ErrorText(), "Failed to load image nothere");
    EXPECT_EQ(first.Size(), Size(0, 0));
    BitMap second("alsomissing");
    EXPECT_STREQ(second.ErrorText(), "Failed to load image alsomissing");
    // The pointer from ErrorText() is valid only until another bitmap fails; a caller that needs
    // the text later must copy it.
    EXPECT_STREQ(first.ErrorText(), "Failed to load image alsomissing") << "one shared text";
    std::string long_name(300, 'x');
    BitMap third(long_name.c_str());
    ASSERT_NE(third.ErrorText(), nullptr);
    EXPECT_LT(std::string(third.ErrorText()).size(), 100u) << "the text is cut, not overrun";
}

TEST_F(BitMapFont, MasksAreOredIntoThePixels) {
    struct Row {
        const char* name;
        int32_t mask;
        uint8_t expect;
    };
    // The mask is ored into each pixel: 6 | 249 is 255, because the two have no bit in common and
    // together fill the byte. 255 is the exception and leaves pixels as they are, so 6 stays 6.
    // Only the low byte counts: 0x100 | 1 acts as 1 and gives 7.
    const Row rows[] = {{"zeros", 249, 249}, {"sixes", 249, 255}, {"zeros", 252, 252},
                        {"sixes", 255, 6},   {"zeros", 255, 0},   {"sixes", 0x100 | 1, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.mask));
        BitMap b(r.name, r.mask);
        ASSERT_EQ(b.ErrorText(), nullptr);
        EXPECT_EQ(pixels_of(b), Bytes(4, r.expect));
    }
}

TEST_F(BitMapFont, DrawingEachLoadMode) {
    struct Row {
        uint8_t mode;
        bool pixels_after_first; // what stays in memory after the first drawing
    };
    const Row rows[] = {{kLoadExpanded, true}, {kLoadFirstDraw, true}, {kLoadEachDraw, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.mode));
        BitMap b;
        b.Load("lazy", 249, r.mode);
        ASSERT_EQ(b.ErrorText(), nullptr);
        EXPECT_EQ(b.Size(), Size(4, 4));
        // Only kLoadExpanded brings the pixels in at load time. The size is known in all three
        // modes before any drawing.
        EXPECT_EQ(b.Pixels() != nullptr, r.mode == kLoadExpanded);
        // The second round shows that drawing still works from what the first left behind, whether
        // that is kept pixels or none.
        for (int round = 0; round < 2; ++round) {
            // White is put back first, so the 251 expected at the corner (10 | 249) cannot be left
            // over from the round before.
            m_frame->Clear(1);
            ASSERT_EQ(b.PutImage(*m_frame, Point(20, 30)), 1);
            EXPECT_EQ(b.ErrorText(), nullptr);
            EXPECT_EQ(pc_video_pixel(20, 30), 10 | 249);
            EXPECT_EQ(pc_video_pixel(23, 33), (10 + 3 + 9) | 249);
            // The picture is 4 wide and covers columns 20 to 23, so column 24 keeps the
            // background.
            EXPECT_EQ(pc_video_pixel(24, 30), 255);
            EXPECT_EQ(b.Pixels() != nullptr, r.pixels_after_first);
        }
    }
}

// Being unloaded and being empty are different states: drawing the first fails with a text,
// drawing the second succeeds and does nothing.
TEST_F(BitMapFont, UnloadedAndEmptyPictures) {
    BitMap b("pic");
    b.Unload();
    EXPECT_EQ(b.PutImage(*m_frame, Point(0, 0)), 0);
    EXPECT_STREQ(b.ErrorText(), "Bitmap image unloaded in BitMap::PutImage");
    EXPECT_EQ(b.Size(), Size(3, 2)) << "the object stays";

    BitMap lazy;
    lazy.Load("lazy", 255, kLoadEachDraw);
    // Unloading also stops a picture that would otherwise be read from the file at each drawing.
    lazy.Unload();
    EXPECT_EQ(lazy.PutImage(*m_frame, Point(0, 0)), 0);
    EXPECT_STREQ(lazy.ErrorText(), "Bitmap image unloaded in BitMap::PutImage");

    m_frame->Clear(1);
    BitMap empty;
    EXPECT_EQ(empty.PutImage(*m_frame, Point(5, 5)), 1);
    EXPECT_EQ(empty.ErrorText(), nullptr);
    EXPECT_EQ(pc_video_pixel(5, 5), 255);
}

TEST_F(BitMapFont, EraseAndGetImage) {
    BitMap b("pic");
    ASSERT_EQ(b.PutImage(*m_frame, Point(100, 100)), 1);
    // GetImage copies the bitmap's own size from the frame into a new block, which the caller must
    // release with gfx_free.
    Image* back = b.GetImage(*m_frame, Point(100, 100));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(Bytes(back->pixels(), back->pixels() + 6), pixels_of(b));
    gfx_free(back);
    EXPECT_EQ(b.Erase(*m_frame, Point(100, 100), 0), 1);
    // Row 101 held the pixels 3, 4 and 5, so zeros here show that the erase reached the second
    // row.
    for (int x = 100; x < 103; ++x) EXPECT_EQ(pc_video_pixel(x, 101), 0);

    // The next allocation is made to fail; the bitmap then carries the display's error text.
    gfx_fail_next_allocs(1);
    EXPECT_EQ(b.GetImage(*m_frame, Point(0, 0)), nullptr);
    EXPECT_STREQ(b.ErrorText(), "allocate failed in Display::GetImage");
}

TEST_F(BitMapFont, DefCharKeepsTheSizes) {
    Font font;
    // The limits start at opposite extremes, so the first real glyph replaces both.
    EXPECT_EQ(font.MaxSize(), Size(0, 0));
    EXPECT_EQ(font.MinSize(), Size(32767, 32767));
    BitMap a("f65"), b("f66"), star("f42");
    struct Step {
        int index;
        BitMap* glyph;
        int result;
        Size largest, smallest;
    };
    // The steps build on one another, since the font keeps its limits between them. Indexes 128
    // and -1 lie just outside the valid range and change nothing. At the last step '*' becomes 7
    // wide, yet the smallest width stays at 5.
    const Step steps[] = {
        {128, &a, 0, Size(0, 0), Size(32767, 32767)}, {-1, &a, 0, Size(0, 0), Size(32767, 32767)},
        {66, &b, 1, Size(0, 9), Size(32767, 9)}, // width 0 leaves the smallest width alone
        {65, &a, 1, Size(7, 9), Size(7, 9)},          {42, &star, 1, Size(7, 9), Size(5, 9)},
        {42, &a, 1, Size(7, 9), Size(5, 9)}, // replacing never undoes a lowering
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.index);
        EXPECT_EQ(font.DefChar(s.index, s.glyph), s.result);
        if (s.result == 0) {
            EXPECT_STREQ(font.ErrorText(), "Bad character index in Font::DefChar");
        } else {
            EXPECT_EQ(font.ErrorText(), nullptr);
        }
        EXPECT_EQ(font.MaxSize(), s.largest);
        EXPECT_EQ(font.MinSize(), s.smallest);
    }
    EXPECT_EQ(font.Glyph(0), &emptyBitMap) << "the bad indexes changed no glyph";
}

TEST_F(BitMapFont, LoadedFontsWidthsAndDefaults) {
    Font* f = load_font("f", 255);
    ASSERT_NE(f, nullptr);
    Font* g = load_font("g", 255);
    ASSERT_NE(g, nullptr);
    struct Row {
        Font* font;
        const char* text;
        int width;
    };
    // Widths add up glyph by glyph: "Az" is 7 + 3, with the space standing in for z, and "*A*" is
    // 5 + 7 + 5. 'B' has a glyph of its own, so its width of 0 is used and no space replaces it.
    // In "g" both z and the space count 0, so "Az A" is 6 + 6. 0xC1 is 193, and 193 - 128 is 65,
    // the code of 'A'.
    const Row rows[] = {
        {f, "", 0},      {f, "A", 7},    {f, "AB", 7}, {f, "Az", 10}, // z: the space
        {f, "\xC1", 7},  {f, "*A*", 17}, {g, "A", 6},  {g, "z", 0},   // no space glyph
        {g, "Az A", 12},
    };
    for (const auto& r : rows) EXPECT_EQ(r.font->Width(r.text), r.width) << r.text;
    EXPECT_EQ(f->CharWidth('A' + 128), 7) << "codes above 127 use code - 128";

    // Drawing: a character without its own glyph shows the space (white), in "g" nothing.
    m_frame->Clear(0);
    Point at(10, 10);
    // The first A covers columns 10 to 16, the space 17 to 19, and the second A starts at 20. The
    // black background lets the white space glyph show.
    ASSERT_EQ(f->PutString("AzA", 3, *m_frame, at), 1);
    EXPECT_EQ(at, Point(10, 10)) << "the point is taken by value";
    EXPECT_EQ(pc_video_pixel(17, 10), 255) << "the space glyph";
    EXPECT_EQ(pc_video_pixel(20, 10), 0) << "the second A";
    // The A of "g" is black, so it needs a white background to be seen.
    m_frame->Clear(1);
    at = Point(10, 30);
    ASSERT_EQ(g->PutString("zA", 2, *m_frame, Point(10, 30)), 1) << "a point made in place";
    EXPECT_EQ(pc_video_pixel(10, 30), 0) << "z took no room; A drawn at once";
    free_font(f);
    free_font(g);
}

TEST_F(BitMapFont, PutStringStopsAtTheFirstFailingGlyph) {
    Font* f = load_font("f", 255);
    ASSERT_NE(f, nullptr);
    // Unloading one glyph makes the second character of "A*A" fail after the first has been drawn.
    // Nothing is undone.
    f->Glyph('*')->Unload();
    m_frame->Clear(1);
    Point at(50, 50);
    EXPECT_EQ(f->PutString("A*A", 3, *m_frame, at), 0);
    EXPECT_EQ(pc_video_pixel(50, 50), 0) << "the first A was drawn";
    EXPECT_STREQ(f->ErrorText(), "Bitmap image unloaded in BitMap::PutImage");
    EXPECT_EQ(f->PutChar('A', *m_frame, Point(0, 0)), 1);
    // A later successful draw clears the error text.
    EXPECT_EQ(f->ErrorText(), nullptr);
    free_font(f);
}

TEST_F(BitMapFont, PasswordFontAndFontsWithoutGlyphs) {
    Font* pw = make_pw_font("f", 42);
    ASSERT_NE(pw, nullptr);
    // Codes 1 to 127 share the one glyph, so a password's width gives away only its length: six
    // characters of 5 make 30.
    for (int c : {1, int('a'), int('A'), 127}) EXPECT_EQ(pw->Glyph(c), pw->Glyph('*')) << c;
    EXPECT_EQ(pw->Glyph(0), &emptyBitMap);
    EXPECT_EQ(pw->Width("secret"), 30);
    free_font(pw);
    // The file has no "f43", so there is no glyph to show and no font is made.
    EXPECT_EQ(make_pw_font("f", 43), nullptr);
    // No glyph at all: a failure, not a font of zero widths.
    EXPECT_EQ(load_font("nofont", 255), nullptr);
}

} // namespace
