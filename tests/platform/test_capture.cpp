/*
 * Checks the PNG capture of the emulated screen by reading the saved file back and comparing
 * chosen pixels. Each case installs a video profile, sets a graphics mode through interrupt 10h,
 * then puts palette indexes in video memory and colours in the palette before saving. The second
 * test covers the refusals: a text screen, and a path that cannot be written.
 */
#include "platform/softint.h"
#include "platform/video.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Reads an RGB PNG back with libpng: the capture is checked as a viewer would see it.
bool read_png(const std::string& path, Picture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set before PNG_IMAGE_SIZE, which works out the buffer size from it. The zero row stride
    // given to the read packs the rows without padding, as px() below relies on.
    image.format = PNG_FORMAT_RGB;
    out->width = int(image.width);
    out->height = int(image.height);
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

void set_mode(uint16_t mode) {
    RealModeRegs r{};
    r.eax = 0x4F02;
    r.ebx = mode;
    pc_soft_int(0x10, r);
    // VBE answers 4Fh in AL for a supported call and 0 in AH for success.
    ASSERT_EQ(uint16_t(r.eax), 0x004F);
}

} // namespace

TEST(Capture, PngShowsTheScreenThroughThePalette) {
    struct Case {
        const char* profile;
        uint16_t mode;
        int width, height, pitch;
    } cases[] = {{"standard", 0x101, 640, 480, 640},
                 {"wide", 0x101, 640, 480, 1024},
                 {"standard", 0x103, 800, 600, 800}};
    for (const Case& c : cases) {
        ASSERT_EQ(pc_video_install(*pc_video_profile(c.profile)), 0);
        set_mode(c.mode);
        uint8_t* vram = pc_video_memory();
        vram[0] = 1;                                            // top left
        // Rows lie a pitch apart, not a width: in the wide profile this is byte 479 * 1024 + 639.
        vram[size_t(c.height - 1) * c.pitch + c.width - 1] = 2; // bottom right
        vram[c.width] = 3; // past the visible line in the wide profile; line 1 otherwise
        uint8_t* dac = const_cast<uint8_t*>(pc_video_frame().dac);
        const uint8_t colours[4][3] = {{0, 0, 0}, {63, 0, 0}, {0, 32, 63}, {1, 2, 3}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) dac[i * 3 + k] = colours[i][k];
        std::string path = std::string(VK_BINARY_DIR) + "/capture-" + c.profile + ".png";
        ASSERT_EQ(pc_video_save_png(path.c_str()), 0);
        Picture pic;
        ASSERT_TRUE(read_png(path, &pic));
        EXPECT_EQ(pic.width, c.width);
        EXPECT_EQ(pic.height, c.height);
        auto px = [&](int x, int y) { return &pic.rgb[(size_t(y) * pic.width + x) * 3]; };
        EXPECT_EQ(px(0, 0)[0], 255) << "63 is full intensity";
        EXPECT_EQ(px(0, 0)[1], 0);
        // 32 * 255 / 63 is about 129.5, so the level must come out rounded to 130, not cut to 129.
        EXPECT_EQ(px(c.width - 1, c.height - 1)[1], 130) << "32 of 63";
        EXPECT_EQ(px(c.width - 1, c.height - 1)[2], 255);
        EXPECT_EQ(px(1, 0)[0], 0);
        if (c.pitch > c.width) {
            EXPECT_EQ(px(0, 1)[0], 0) << "bytes past the line are not shown";
        } else {
            EXPECT_EQ(px(0, 1)[2], 12) << "3 of 63";
        }
        std::remove(path.c_str());
    }
}

TEST(Capture, TextModeHasNoPicture) {
    ASSERT_EQ(pc_video_install(*pc_video_profile("standard")), 0);
    std::string path = std::string(VK_BINARY_DIR) + "/capture-text.png";
    EXPECT_EQ(pc_video_save_png(path.c_str()), -1);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    // A graphics mode gives the capture a picture to save, so the refusal below comes from the
    // path.
    set_mode(0x101);
    EXPECT_EQ(pc_video_save_png("/nonexistent-dir/x.png"), -1);
}
