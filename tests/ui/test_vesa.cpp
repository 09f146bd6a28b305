/*
 * Drives the VESA drawing functions against an emulated card and compares video memory, read
 * directly, with what each call should have left there. A drawing test first picks a card profile
 * with use_card, which also resets the driver's state, then calls fb_init to set a mode, and only
 * then draws. The profiles differ in bank size, windows and line length, so the same drawing takes
 * different paths through the banks. fb_put, fb_get and fb_fill take a position and a size;
 * fb_getimage, fb_fillrect, fb_outline and fb_setclip take inclusive corners.
 */
#include "platform/dpmi.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "ui/vesa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Mode numbers in order of preference, ended by -1. 0x101 is 640 by 480 with 256 colours, the size
// the drawing tests below assume.
const int32_t kWanted[] = {0x101, 0x103, -1};

// An ASSERT that fails in here leaves only this function, not the test that called it.
void use_card(const char* profile) {
    const AdapterProfile* p = pc_video_profile(profile);
    ASSERT_NE(p, nullptr) << profile;
    ASSERT_EQ(pc_video_install(*p), 0);
    // A new machine: the driver starts afresh too, and gives back the old one's blocks.
    for (uint32_t block : {vesaState.controller_info, vesaState.mode_info, vesaState.palette_table})
        if (block) (void)dpmi_free_dos(uint16_t(block >> 4));
    // The blocks must be freed before this line, since it wipes the only addresses the driver
    // holds for them. They are linear addresses, and the shift by 4 turns one into its real-mode
    // segment: 0x12340 becomes 0x1234.
    vesaState = VesaState{};
}

// Video memory as it stands, read straight (not through the driver).
struct Screen {
    const uint8_t* vram = pc_video_memory();
    // A card's line may be longer than the visible 640 bytes, so pixel offsets must use this
    // value. It is read when the Screen is built, so build one only after the mode is set.
    int pitch = pc_video_frame().bytes_per_line;
    uint8_t at(int x, int y) const { return vram[size_t(y) * size_t(pitch) + size_t(x)]; }
};

// An Image block of the given size whose pixel (c, r) is `pixel(c, r)`.
template <class F> std::vector<uint8_t> make_image(int width, int height, F pixel) {
    // The pixels follow the header directly, row after row with no padding. The block owns the
    // memory, so it must outlive any pointer that as_image returns.
    std::vector<uint8_t> block(sizeof(Image) + size_t(width) * size_t(height));
    Image* image = reinterpret_cast<Image*>(block.data());
    image->width = int16_t(width);
    image->height = int16_t(height);
    image->bits_per_pixel = 8;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) image->pixels()[r * width + c] = pixel(c, r);
    return block;
}

const Image* as_image(const std::vector<uint8_t>& block) {
    return reinterpret_cast<const Image*>(block.data());
}

uint8_t pattern(int x, int y) {
    // The result wraps at 256, and 7 * 256 is a multiple of 256, so without the x >> 8 term column
    // 256 would repeat column 0. With it, pattern(0, 0) is 1 and pattern(256, 0) is 6, which lets
    // a shift of 256 bytes show up.
    return uint8_t(x * 7 + y * 13 + (x >> 8) * 5 + 1);
}

} // namespace

