// The client's one palette, as the art generator paints with it. Black and white sit where
// the display looks for them, and the colours that the hot-text (249) and link (252) masks
// turn black glyph pixels into are a legible red and blue on the white glyph background.
#pragma once
#include <cstdint>

namespace art {

enum Colour : uint8_t {
    kBlack = 0,
    kFace = 1,      // button face
    kFaceDown = 2,  // pressed button face
    kFaceGrey = 3,  // greyed button face
    kTextGrey = 4,  // greyed label
    kBevelDark = 5, // lower-right bevel of a button
    kPanel = 6,     // screen and dialog background
    kPanelDark = 7, // panel border band
    kTitle = 8,     // title bar
    kOutline = 9,   // where a widget sits
    kLampOn = 10,
    kLampOff = 11,
    kIconBox = 12, // background of the icon font's letters
    kGreyBevel = 13,
    kHot = 249,  // black | 249: the line under the pointer
    kLink = 252, // black | 252: a link on a page
    kWhite = 255,
};

struct Rgb {
    uint8_t r, g, b; // 0..63
};

// The 256 entries: the named colours, a 6x6x6 colour cube at 16..231 and a grey ramp at
// 232..247 for pictures that come from the service.
void palette(Rgb out[256]);

} // namespace art
