/*
 * Writes the current video frame as an 8-bit RGB PNG, looking each pixel's index up in the frame's
 * DAC palette, one row at a time. A libpng failure or a failed close gives -1 and removes the
 * file.
 */
#include "platform/video.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {
// 6-bit DAC values to 8 bits, so that 63 is full white.
uint8_t dac8(uint8_t v) {
    // The top two bits refill the low ones: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
    return uint8_t((v << 2) | (v >> 4));
}
} // namespace

int pc_video_save_png(const char* path) {
    VideoFrame f = pc_video_frame();
    if (!f.graphics || !path) return -1;
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, so a longjmp back there does not skip its destructor.
    std::vector<uint8_t> row(size_t(f.width) * 3);
    volatile int result = -1; // kept across libpng's longjmp
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < f.height; ++y) {
            const uint8_t* src = f.pixels + size_t(y) * size_t(f.bytes_per_line);
            for (int x = 0; x < f.width; ++x) {
                const uint8_t* rgb = f.dac + src[x] * 3;
                row[size_t(x) * 3 + 0] = dac8(rgb[0]);
                row[size_t(x) * 3 + 1] = dac8(rgb[1]);
                row[size_t(x) * 3 + 2] = dac8(rgb[2]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        result = 0;
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    if (std::fclose(out) != 0) result = -1;
    if (result != 0) std::remove(path);
    return result;
}
