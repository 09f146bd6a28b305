#include "ui/vesa.h"
#include "platform/dpmi.h"
#include "platform/memory.h"
#include "platform/softint.h"

#include <cstddef>
#include <cstring>
#include <vector>

// The driver, divided as: BIOS calls; finding and setting a mode; banked transfers; clipped
// drawing; palette and BIOS modes.

VesaState vesaState;

namespace {

constexpr uint8_t kVideoInt = 0x10;
constexpr uint16_t kInfoParagraphs = 16;    // 256 bytes
constexpr uint16_t kPaletteParagraphs = 48; // 768 bytes

uint16_t read16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// AL = 4Fh and AH = 0 is the only answer that means the function did what was asked.
bool vbe_ok(const RealModeRegs& r) {
    return (r.eax & 0xFFFF) == 0x004F;
}

int alloc_block(uint16_t paragraphs, uint32_t* linear) {
    uint16_t segment = 0;
    if (dpmi_alloc_dos(paragraphs, &segment) != 0) return -1;
    *linear = uint32_t(segment) << 4;
    return 0;
}

uint16_t segment_of(uint32_t linear) {
    return uint16_t(linear >> 4);
}

int read_controller_info() {
    VesaState& s = vesaState;
    s.regs = RealModeRegs{};
    s.regs.eax = 0x4F00;
    s.regs.es = segment_of(s.controller_info);
    s.regs.edi = 0;
    fb_realint(kVideoInt);
    if (!vbe_ok(s.regs)) return -1;
    const uint8_t* block = pc_linear_ptr(s.controller_info, 256);
    if (std::memcmp(block, "VESA", 4) != 0) return -1;
    return 0;
}

struct ModeSetup {
    int32_t bank_size;
    int32_t bytes_per_line;
    uint32_t read_window;
    uint32_t write_window;
};

// Reads the geometry of the mode just described into the mode block. A granularity or a line
// length of 0 would make every transfer divide by zero or draw every line on the first one:
// such a mode is passed over as if its description could not be read.
bool describe_mode(ModeSetup* m) {
    const uint8_t* info = pc_linear_ptr(vesaState.mode_info, 256);
    uint8_t win_a = info[2], win_b = info[3];
    uint16_t granularity = read16(info + 4);
    uint16_t seg_a = read16(info + 8), seg_b = read16(info + 10);
    uint16_t pitch = read16(info + 16);
    if (granularity == 0 || pitch == 0) return false;
    m->bank_size = int32_t(granularity) * 1024;
    m->bytes_per_line = pitch;
    // Read prefers A and write prefers B, so a card with a read-only and a write-only window
    // gets one of each.
    constexpr uint8_t kReadable = 0x02, kWriteable = 0x04;
    m->read_window = (win_a & kReadable)   ? uint32_t(seg_a) << 4
                     : (win_b & kReadable) ? uint32_t(seg_b) << 4
                                           : 0xA0000;
    m->write_window = (win_b & kWriteable)   ? uint32_t(seg_b) << 4
                      : (win_a & kWriteable) ? uint32_t(seg_a) << 4
                                             : 0xA0000;
    return true;
}

bool set_vbe_mode(int mode) {
    RealModeRegs r{};
    r.eax = 0x4F02;
    r.ebx = uint32_t(mode) & 0x3FFF; // windowed access; the BIOS clears video memory
    pc_soft_int(kVideoInt, r);
    return vbe_ok(r);
}

// Tries one wanted mode against the adapter's list. Returns 1 when it is set, 0 otherwise.
int try_mode(int32_t wanted) {
    VesaState& s = vesaState;
    const uint8_t* info = pc_linear_ptr(s.controller_info, 256);
    uint32_t list = pc_linear(read16(info + 16), read16(info + 14));
    for (;; list += 2) {
        const uint8_t* entry = pc_linear_ptr(list, 2);
        if (!entry) return 0; // a list that runs off the end of memory has ended
        uint16_t mode = read16(entry);
        if (mode == 0xFFFF) return 0;
        if (mode != wanted || fb_modeinfo(mode) != 0) continue;
        ModeSetup m{};
        if (!describe_mode(&m)) continue;
        // A listed mode the card refuses to set leaves the way open to the next wanted one.
        if (!set_vbe_mode(mode)) return 0;
        s.bank_size = m.bank_size;
        s.bytes_per_line = m.bytes_per_line;
        s.read_window = m.read_window;
        s.write_window = m.write_window;
        return 1;
    }
}

uint8_t* window_ptr(uint32_t window, int32_t offset) {
    return pc_memory() + window + uint32_t(offset);
}

// How a transfer treats the bytes it reaches: read them, change them, or write over them all.
enum class Access { kRead, kChange, kOverwrite };

// The off-screen copy of one rectangle of the frame buffer (fb_offscreen).
struct Offscreen {
    bool active = false;
    bool loaded = false; // holds the screen's bytes, or what was drawn over all of them
    bool dirty = false;  // written since it was loaded
    int16_t x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
Offscreen g_offscreen;

template <class Op>
void banked(uint32_t window, int16_t x, int16_t y, int16_t width, int16_t height, Access access,
            Op op);

void offscreen_load() {
    Offscreen& o = g_offscreen;
    o.active = false;
    uint8_t* copy = o.pixels.data();
    banked(vesaState.read_window, o.x, o.y, o.width, o.height, Access::kRead,
           [&](uint8_t* fb, int row, int column, int count) {
               std::memcpy(copy + std::ptrdiff_t(row) * o.width + column, fb, size_t(count));
           });
    o.active = true;
    o.loaded = true;
}

void offscreen_put_back() {
    Offscreen& o = g_offscreen;
    o.active = false;
    if (!o.dirty) return;
    o.dirty = false;
    const uint8_t* copy = o.pixels.data();
    banked(vesaState.write_window, o.x, o.y, o.width, o.height, Access::kOverwrite,
           [&](uint8_t* fb, int row, int column, int count) {
               std::memcpy(fb, copy + std::ptrdiff_t(row) * o.width + column, size_t(count));
           });
}

// A transfer wholly inside the off-screen copy works on the copy: true. One that reaches into
// it from outside first puts the copy back, so the screen is whole again for it.
template <class Op>
bool offscreen(int16_t x, int16_t y, int16_t width, int16_t height, Access access, Op& op) {
    Offscreen& o = g_offscreen;
    if (!o.active) return false;
    const int right = x + width, bottom = y + height;
    const int o_right = o.x + o.width, o_bottom = o.y + o.height;
    if (x < o.x || y < o.y || right > o_right || bottom > o_bottom) {
        if (x < o_right && o.x < right && y < o_bottom && o.y < bottom) offscreen_put_back();
        return false;
    }
    const bool whole = x == o.x && y == o.y && right == o_right && bottom == o_bottom;
    if (!o.loaded && !(whole && access == Access::kOverwrite)) offscreen_load();
    o.loaded = true;
    uint8_t* at = o.pixels.data() + std::ptrdiff_t(y - o.y) * o.width + (x - o.x);
    for (int row = 0; row < height; ++row) op(at + std::ptrdiff_t(row) * o.width, row, 0, width);
    if (access != Access::kRead) o.dirty = true;
    return true;
}

// Walks a rectangle of the frame buffer line by line, splitting lines at bank ends, and calls
// op(frame-buffer pointer, row, first column, byte count) for each piece. Banks are switched
// only where the walk crosses into another one, and bank 0 is selected at the end.
template <class Op>
void banked(uint32_t window, int16_t x, int16_t y, int16_t width, int16_t height, Access access,
            Op op) {
    const VesaState& s = vesaState;
    if (width < 1 || height < 1) return;
    if (s.bank_size <= 0 || s.bytes_per_line <= 0 || x < 0 || y < 0) return; // no mode set
    if (offscreen(x, y, width, height, access, op)) return;
    const int64_t bank_size = s.bank_size;
    int64_t start = int64_t(y) * s.bytes_per_line + x;
    int bank = int(start / bank_size);
    fb_setbank(bank);
    for (int row = 0; row < height; ++row, start += s.bytes_per_line) {
        int done = 0;
        while (done < width) {
            int64_t at = start + done;
            int line_bank = int(at / bank_size);
            int32_t offset = int32_t(at % bank_size);
            if (line_bank != bank) {
                bank = line_bank;
                fb_setbank(bank);
            }
            int count = int(width - done);
            if (count > bank_size - offset) count = int(bank_size - offset);
            op(window_ptr(window, offset), row, done, count);
            done += count;
        }
    }
    fb_setbank(0);
}

} // namespace

// ---- BIOS calls ------------------------------------------------------------------------------

void fb_realint(uint8_t interrupt) {
    dpmi_simulate_rm_int(interrupt, vesaState.regs);
}

int fb_modeinfo(int mode) {
    VesaState& s = vesaState;
    if (!s.mode_info) return 1;
    s.regs = RealModeRegs{};
    s.regs.eax = 0x4F01;
    s.regs.ecx = uint32_t(mode) & 0xFFFF;
    s.regs.es = segment_of(s.mode_info);
    s.regs.edi = 0;
    fb_realint(kVideoInt);
    if ((s.regs.eax & 0xFF) != 0x4F) return 2;
    if ((s.regs.eax & 0xFF00) != 0) return 1;
    return 0;
}

void fb_setbank(int bank) {
    // DX carries the whole bank number: small granularities need more than 8 bits of it.
    for (uint32_t window = 0; window < 2; ++window) {
        RealModeRegs r{};
        r.eax = 0x4F05;
        r.ebx = window; // BH = 0: set
        r.edx = uint32_t(bank) & 0xFFFF;
        pc_soft_int(kVideoInt, r);
    }
}

// ---- modes -----------------------------------------------------------------------------------

int fb_init(const int32_t* wanted_modes) {
    VesaState& s = vesaState;
    // The blocks are allocated once and kept for the rest of the run: the display sets the
    // mode again after a game has run.
    if (!s.controller_info && alloc_block(kInfoParagraphs, &s.controller_info) != 0) return -1;
    if (!s.controller_read) {
        if (read_controller_info() != 0) return -1;
        s.controller_read = true;
    }
    if (!s.mode_info && alloc_block(kInfoParagraphs, &s.mode_info) != 0) return -1;
    for (const int32_t* w = wanted_modes; w && *w != -1; ++w)
        if (try_mode(*w)) return *w;
    return -1;
}

// ---- transfers -------------------------------------------------------------------------------

void fb_ropline(uint8_t* destination, const uint8_t* source, int count, int rop) {
    switch (rop) {
    case kRopOr:
        for (int i = 0; i < count; ++i) destination[i] |= source[i];
        break;
    case kRopAnd:
        for (int i = 0; i < count; ++i) destination[i] &= source[i];
        break;
    case kRopCopy:
        if (count > 0) std::memcpy(destination, source, size_t(count));
        break;
    case kRopXor:
        for (int i = 0; i < count; ++i) destination[i] ^= source[i];
        break;
    default:
        break; // 2 and unknown codes draw nothing
    }
}

void fb_put(const uint8_t* source, int16_t x, int16_t y, int16_t width, int16_t height, int stride,
            int rop) {
    banked(vesaState.write_window, x, y, width, height,
           rop == kRopCopy ? Access::kOverwrite : Access::kChange,
           [&](uint8_t* fb, int row, int column, int count) {
               fb_ropline(fb, source + std::ptrdiff_t(row) * stride + column, count, rop);
           });
}

void fb_get(uint8_t* destination, int16_t x, int16_t y, int16_t width, int16_t height, int stride) {
    banked(vesaState.read_window, x, y, width, height, Access::kRead,
           [&](uint8_t* fb, int row, int column, int count) {
               std::memcpy(destination + std::ptrdiff_t(row) * stride + column, fb, size_t(count));
           });
}

void fb_fill(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour) {
    banked(vesaState.write_window, x, y, width, height, Access::kOverwrite,
           [&](uint8_t* fb, int, int, int count) { std::memset(fb, colour, size_t(count)); });
}

void fb_offscreen(int16_t x, int16_t y, int16_t width, int16_t height) {
    fb_onscreen();
    if (width < 1 || height < 1 || x < 0 || y < 0) return;
    Offscreen& o = g_offscreen;
    o.pixels.resize(size_t(width) * size_t(height));
    o.x = x;
    o.y = y;
    o.width = width;
    o.height = height;
    o.loaded = false;
    o.dirty = false;
    o.active = true;
}

void fb_onscreen() {
    if (g_offscreen.active) offscreen_put_back();
}

// ---- clipped drawing -------------------------------------------------------------------------

void fb_setclip(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    VesaState& s = vesaState;
    s.clip_left = x1;
    s.clip_top = y1;
    s.clip_right = int16_t(x2 + 1);
    s.clip_bottom = int16_t(y2 + 1);
}

void fb_putimage(int16_t x, int16_t y, const Image* image, int rop) {
    const VesaState& s = vesaState;
    int px = x, py = y, width = image->width, height = image->height;
    int skip_rows = 0, skip_columns = 0;
    if (py < s.clip_top) {
        skip_rows = s.clip_top - py;
        height -= skip_rows;
        py = s.clip_top;
    }
    if (px < s.clip_left) {
        skip_columns = s.clip_left - px;
        width -= skip_columns;
        px = s.clip_left;
    }
    if (py + height > s.clip_bottom) height = s.clip_bottom - py;
    if (px + width > s.clip_right) width = s.clip_right - px;
    if (width <= 0 || height <= 0) return;
    const uint8_t* source =
        image->pixels() + std::ptrdiff_t(skip_rows) * image->width + skip_columns;
    fb_put(source, int16_t(px), int16_t(py), int16_t(width), int16_t(height), image->width, rop);
}

void fb_getimage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Image* image) {
    int16_t width = int16_t(x2 - x1 + 1), height = int16_t(y2 - y1 + 1);
    fb_get(image->pixels(), x1, y1, width, height, width);
    image->width = width;
    image->height = height;
    image->bits_per_pixel = 8;
}