TEST(VesaInit, ChoosesTheFirstWantedModeTheCardCanSet) {
    // A mode that is not listed, cannot be set or has 0 bytes per line is passed over and the
    // search goes on, so -1 means that no wanted mode was left. Each case starts on a fresh card.
    struct Case {
        const char* profile;
        std::vector<int32_t> wanted;
        int mode;
        const char* why;
    } cases[] = {
        {"standard", {0x101, 0x103, -1}, 0x101, "the first wanted mode"},
        {"standard", {0x103, 0x101, -1}, 0x103, "wanted order, not list order"},
        {"no101", {0x101, 0x103, -1}, 0x103, "0x101 not listed"},
        {"novesa", {0x101, 0x103, -1}, -1, "no VESA BIOS"},
        {"standard", {0x105, -1}, -1, "nothing wanted is offered"},
        {"standard", {-1}, -1, "nothing wanted"},
        {"unsettable101", {0x101, 0x103, -1}, 0x103, "listed but the card refuses to set it"},
        {"unsettable101", {0x101, -1}, -1, "refused and nothing else wanted"},
        {"zerogran", {0x101, 0x103, -1}, -1, "granularity 0 is refused"},
        {"zeropitch", {0x101, 0x103, -1}, 0x103, "0 bytes per line is refused"},
        {"gran1k", {0x101, 0x103, -1}, 0x101, "small banks are fine"},
    };
    for (const Case& c : cases) {
        use_card(c.profile);
        EXPECT_EQ(fb_init(c.wanted.data()), c.mode) << c.profile << ": " << c.why;
        // The driver reports failure as -1, while the card shows 0 when no VESA mode is set.
        EXPECT_EQ(pc_video_vesa_mode(), c.mode == -1 ? 0 : c.mode) << c.profile << ": " << c.why;
    }
}

TEST(VesaInit, ModeSetsAgainAfterABiosModeAndTheBiosModeComesBack) {
    use_card("standard");
    int start = fb_getbiosmode();
    EXPECT_EQ(start, kTextMode);
    ASSERT_EQ(fb_init(kWanted), 0x101);
    uint32_t controller = vesaState.controller_info, mode_info = vesaState.mode_info;
    EXPECT_NE(controller, 0u);
    EXPECT_NE(mode_info, 0u);
    // The BIOS works in real mode, so its blocks must lie in conventional memory, below 640K.
    EXPECT_LT(controller, 0xA0000u);
    fb_setbiosmode(start); // as the display does at exit
    EXPECT_EQ(pc_video_bios_mode(), kTextMode);
    EXPECT_EQ(pc_video_vesa_mode(), 0);
    ASSERT_EQ(fb_init(kWanted), 0x101) << "a game has run: set the mode again";
    EXPECT_EQ(vesaState.controller_info, controller) << "blocks are allocated once";
    EXPECT_EQ(vesaState.mode_info, mode_info);
    fb_setbiosmode(start);
    EXPECT_EQ(fb_getbiosmode(), kTextMode);
}

TEST(VesaInit, FailuresLeaveNoModeSet) {
    use_card("standard");
    // Only the next allocation fails. The driver must not remember the failure as finished set-up,
    // or the second fb_init could not succeed.
    pc_dos_fail_next_alloc(1);
    EXPECT_EQ(fb_init(kWanted), -1) << "no conventional memory";
    EXPECT_EQ(pc_video_bios_mode(), kTextMode);
    EXPECT_EQ(fb_init(kWanted), 0x101) << "a later call tries again";
}

TEST(VesaInit, WindowsFollowTheirAttributes) {
    struct Case {
        const char* profile;
        uint32_t read, write;
    } cases[] = {
        {"standard", 0xA0000, 0xA0000},
        {"split", 0xA0000, 0xB0000}, // A readable only, B writeable only
    };
    for (const Case& c : cases) {
        // The split card has no single window for both directions, so the driver must keep a
        // separate address for reading and for writing.
        use_card(c.profile);
        ASSERT_EQ(fb_init(kWanted), 0x101);
        EXPECT_EQ(vesaState.read_window, c.read) << c.profile;
        EXPECT_EQ(vesaState.write_window, c.write) << c.profile;
    }
}

// Sets mode 0x101 on the card profile named by the test parameter, so each TEST_P below runs once
// for every profile in the list further down.
class VesaCard : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        use_card(GetParam());
        ASSERT_EQ(fb_init(kWanted), 0x101);
    }
};

