/*
 * Fills the 256 palette entries by index, with levels from 0 to 63. The single overrides must
 * follow the loop that writes the same entries.
 */
#include "tools/art_palette.h"

namespace art {

void palette(Rgb out[256]) {
    for (int i = 0; i < 256; ++i) out[i] = {32, 32, 32};
    out[kBlack] = {0, 0, 0};
    out[kFace] = {63, 55, 20};
    out[kFaceDown] = {50, 40, 8};
    out[kFaceGrey] = {44, 44, 44};
    out[kTextGrey] = {26, 26, 26};
    out[kBevelDark] = {30, 24, 4};
    out[kPanel] = {50, 52, 56};
    out[kPanelDark] = {34, 37, 44};
    out[kTitle] = {8, 16, 40};
    out[kOutline] = {20, 22, 28};
    out[kLampOn] = {63, 63, 0};
    out[kLampOff] = {16, 16, 4};
    out[kIconBox] = {10, 20, 44};
    out[kGreyBevel] = {56, 56, 56};
    out[14] = {20, 40, 20};
    out[15] = {40, 20, 20};
    static const uint8_t level[6] = {0, 13, 25, 38, 50, 63};
    // Red changes slowest: r 1, g 2, b 3 gives entry 16 + 36 + 12 + 3 = 67, with levels 13, 25 and
    // 38.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                out[16 + 36 * r + 6 * g + b] = {level[r], level[g], level[b]};
    // Only one black and one white: the display takes the last of each it finds.
    out[16] = {1, 1, 1};
    out[231] = {62, 62, 62};
    for (int i = 0; i < 16; ++i) {
        // Runs from 2 to 62, so the ramp adds no second pure black or white.
        uint8_t v = uint8_t(2 + i * 4);
        out[232 + i] = {v, v, v};
    }
    out[248] = {40, 40, 40};
    out[kHot] = {52, 0, 0};
    out[250] = {0, 32, 0};
    out[251] = {32, 0, 32};
    out[kLink] = {0, 0, 52};
    out[253] = {0, 40, 40};
    out[254] = {60, 60, 50};
    out[kWhite] = {63, 63, 63};
}

} // namespace art
