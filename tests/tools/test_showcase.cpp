// The client's display on the built vornakel.res: a background, a line in each font, the
// buttons' looks and every cursor shape, saved as build/showcase.png for a person to look at.
#include "platform/dpmi.h"
#include "platform/video.h"
#include "ui/BitMap.h"
#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/imgfile.h"
#include "ui/vesa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(Showcase, DisplayComesUpOnTheBuiltResources) {
    ASSERT_EQ(chdir(VK_BINARY_DIR "/run"), 0);
    // The video comes first, as the display needs it, and the archive is opened before the first
    // BitMap asks for a picture by name.
    ASSERT_EQ(pc_video_install(*pc_video_profile("standard")), 0);
    img_reset();
    ASSERT_EQ(img_open("vornakel.res"), 1);

    // As start-up loads them: hand2, hand1, waitcurs, pointer2, pointer1.
    std::vector<std::unique_ptr<BitMap>> cursors;
    // The order fixes the indices used below: hand2 is 0, hand1 1, waitcurs 2, pointer2 3 and
    // pointer1 4.
    for (const char* n : {"hand2", "hand1", "waitcurs", "pointer2", "pointer1"}) {
        cursors.push_back(std::make_unique<BitMap>(n));
        ASSERT_EQ(cursors.back()->ErrorText(), nullptr) << n;
    }
    ::testing::internal::CaptureStderr();
    // The display gets bare pointers to the cursors. The vector is declared first and so outlives
    // it.
    auto display = std::make_unique<Display>(0x101, "vornakel", Rect(0, 0, 640, 480),
                                             cursors[4].get(), cursors[3].get(), cursors[2].get(),
                                             cursors[1].get(), cursors[0].get());
    ::testing::internal::GetCapturedStderr();
    // Checked only after the capture has ended, since a failed assertion returns at once and would
    // leave stderr captured.
    ASSERT_EQ(display->ErrorText(), nullptr);
    EXPECT_EQ(display->Black(), 0);
    EXPECT_EQ(display->White(), 255);
    Frame full(display.get(), Rect(0, 0, 640, 480));

    BitMap ground("noticbo");
    ASSERT_EQ(ground.ErrorText(), nullptr);
    ASSERT_EQ(ground.PutImage(full, Point(0, 0)), 1);

    struct Line {
        const char* stem;
        int32_t mask;
        const char* text;
    };
    const Line lines[] = {{"norm", 255, "norm: The quick brown fox jumps over the lazy dog 0123"},
                          {"high", 255, "high: a selected line"},
                          {"norm", 249, "hot: the line under the pointer"},
                          {"norm", 252, "link: a link on a page"},
                          {"icon", 255, "icon CLUB LADDER"},
                          {"stat", 255, "stat: status 12:34"},
                          {"big", 255, "big: Vornakel"}};
    std::vector<Font*> fonts;
    // Lines move down by their height plus 3. With text fonts 11 tall the big line starts at 330 +
    // 6 * 14 = 414, and at 40 tall it ends at 454, still on the screen.
    int y = 330;
    for (const auto& l : lines) {
        Font* f = load_font(l.stem, l.mask);
        ASSERT_NE(f, nullptr) << l.stem;
        fonts.push_back(f);
        ASSERT_EQ(f->PutString(l.text, int(std::strlen(l.text)), full, Point(20, int16_t(y))), 1)
            << l.stem;
        // The x just past the text, where the search for ink stops. A string of no width gives the
        // search nothing to look at and fails.
        const Point at(int16_t(20 + f->Width(l.text)), int16_t(y));
        // Ink in the line: black, or the mask's colour.
        bool inked = false;
        // Mask 255 leaves the ink black, index 0; under 249 or 252 an ink pixel has the mask
        // itself as its index. The icon font may also show white.
        int ink = l.mask == 255 ? 0 : l.mask;
        for (int x = 20; x < at.x && !inked; ++x)
            for (int r = y; r < y + f->MaxSize().y && !inked; ++r)
                inked = pc_video_pixel(x, r) == ink ||
                        (l.stem[0] == 'i' && pc_video_pixel(x, r) == 255);
        EXPECT_TRUE(inked) << l.stem;
        y += f->MaxSize().y + 3;
    }
    // 42 is the code of '*', which stands in for each letter, so the width depends on the number
    // of letters and not on which they are.
    Font* pw = make_pw_font("norm", 42);
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(pw->PutString("secret", 6, full, Point(360, 330)), 1);
    EXPECT_EQ(pw->Width("secret"), 6 * pw->CharWidth('*'));

    // The looks of a few buttons in their three states.
    std::vector<std::unique_ptr<BitMap>> looks;
    int x = 360;
    for (const char* n : {"bokup", "bokdo", "bokbl"}) {
        looks.push_back(std::make_unique<BitMap>(n));
        ASSERT_EQ(looks.back()->PutImage(full, Point(int16_t(x), 370)), 1) << n;
        x += 105;
    }
    // Every cursor shape, drawn as the display draws them (mask AND, picture OR).
    const struct { int mask, picture; } shapes[] = {{4, 3}, {2, -1}, {1, 0}};
    x = 360;
    for (const auto& s : shapes) {
        // The AND must come first: it clears the shape's place on the ground, and the OR then puts
        // the picture there. The other way round, the mask would wipe out the picture.
        cursors[size_t(s.mask)]->PutImage(full, Point(int16_t(x), 410), kRopAnd);
        // -1 means no picture, and must not reach the index as a huge size_t.
        if (s.picture >= 0)
            cursors[size_t(s.picture)]->PutImage(full, Point(int16_t(x), 410), kRopOr);
        x += 30;
    }
    // And the live pointer.
    display->MoveCursor(Point(500, 420));
    display->SetCursor(kCursorPointer);
    EXPECT_EQ(pc_video_pixel(500, 420), 0) << "the pointer's black outline";

    // Saved before the pointer is hidden, so that the image shows it too.
    ASSERT_EQ(pc_video_save_png(VK_BINARY_DIR "/showcase.png"), 0);
    display->SetCursor(kCursorHidden);
    // Destroying the display must bring back text mode, so nothing may draw through full after
    // this.
    display.reset();
    EXPECT_EQ(pc_video_bios_mode(), kTextMode);
    for (Font* f : fonts) free_font(f);
    free_font(pw);
    img_reset();
}

} // namespace