TEST_P(VesaCard, FullScreenImageGoesThroughTheBanksAndComesBack) {
    // The image has 307200 bytes: with 640-byte lines that is four full 64K banks and 45056 bytes
    // of a fifth.
    auto block = make_image(640, 480, pattern);
    long switches = pc_video_bank_switches();
    fb_putimage(0, 0, as_image(block), kRopCopy);
    EXPECT_GT(pc_video_bank_switches(), switches);
    EXPECT_EQ(pc_video_bank(0), 0) << "every transfer leaves bank 0 selected";
    EXPECT_EQ(pc_video_bank(1), 0);
    int wrong = 0;
    Screen screen;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) wrong += screen.at(x, y) != pattern(x, y);
    EXPECT_EQ(wrong, 0) << "pixels in the wrong place in video memory";

    std::vector<uint8_t> back(sizeof(Image) + 640 * 480);
    Image* image = reinterpret_cast<Image*>(back.data());
    fb_getimage(0, 0, 639, 479, image);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    EXPECT_EQ(image->bits_per_pixel, 8);
    // Drawing was already checked against raw memory above, so a difference here points to the
    // read path.
    EXPECT_EQ(std::memcmp(image->pixels(), as_image(block)->pixels(), 640 * 480), 0);
    EXPECT_EQ(pc_video_bank(0), 0);
}

TEST_P(VesaCard, SmallRectanglesLandWhereTheyBelong) {
    // Spots that sit on and around bank ends in every profile.
    struct Case {
        int x, y, width, height;
    } cases[] = {{0, 0, 1, 1},     {630, 101, 10, 3},  {250, 102, 20, 1}, {0, 409, 640, 2},
                 {639, 479, 1, 1}, {300, 200, 40, 40}, {5, 6, 1, 300}};
    for (const Case& c : cases) {
        // The whole screen is cleared and then compared, so a stray byte anywhere counts as wrong,
        // not just one near the rectangle.
        fb_fill(0, 0, 640, 480, 0);
        fb_fill(int16_t(c.x), int16_t(c.y), int16_t(c.width), int16_t(c.height), 0x5A);
        int wrong = 0;
        Screen screen;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                wrong += screen.at(x, y) != (inside ? 0x5A : 0);
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y << " " << c.width << "x" << c.height;
        EXPECT_EQ(pc_video_bank(0), 0);
    }
}

TEST_P(VesaCard, RasterOperations) {
    struct Case {
        // 0xAA is 10101010 and 0xCC is 11001100, so every pairing of source and target bit occurs
        // and the real operations all give different results: xor gives 01100110, which is 0x66.
        // Unknown numbers such as 5 and -1 must leave the target as it was.
        int rop;
        uint8_t result; // of source 0xAA over 0xCC
    } cases[] = {{kRopOr, 0xEE},  {kRopAnd, 0x88}, {kRopNone, 0xCC}, {kRopCopy, 0xAA},
                 {kRopXor, 0x66}, {5, 0xCC},       {-1, 0xCC}};
    auto block = make_image(640, 3, [](int, int) { return uint8_t(0xAA); });
    for (const Case& c : cases) {
        // Three lines are filled but only the middle one is drawn on, so the outer two reveal a
        // transfer that runs over.
        fb_fill(0, 100, 640, 3, 0xCC);
        fb_put(as_image(block)->pixels(), 0, 101, 640, 1, 640, c.rop); // crosses a bank end
        EXPECT_EQ(Screen().at(0, 101), c.result) << "rop " << c.rop;
        EXPECT_EQ(Screen().at(639, 101), c.result) << "rop " << c.rop;
        EXPECT_EQ(Screen().at(0, 100), 0xCC) << "line above untouched";
        EXPECT_EQ(Screen().at(639, 102), 0xCC) << "line below untouched";
    }
}

