// The image resource file, single image files and palette files.
//
// The resource file is a plain run of entries: a 9-byte NUL-padded name, a load flag, the
// expanded and stored sizes (32-bit little-endian), then the stored data: the picture's 6-byte
// header and its LZRW3-A stream. Opening reads the directory and keeps the entries flagged for
// preloading in memory. A name the file lacks is looked for as "<name>.img" (expanded size,
// stored size, data); a palette is "<name>.pal", 256 little-endian words of 6-bit red, green
// and blue.
#pragma once
#include "ui/Image.h"

#include <cstddef>
#include <cstdint>

constexpr char kLoadOnDemand = ' '; // read from the file when asked for
constexpr char kLoadKeep = '!';     // preloaded and kept; any other flag: preloaded, used once
constexpr int kImageHeaderBytes = 6;
constexpr int kResEntryHeadBytes = 18;
constexpr int kPaletteWords = 256;
constexpr int kPaletteBytes = kPaletteWords * 4;
// The largest picture accepted from any file: anything bigger is a corrupt size, not art.
constexpr uint32_t kMaxImageBytes = 8u << 20;

struct ImageEntry {
    ImageEntry* next;
    char name[9];
    char flag;
    int32_t offset;   // of the data in the resource file, just after the entry's head
    int32_t expanded; // bytes of the expanded image, its header included
    int32_t stored;   // bytes of the stored data
    uint8_t* data;    // the preloaded data; null when read on demand or already released
};

// 1 when the whole directory was read, 0 on any failure (the message on the error stream).
[[nodiscard]] int img_open(const char* path);
// The data block as stored (header plus stream), from gfx_alloc, with its sizes; or null.
Image* load_image(const char* name, int32_t* expanded, int32_t* stored, int16_t* width,
                  int16_t* height);
// A new expanded image (expanded bytes plus 8 bytes of guard room), or null.
Image* decomp_image(const char* name, const Image* data, int32_t expanded, int32_t stored);
// The expanded image of that name, or null; the stored data is released either way.
Image* img_get(const char* name, int32_t* expanded, int32_t* stored, int16_t* width,
               int16_t* height);
void img_free(void* block);
// A new block of the 256 palette words of "<name>.pal", or null.
uint32_t* img_palette(const char* name);

// The directory, newest entry first (a name given twice finds the later entry).
const ImageEntry* img_directory();
// Test hook: closes the resource file and forgets the directory, as before img_open.
void img_reset();

// True when a name taken from outside may be turned into "<name>.img" or "<name>.pal": not
// empty, not too long, and unable to leave the program's directory.
bool img_name_is_safe(const char* name);

// Reading the 6-byte picture header of a block.
int16_t image_width(const void* block);
int16_t image_height(const void* block);
int16_t image_bits(const void* block);
inline uint8_t* image_pixels(void* block) {
    return static_cast<uint8_t*>(block) + kImageHeaderBytes;
}
