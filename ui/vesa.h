// The frame-buffer driver: finds and sets a 256-colour VESA mode through the video BIOS, moves
// rectangles of bytes between memory and the banked frame buffer under a raster operation,
// fills and outlines inside a clip rectangle, loads the palette and reads and sets the BIOS
// video mode. One static state; the Display is its only direct user.
#pragma once
#include "platform/dpmi.h"
#include "ui/Image.h"

#include <cstdint>

struct VesaState {
    uint32_t controller_info = 0; // linear address of the 256-byte controller block, 0 until set
    uint32_t mode_info = 0;       // linear address of the 256-byte mode block, 0 until set
    bool controller_read = false; // the controller block holds a good 4F00h answer
    uint32_t palette_table = 0;   // linear address of the 768-byte DAC table, 0 until needed
    int32_t bank_size = 0;        // WinGranularity x 1024
    int32_t bytes_per_line = 0;
    uint32_t read_window = 0xA0000;
    uint32_t write_window = 0xA0000;
    RealModeRegs regs{};
    int16_t clip_left = 0, clip_top = 0;         // inclusive
    int16_t clip_right = 640, clip_bottom = 480; // exclusive
};
extern VesaState vesaState;

// Wanted modes end with -1. Returns the mode set, or -1 with no mode set.
[[nodiscard]] int fb_init(const int32_t* wanted_modes);
int fb_modeinfo(int mode); // 0 success, 1 the call failed, 2 not supported
void fb_realint(uint8_t interrupt);
void fb_setbank(int bank);
void fb_ropline(uint8_t* destination, const uint8_t* source, int count, int rop);
void fb_put(const uint8_t* source, int16_t x, int16_t y, int16_t width, int16_t height, int stride,
            int rop);
void fb_get(uint8_t* destination, int16_t x, int16_t y, int16_t width, int16_t height, int stride);
void fb_fill(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour);
// From fb_offscreen until fb_onscreen, transfers that lie wholly inside the rectangle work on a
// copy of it in memory, and fb_onscreen puts what changed back in one transfer: a picture made
// of many small pieces then costs the bank switches of one. A transfer that reaches into the
// rectangle from outside puts the copy back first and ends it. No clipping; a second
// fb_offscreen ends the first.
void fb_offscreen(int16_t x, int16_t y, int16_t width, int16_t height);
void fb_onscreen();
void fb_setclip(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void fb_putimage(int16_t x, int16_t y, const Image* image, int rop);
void fb_getimage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Image* image);
int32_t fb_imagesize(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void fb_fillrect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void fb_outline(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// Palette words: bits 0-7 red, 8-15 green, 16-23 blue, each 0-63.
void fb_setpalette(const uint32_t* palette);
int fb_getbiosmode();
void fb_setbiosmode(int mode);