// The same drawing, once straight and once gathered off the screen, must leave the same bytes
// in video memory and read back the same; inside the off-screen rectangle no bank is switched
// until it is put back, and a transfer that reaches in from outside sees what was drawn.
TEST_P(VesaCard, OffscreenDrawingEndsAsDrawingStraight) {
    auto picture = make_image(37, 23, pattern);
    auto draw = [&](bool offscreen, std::vector<uint8_t>* read) {
        fb_fill(0, 0, 640, 480, 0x33);
        if (offscreen) fb_offscreen(50, 90, 400, 60); // across the first bank end
        fb_fill(60, 95, 100, 20, 0x44);               // the first reads the rectangle in
        // The count is taken after the first fill because that fill still switches banks to read
        // the rectangle in. Taken earlier, it would make the check below fail.
        const long switches = pc_video_bank_switches();
        fb_put(as_image(picture)->pixels(), 100, 100, 37, 23, 37, kRopCopy);
        fb_put(as_image(picture)->pixels(), 120, 110, 37, 23, 37, kRopXor);
        fb_put(as_image(picture)->pixels(), 400, 120, 37, 23, 37, kRopOr);
        read->assign(30 * 10, 0);
        // This reads an area that the copies above have just drawn on, so in the off-screen run it
        // must come from the gathered copy and not from the older bytes on the card.
        fb_get(read->data(), 110, 105, 30, 10, 30);
        if (offscreen) {
            EXPECT_EQ(pc_video_bank_switches(), switches) << "inside, nothing reaches the card";
        }
        // Reaches in from outside: the copy goes back first, so this lands over it.
        fb_fill(440, 140, 30, 30, 0x55);
        fb_put(as_image(picture)->pixels(), 200, 130, 37, 23, 37, kRopAnd);
        // Gathered drawing has to be back on the card before video memory is copied below. The
        // straight run makes the same call with no rectangle open.
        fb_onscreen();
        EXPECT_EQ(pc_video_bank(0), 0);
        const uint8_t* vram = pc_video_memory();
        return std::vector<uint8_t>(vram, vram + 640 * 480);
    };
    std::vector<uint8_t> straight_read, gathered_read;
    const std::vector<uint8_t> straight = draw(false, &straight_read);
    const std::vector<uint8_t> gathered = draw(true, &gathered_read);
    EXPECT_EQ(straight_read, gathered_read) << "what was read inside";
    int wrong = 0;
    for (size_t i = 0; i < straight.size(); ++i) wrong += straight[i] != gathered[i];
    EXPECT_EQ(wrong, 0) << "bytes that differ";
}

// The profile name becomes the end of the test's name, as in
// FullScreenImageGoesThroughTheBanksAndComesBack/gran4k. Test names allow no punctuation, so a new
// profile needs a plain one.
INSTANTIATE_TEST_SUITE_P(Profiles, VesaCard,
                         ::testing::Values("standard", "gran4k", "gran1k", "split", "wide"),
                         [](const auto& info) { return std::string(info.param); });

TEST(VesaTransfer, LineSplitAcrossTheBankEnd) {
    use_card("standard");
    ASSERT_EQ(fb_init(kWanted), 0x101);
    // Line 102 starts at 65280: 256 bytes in bank 0, 384 in bank 1.
    auto block = make_image(640, 1, [](int c, int) { return uint8_t(c < 256 ? 0x11 : 0x22); });
    fb_put(as_image(block)->pixels(), 0, 102, 640, 1, 640, kRopCopy);
    const uint8_t* vram = pc_video_memory();
    EXPECT_EQ(vram[65279], 0);
    EXPECT_EQ(vram[65280], 0x11);
    EXPECT_EQ(vram[65535], 0x11);
    EXPECT_EQ(vram[65536], 0x22);
    EXPECT_EQ(vram[65536 + 383], 0x22);
    EXPECT_EQ(vram[65536 + 384], 0);
}

TEST(VesaTransfer, EmptyRectanglesTouchNothing) {
    use_card("standard");
    ASSERT_EQ(fb_init(kWanted), 0x101);
    auto block = make_image(4, 4, [](int, int) { return uint8_t(9); });
    // Counted after fb_init, so that only the empty transfers can change it.
    long switches = pc_video_bank_switches();
    fb_put(as_image(block)->pixels(), 10, 200, 0, 4, 4, kRopCopy);
    fb_put(as_image(block)->pixels(), 10, 200, 4, 0, 4, kRopCopy);
    fb_fill(10, 200, 0, 5, 7);
    fb_fill(10, 200, -3, 5, 7);
    uint8_t out[16] = {};
    fb_get(out, 10, 200, 4, 0, 4);
    EXPECT_EQ(pc_video_bank_switches(), switches) << "no bank is switched";
    EXPECT_EQ(Screen().at(10, 200), 0);
}