int32_t fb_imagesize(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return int32_t(x2 - x1 + 1) * int32_t(y2 - y1 + 1) + int32_t(sizeof(Image));
}

void fb_fillrect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const VesaState& s = vesaState;
    if (x1 < s.clip_left) x1 = s.clip_left;
    if (y1 < s.clip_top) y1 = s.clip_top;
    if (x2 >= s.clip_right) x2 = int16_t(s.clip_right - 1);
    if (y2 >= s.clip_bottom) y2 = int16_t(s.clip_bottom - 1);
    if (x2 < x1 || y2 < y1) return;
    fb_fill(x1, y1, int16_t(x2 - x1 + 1), int16_t(y2 - y1 + 1), colour);
}

void fb_outline(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    fb_fillrect(x1, y1, x2, y1, colour);
    fb_fillrect(x1, y2, x2, y2, colour);
    fb_fillrect(x1, y1, x1, y2, colour);
    fb_fillrect(x2, y1, x2, y2, colour);
}

// ---- palette and BIOS modes ------------------------------------------------------------------

void fb_setpalette(const uint32_t* palette) {
    VesaState& s = vesaState;
    // The DAC call takes its table through ES:DX, so the table lives in conventional memory.
    if (!s.palette_table && alloc_block(kPaletteParagraphs, &s.palette_table) != 0) return;
    uint8_t* table = pc_linear_ptr(s.palette_table, 768);
    for (int i = 0; i < 256; ++i) {
        table[i * 3 + 0] = uint8_t(palette[i]);
        table[i * 3 + 1] = uint8_t(palette[i] >> 8);
        table[i * 3 + 2] = uint8_t(palette[i] >> 16);
    }
    s.regs = RealModeRegs{};
    s.regs.eax = 0x1012;
    s.regs.ebx = 0;
    s.regs.ecx = 256;
    s.regs.es = segment_of(s.palette_table);
    s.regs.edx = 0;
    fb_realint(kVideoInt);
}

int fb_getbiosmode() {
    RealModeRegs r{};
    r.eax = 0x0F00;
    pc_soft_int(kVideoInt, r);
    return int(r.eax & 0xFF);
}

void fb_setbiosmode(int mode) {
    RealModeRegs r{};
    r.eax = uint32_t(mode) & 0xFF;
    pc_soft_int(kVideoInt, r);
}
