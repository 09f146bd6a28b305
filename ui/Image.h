// An 8-bit picture in one block: a 6-byte header (width, height, bits per pixel), then width x
// height palette indexes row by row from the top. Images come from the image file or from
// reading the screen; the block is allocated by whoever makes the image.
#pragma once
#include <cstdint>

struct Image {
    int16_t width;
    int16_t height;
    int16_t bits_per_pixel; // 8

    uint8_t* pixels() { return reinterpret_cast<uint8_t*>(this) + sizeof(Image); }
    const uint8_t* pixels() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(Image); }
};
static_assert(sizeof(Image) == 6);

// Raster operations: how a source byte s combines with the frame-buffer byte d.
enum RasterOp : int {
    kRopOr = 0,   // d | s: the picture half of the mouse cursor
    kRopAnd = 1,  // d & s: the mask half of the mouse cursor
    kRopNone = 2, // d: nothing is drawn
    kRopCopy = 3, // s: images, glyphs, what lay under the cursor
    kRopXor = 4,  // d ^ s: the text cursor
};