TEST(VesaTransfer, WindowsOnOneBankShareMemory) {
    // Writes through window B are what window A reads.
    use_card("split");
    ASSERT_EQ(fb_init(kWanted), 0x101);
    // The pixels start at least 300 * 640 + 100 = 192100 bytes into video memory, beyond the first
    // 64K. Both windows must therefore be moved to the same bank, or the read finds other bytes.
    fb_fill(100, 300, 10, 1, 0x3C);
    uint8_t out[10] = {};
    fb_get(out, 100, 300, 10, 1, 10);
    for (uint8_t b : out) EXPECT_EQ(b, 0x3C);
}

TEST(VesaClip, ImagesAreClippedAtEachEdge) {
    use_card("standard");
    ASSERT_EQ(fb_init(kWanted), 0x101);
    struct Case {
        int x, y;
        struct {
            int x1, y1, x2, y2; // inclusive, as the driver takes them
        } clip;
        const char* why;
    } cases[] = {
        {-10, -5, {0, 0, 639, 479}, "above and left: columns 10 and rows 5 onwards at 0,0"},
        {630, 200, {0, 0, 639, 479}, "right edge"},
        {300, 475, {0, 0, 639, 479}, "bottom edge"},
        {640, 10, {0, 0, 639, 479}, "wholly right"},
        {10, 480, {0, 0, 639, 479}, "wholly below"},
        {-20, 10, {0, 0, 639, 479}, "wholly left"},
        {95, 145, {100, 100, 199, 149}, "inside a small clip, cut on three sides"},
        {150, 120, {100, 100, 199, 149}, "inside"},
    };
    const int w = 20, h = 10;
    // Values run from 1 to 1 + 19 + 9 * 20 = 200, so each pixel of the image is unique, fits a
    // byte and differs from the 0 background.
    auto block = make_image(w, h, [](int c, int r) { return uint8_t(1 + c + r * w); });
    for (const Case& c : cases) {
        // Fills obey the clip, so it must be opened to the full screen first; otherwise the
        // previous case's small clip would leave old pixels standing.
        fb_setclip(0, 0, 639, 479);
        fb_fillrect(0, 0, 639, 479, 0);
        fb_setclip(int16_t(c.clip.x1), int16_t(c.clip.y1), int16_t(c.clip.x2), int16_t(c.clip.y2));
        fb_putimage(int16_t(c.x), int16_t(c.y), as_image(block), kRopCopy);
        int wrong = 0;
        Screen screen;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int col = x - c.x, row = y - c.y;
                bool on_image = col >= 0 && col < w && row >= 0 && row < h;
                bool in_clip = x >= c.clip.x1 && x <= c.clip.x2 && y >= c.clip.y1 && y <= c.clip.y2;
                // With the image at -10,-5, screen pixel 0,0 shows column 10 of row 5, so the
                // expected value is 1 + 10 + 5 * 20 = 111.
                uint8_t want = on_image && in_clip ? uint8_t(1 + col + row * w) : 0;
                wrong += screen.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.why;
    }
}

TEST(VesaClip, FillsAndOutlines) {
    use_card("standard");
    ASSERT_EQ(fb_init(kWanted), 0x101);
    fb_setclip(0, 0, 639, 479);
    fb_fillrect(0, 0, 639, 479, 0);
    fb_fillrect(5, 5, 700, 500, 4);
    EXPECT_EQ(Screen().at(5, 5), 4);
    EXPECT_EQ(Screen().at(639, 479), 4);
    EXPECT_EQ(Screen().at(4, 5), 0);
    EXPECT_EQ(Screen().at(5, 4), 0);

    fb_fillrect(0, 0, 639, 479, 0);
    fb_fillrect(-5, -5, 3, 3, 6); // raised to the clip's corner
    EXPECT_EQ(Screen().at(0, 0), 6);
    EXPECT_EQ(Screen().at(3, 3), 6);
    EXPECT_EQ(Screen().at(4, 4), 0);
    fb_fillrect(20, 20, 10, 30, 6); // x2 < x1: nothing
    EXPECT_EQ(Screen().at(20, 20), 0);

    fb_fillrect(0, 0, 639, 479, 0);
    fb_outline(50, 60, 50, 60, 9);
    // The pixels are counted over an 11 by 11 area around the point, so one drawn beside it would
    // be noticed as well.
    int set = 0;
    Screen screen;
    for (int y = 55; y < 66; ++y)
        for (int x = 45; x < 56; ++x) set += screen.at(x, y) != 0;
    EXPECT_EQ(set, 1) << "a one-pixel outline is one pixel";
    EXPECT_EQ(Screen().at(50, 60), 9);

    fb_outline(10, 10, 20, 15, 9);
    EXPECT_EQ(Screen().at(10, 10), 9);
    EXPECT_EQ(Screen().at(20, 15), 9);
    EXPECT_EQ(Screen().at(15, 10), 9);
    EXPECT_EQ(Screen().at(10, 12), 9);
    EXPECT_EQ(Screen().at(20, 12), 9);
    EXPECT_EQ(Screen().at(15, 12), 0) << "the inside stays";

    fb_setclip(0, 0, 99, 99); // clipped outline keeps only its visible sides
    fb_fillrect(0, 0, 99, 99, 0);
    // A fill's corners may be pulled in to the clip, but an outline's may not: the right side
    // belongs at column 120, and moving it to 99 would draw a line that is not part of the shape.
    fb_outline(90, 90, 120, 120, 9);
    EXPECT_EQ(Screen().at(95, 90), 9);
    EXPECT_EQ(Screen().at(90, 95), 9);
    EXPECT_EQ(Screen().at(99, 95), 0) << "the right side lies outside";
}

TEST(VesaImage, SizesAndReadBack) {
    // Corners are inclusive and the header takes 6 bytes: 0 to 9 is 10 pixels, so 10 * 10 + 6 =
    // 106.
    EXPECT_EQ(fb_imagesize(0, 0, 9, 9), 106);
    EXPECT_EQ(fb_imagesize(5, 5, 5, 5), 7);
    EXPECT_EQ(fb_imagesize(0, 0, 639, 479), 640 * 480 + 6);
    use_card("gran1k");
    ASSERT_EQ(fb_init(kWanted), 0x101);
    // With 1K banks the rectangle reaches from bank 294 (470 * 640 + 600 = 301400) to bank 299
    // (307199).
    fb_fill(600, 470, 40, 10, 0x77); // the last banks: numbers above 255
    std::vector<uint8_t> back(size_t(fb_imagesize(600, 470, 639, 479)));
    Image* image = reinterpret_cast<Image*>(back.data());
    fb_getimage(600, 470, 639, 479, image);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 10);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(image->pixels()[i], 0x77) << i;
    EXPECT_EQ(pc_video_memory()[479 * 640 + 639], 0x77);
    // A bank number cut to 8 bits would turn 299 into 43 and put the last pixel 256K too low, at
    // 45055, so that byte must still be 0.
    EXPECT_EQ(pc_video_memory()[(479 * 640 + 639) % (256 * 1024)], 0) << "no 8-bit wrap";
}

TEST(VesaPalette, WordsBecomeDacTriples) {
    use_card("standard");
    ASSERT_EQ(fb_init(kWanted), 0x101);
    uint32_t palette[256];
    // Each word carries three 6-bit levels, lowest byte first. For i = 200 they are 8, 50 and 55,
    // so the word is 0xAB373208 and the DAC must hold 8, 50, 55 in that order. Unequal levels make
    // a swapped order visible.
    for (int i = 0; i < 256; ++i)
        palette[i] = uint32_t(i & 63) | uint32_t((i >> 2) & 63) << 8 |
                     uint32_t(63 - (i & 63)) << 16 | 0xAB000000u; // the top byte is ignored
    fb_setpalette(palette);
    const uint8_t* dac = pc_video_frame().dac;
    for (int i : {0, 1, 63, 64, 200, 255}) {
        EXPECT_EQ(dac[i * 3 + 0], i & 63) << i;
        EXPECT_EQ(dac[i * 3 + 1], (i >> 2) & 63) << i;
        EXPECT_EQ(dac[i * 3 + 2], 63 - (i & 63)) << i;
    }
}
