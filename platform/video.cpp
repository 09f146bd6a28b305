#include "platform/video.h"
#include "platform/dpmi.h"
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The adapter, divided as: the profiles; the card's state and its window mappings; the int 10h
// handler (BIOS functions, then VESA functions, then the palette); the views for tests and the
// screen.

namespace {

// ---- profiles --------------------------------------------------------------------------------

constexpr uint8_t kWinRW = kWindowPresent | kWindowReadable | kWindowWriteable;
constexpr uint8_t kWinR = kWindowPresent | kWindowReadable;
constexpr uint8_t kWinW = kWindowPresent | kWindowWriteable;

constexpr VideoModeProfile kM100 = {0x100, 640, 400, 640, true};
constexpr VideoModeProfile kM101 = {0x101, 640, 480, 640, true};
constexpr VideoModeProfile kM103 = {0x103, 800, 600, 800, true};

// One card a row: name, VESA, memory KiB, granularity KiB, window KiB, window A and B
// attributes and segments, then the modes it lists.
// clang-format off
const AdapterProfile kProfiles[] = {
    // A common card: one read-write window at A000, 64 KiB banks.
    {"standard", true, 1024, 64, 64, kWinRW, 0, 0xA000, 0, 3, {kM100, kM101, kM103}},
    // Small banks: the driver switches every 4 KiB although the window shows 64 KiB.
    {"gran4k", true, 2048, 4, 64, kWinRW, 0, 0xA000, 0, 2, {kM101, kM103}},
    // 1 KiB banks: a 640x480 screen needs bank numbers up to 299.
    {"gran1k", true, 1024, 1, 64, kWinRW, 0, 0xA000, 0, 2, {kM101, kM103}},
    // Read through window A, write through window B.
    {"split", true, 1024, 64, 64, kWinR, kWinW, 0xA000, 0xB000, 2, {kM101, kM103}},
    // Lines wider than the screen.
    {"wide", true, 1024, 64, 64, kWinRW, 0, 0xA000, 0, 2,
     {{0x101, 640, 480, 1024, true}, {0x103, 800, 600, 1024, true}}},
    {"no101", true, 1024, 64, 64, kWinRW, 0, 0xA000, 0, 2, {kM100, kM103}},
    {"novesa", false, 256, 64, 64, kWinRW, 0, 0xA000, 0, 0, {}},
    // Lists 0x101 but cannot set it.
    {"unsettable101", true, 1024, 64, 64, kWinRW, 0, 0xA000, 0, 2,
     {{0x101, 640, 480, 640, false}, kM103}},
    // Broken descriptions of 0x101.
    {"zerogran", true, 1024, 0, 64, kWinRW, 0, 0xA000, 0, 1, {kM101}},
    {"zeropitch", true, 1024, 64, 64, kWinRW, 0, 0xA000, 0, 2, {{0x101, 640, 480, 0, true}, kM103}},
};
// clang-format on
constexpr int kProfileCount = int(sizeof kProfiles / sizeof kProfiles[0]);

// Where the card's ROM keeps what 4F00h points at.
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kRomOemOffset = 0x0080;
constexpr uint16_t kRomModeListOffset = 0x0100;
constexpr char kOemName[] = "Vornakel emulated VGA";

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;

// ---- the card --------------------------------------------------------------------------------

struct Window {
    bool mapped = false; // present in this profile
    uint8_t attributes = 0;
    uint32_t linear = 0; // where it sits in conventional memory
    int bank = 0;
    bool onward = false; // the last switch went to the bank after the one shown
};

struct Card {
    AdapterProfile profile{};
    int fd = -1;
    uint8_t* vram = nullptr; // all of video memory, mapped once for the views
    uint32_t vram_size = 0;  // bytes the card has
    uint32_t map_size = 0;   // the memfd: memory plus one window, so no window runs past it
    uint32_t window_size = 0;
    uint32_t granularity = 0; // bytes
    // The windows are copies of their banks, brought up to date at each switch, rather than
    // mappings of them: where banks are not page-aligned; and where one window is all there is,
    // since a remap costs a flush of the address translations every time, which is slow on
    // some hosts, while a copy costs the same everywhere. Handing out video memory itself for
    // writing (pc_video_memory) maps them from then on, so that the window shows those writes.
    bool copy_windows = false;
    bool mappable = false; // the banks are page-aligned
    Window windows[2];
    int bios_mode = kTextMode;
    const VideoModeProfile* vesa_mode = nullptr;
    long bank_switches = 0;
    uint8_t dac[768] = {};
};

Card g_card;
bool g_installed = false;

uint8_t* window_base(const Window& w) {
    return pc_memory() + w.linear;
}

// Gives the window region back to plain conventional memory.
void unmap_window(Window& w) {
    if (!w.mapped) return;
    void* p = mmap(window_base(w), g_card.window_size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("platform: video window");
        std::abort();
    }
    w.mapped = false;
}

uint32_t bank_offset(int bank) {
    return uint32_t(bank) * g_card.granularity;
}

// In copy mode, what was written through the writeable windows goes back to video memory.
void flush_windows() {
    if (!g_card.copy_windows) return;
    for (Window& w : g_card.windows)
        if (w.mapped && (w.attributes & kWindowWriteable))
            std::memcpy(g_card.vram + bank_offset(w.bank), window_base(w), g_card.window_size);
}

// Makes a window show its bank. A window that cannot be written is mapped read-only, so a
// driver that writes through it fails loudly instead of writing where the card would not.
// populate maps every page at once, for a window that is about to be written end to end.
void show_window(Window& w, bool populate = false) {
    if (!w.mapped) return;
    int prot = PROT_READ | ((w.attributes & kWindowWriteable) ? PROT_WRITE : 0);
    if (g_card.copy_windows) {
        const bool read_only = !(prot & PROT_WRITE);
        if (read_only) mprotect(window_base(w), g_card.window_size, PROT_READ | PROT_WRITE);
        std::memcpy(window_base(w), g_card.vram + bank_offset(w.bank), g_card.window_size);
        if (read_only) mprotect(window_base(w), g_card.window_size, prot);
        return;
    }
    const int flags = MAP_SHARED | MAP_FIXED | (populate ? MAP_POPULATE : 0);
    void* p = mmap(window_base(w), g_card.window_size, prot, flags, g_card.fd,
                   off_t(bank_offset(w.bank)));
    if (p == MAP_FAILED) {
        std::perror("platform: video window");
        std::abort();
    }
}

void show_windows() {
    for (Window& w : g_card.windows) show_window(w);
}

void release_card() {
    for (Window& w : g_card.windows) unmap_window(w);
    if (g_card.vram) munmap(g_card.vram, g_card.map_size);
    if (g_card.fd >= 0) close(g_card.fd);
    g_card.vram = nullptr;
    g_card.fd = -1;
}

void write16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void write32(uint8_t* p, uint32_t v) {
    write16(p, uint16_t(v));
    write16(p + 2, uint16_t(v >> 16));
}

void write_rom() {
    uint8_t* oem = pc_real_ptr(kRomSegment, kRomOemOffset);
    std::memcpy(oem, kOemName, sizeof kOemName);
    uint8_t* list = pc_real_ptr(kRomSegment, kRomModeListOffset);
    int n = 0;
    for (; n < g_card.profile.mode_count; ++n)
        write16(list + 2 * n, g_card.profile.modes[n].number);
    write16(list + 2 * n, 0xFFFF);
}

const VideoModeProfile* find_mode(uint16_t number) {
    for (int i = 0; i < g_card.profile.mode_count; ++i)
        if (g_card.profile.modes[i].number == number) return &g_card.profile.modes[i];
    return nullptr;
}

bool mode_fits(const VideoModeProfile& m) {
    return uint64_t(m.bytes_per_line) * m.height <= g_card.vram_size;
}

// ---- int 10h -------------------------------------------------------------------------------

uint8_t ah(const RealModeRegs& r) {
    return uint8_t(r.eax >> 8);
}
uint8_t al(const RealModeRegs& r) {
    return uint8_t(r.eax);
}
void set_ax(RealModeRegs& r, uint16_t ax) {
    r.eax = (r.eax & 0xFFFF0000u) | ax;
}
void set_reg16(uint32_t& reg, uint16_t v) {
    reg = (reg & 0xFFFF0000u) | v;
}

void select_bank_zero() {
    for (Window& w : g_card.windows) {
        w.bank = 0;
        w.onward = false;
    }
    show_windows();
}

void set_bios_mode(uint8_t mode_byte) {
    flush_windows();
    g_card.bios_mode = mode_byte & 0x7F;
    g_card.vesa_mode = nullptr;
    if (!(mode_byte & 0x80)) std::memset(g_card.vram, 0, g_card.vram_size);
    select_bank_zero();
}

void vbe_controller_info(RealModeRegs& r) {
    uint8_t* block = pc_linear_ptr(pc_linear(r.es, uint16_t(r.edi)), 256);
    if (!block) {
        set_ax(r, kVbeFailed);
        return;
    }
    // The 1.2 layout: 256 bytes, even when the caller asks for the longer 2.0 block.
    std::memset(block, 0, 256);
    std::memcpy(block, "VESA", 4);
    write16(block + 4, 0x0102);
    write32(block + 6, uint32_t(kRomSegment) << 16 | kRomOemOffset);
    write32(block + 10, 0);
    write32(block + 14, uint32_t(kRomSegment) << 16 | kRomModeListOffset);
    write16(block + 18, uint16_t(g_card.vram_size / 65536));
    set_ax(r, kVbeOk);
}

void vbe_mode_info(RealModeRegs& r) {
    const VideoModeProfile* m = find_mode(uint16_t(r.ecx) & 0x1FF);
    uint8_t* block = pc_linear_ptr(pc_linear(r.es, uint16_t(r.edi)), 256);
    if (!m || !block) {
        set_ax(r, kVbeFailed);
        return;
    }
    const AdapterProfile& p = g_card.profile;
    std::memset(block, 0, 256);
    // Supported (when it fits), extended information, colour, graphics.
    write16(block + 0, uint16_t((mode_fits(*m) ? 0x01 : 0) | 0x02 | 0x08 | 0x10));
    block[2] = p.win_a_attributes;
    block[3] = p.win_b_attributes;
    write16(block + 4, p.granularity_kib);
    write16(block + 6, p.window_kib);
    write16(block + 8, p.win_a_segment);
    write16(block + 10, p.win_b_segment);
    write32(block + 12, 0); // no far call for bank switching: use 4F05h
    write16(block + 16, m->bytes_per_line);
    write16(block + 18, m->width);
    write16(block + 20, m->height);
    block[22] = 8; // character cell
    block[23] = 16;
    block[24] = 1; // planes
    block[25] = 8; // bits per pixel
    block[26] = 1; // banks (of the CGA/Hercules kind: none)
    block[27] = 4; // packed pixel
    block[28] = 0;
    uint32_t page = uint32_t(m->bytes_per_line) * m->height;
    block[29] = uint8_t(page ? g_card.vram_size / page - 1 : 0);
    block[30] = 1;
    set_ax(r, kVbeOk);
}

void vbe_set_mode(RealModeRegs& r) {
    uint16_t bx = uint16_t(r.ebx);
    uint16_t number = bx & 0x1FF;
    if (number < 0x100) { // the BIOS modes are reachable this way too
        set_bios_mode(uint8_t(number | ((bx & 0x8000) ? 0x80 : 0)));
        set_ax(r, kVbeOk);
        return;
    }
    const VideoModeProfile* m = find_mode(number);
    // Bit 14 asks for a linear frame buffer, which this card does not have.
    if (!m || !m->settable || !mode_fits(*m) || (bx & 0x4000) || g_card.granularity == 0) {
        set_ax(r, kVbeFailed);
        return;
    }
    flush_windows();
    g_card.vesa_mode = m;
    g_card.bios_mode = number & 0xFF;
    if (!(bx & 0x8000)) std::memset(g_card.vram, 0, g_card.vram_size);
    select_bank_zero();
    set_ax(r, kVbeOk);
}

void vbe_window(RealModeRegs& r) {
    uint8_t bh = uint8_t(r.ebx >> 8), bl = uint8_t(r.ebx);
    if (bl > 1 || !g_card.windows[bl].mapped) {
        set_ax(r, kVbeFailed);
        return;
    }
    Window& w = g_card.windows[bl];
    if (bh == 1) {
        set_reg16(r.edx, uint16_t(w.bank));
        set_ax(r, kVbeOk);
        return;
    }
    uint32_t bank = uint16_t(r.edx);
    if (bh != 0 || g_card.granularity == 0 ||
        uint64_t(bank) * g_card.granularity >= g_card.vram_size) {
        set_ax(r, kVbeFailed);
        return;
    }
    ++g_card.bank_switches;
    if (w.bank == int(bank)) {
        set_ax(r, kVbeOk);
        return; // already there: nothing to map
    }
    flush_windows();
    // Mapping the window's pages with the remap saves the faults of their first touch, but
    // costs more than it saves where a transfer touches a few pages only (a glyph, a field).
    // A walk that goes on into a second bank in a row is a large picture, so only then is the
    // next bank mapped whole; and only where one bank spans the window, since with smaller
    // banks the driver moves on long before the window is full.
    const bool onward = int(bank) == w.bank + 1;
    const bool populate = onward && w.onward && g_card.granularity >= g_card.window_size;
    w.onward = onward;
    w.bank = int(bank);
    // In copy mode the other window is reloaded too, so that it sees what this one wrote.
    if (g_card.copy_windows)
        show_windows();
    else
        show_window(w, populate);
    set_ax(r, kVbeOk);
}

void vbe(RealModeRegs& r) {
    if (!g_card.profile.vesa) return; // no VBE: AX comes back as it went in
    switch (al(r)) {
    case 0x00:
        vbe_controller_info(r);
        break;
    case 0x01:
        vbe_mode_info(r);
        break;
    case 0x02:
        vbe_set_mode(r);
        break;
    case 0x03:
        set_reg16(r.ebx, g_card.vesa_mode ? g_card.vesa_mode->number : uint16_t(g_card.bios_mode));
        set_ax(r, kVbeOk);
        break;
    case 0x05:
        vbe_window(r);
        break;
    default:
        set_ax(r, kVbeFailed);
        break;
    }
}

void set_dac_block(RealModeRegs& r) {
    uint32_t first = uint16_t(r.ebx), count = uint16_t(r.ecx);
    if (first >= 256) return;
    if (count > 256 - first) count = 256 - first;
    const uint8_t* table = pc_linear_ptr(pc_linear(r.es, uint16_t(r.edx)), count * 3);
    if (!table) return;
    for (uint32_t i = 0; i < count * 3; ++i) g_card.dac[first * 3 + i] = table[i] & 0x3F;
}

void int10(RealModeRegs& r, void*) {
    switch (ah(r)) {
    case 0x00:
        set_bios_mode(al(r));
        break;
    case 0x0F:
        set_ax(r, uint16_t(80 << 8 | (g_card.bios_mode & 0xFF)));
        r.ebx &= 0xFFFF00FFu; // display page 0
        break;
    case 0x10:
        if (al(r) == 0x12)
            set_dac_block(r);
        else if (al(r) == 0x10 && uint16_t(r.ebx) < 256) {
            uint8_t* e = g_card.dac + uint16_t(r.ebx) * 3;
            e[0] = uint8_t(r.edx >> 8) & 0x3F;
            e[1] = uint8_t(r.ecx >> 8) & 0x3F;
            e[2] = uint8_t(r.ecx) & 0x3F;
        }
        break;
    case 0x4F:
        vbe(r);
        break;
    default:
        break; // other BIOS video services are not emulated and change nothing
    }
}

} // namespace

// ---- installing and the views ----------------------------------------------------------------

const AdapterProfile* pc_video_profile(const char* name) {
    if (!name) return nullptr;
    for (const AdapterProfile& p : kProfiles)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

const AdapterProfile* pc_video_profile_at(int index) {
    return index >= 0 && index < kProfileCount ? &kProfiles[index] : nullptr;
}

int pc_video_install(const AdapterProfile& profile) {
    release_card();
    Card& c = g_card;
    c.profile = profile;
    c.vram_size = profile.memory_kib * 1024u;
    c.window_size = uint32_t(profile.window_kib ? profile.window_kib : 64) * 1024u;
    c.map_size = c.vram_size + c.window_size;
    c.granularity = uint32_t(profile.granularity_kib) * 1024u;
    long page = sysconf(_SC_PAGESIZE);
    c.mappable = c.granularity != 0 && c.granularity % uint32_t(page) == 0;
    c.bios_mode = kTextMode;
    c.vesa_mode = nullptr;
    c.bank_switches = 0;
    std::memset(c.dac, 0, sizeof c.dac);
    c.fd = memfd_create("vk-video", MFD_CLOEXEC);
    if (c.fd < 0 || ftruncate(c.fd, off_t(c.map_size)) != 0) {
        std::perror("platform: video memory");
        return -1;
    }
    void* v = mmap(nullptr, c.map_size, PROT_READ | PROT_WRITE, MAP_SHARED, c.fd, 0);
    if (v == MAP_FAILED) {
        std::perror("platform: video memory");
        return -1;
    }
    c.vram = static_cast<uint8_t*>(v);
    const uint8_t attrs[2] = {profile.win_a_attributes, profile.win_b_attributes};
    const uint16_t segs[2] = {profile.win_a_segment, profile.win_b_segment};
    for (int i = 0; i < 2; ++i) {
        Window& w = c.windows[i];
        w = Window{};
        w.attributes = attrs[i];
        w.linear = uint32_t(segs[i]) << 4;
        // A second window at the first one's address is the same window to the memory map.
        w.mapped = (attrs[i] & kWindowPresent) && w.linear >= 0xA0000 &&
                   w.linear + c.window_size <= kConventionalSize &&
                   !(i == 1 && c.windows[0].mapped && c.windows[0].linear == w.linear);
    }
    // Two windows must show each other's writes at once: only mappings do that.
    c.copy_windows = !c.mappable || !(c.windows[0].mapped && c.windows[1].mapped);
    show_windows();
    write_rom();
    pc_set_rm_handler(0x10, int10, nullptr);
    g_installed = true;
    return 0;
}

const AdapterProfile& pc_video_current_profile() {
    return g_card.profile;
}

VideoFrame pc_video_frame() {
    flush_windows();
    VideoFrame f{};
    f.dac = g_card.dac;
    if (const VideoModeProfile* m = g_card.vesa_mode) {
        f.graphics = true;
        f.width = m->width;
        f.height = m->height;
        f.bytes_per_line = m->bytes_per_line;
        f.pixels = g_card.vram;
    }
    return f;
}

int pc_video_bios_mode() {
    return g_card.bios_mode;
}
int pc_video_vesa_mode() {
    return g_card.vesa_mode ? g_card.vesa_mode->number : 0;
}
int pc_video_bank(int window) {
    return window == 0 || window == 1 ? g_card.windows[window].bank : -1;
}
long pc_video_bank_switches() {
    return g_card.bank_switches;
}
int pc_video_pixel(int x, int y) {
    const VideoModeProfile* m = g_card.vesa_mode;
    if (!m || x < 0 || y < 0 || x >= m->width || y >= m->height) return -1;
    const uint32_t at = uint32_t(y) * m->bytes_per_line + uint32_t(x);
    // A copied window holds the newest bytes of its bank; read there rather than copy it back
    // for every pixel asked for.
    if (g_card.copy_windows) {
        for (const Window& w : g_card.windows) {
            const uint32_t start = bank_offset(w.bank);
            if (w.mapped && (w.attributes & kWindowWriteable) && at >= start &&
                at - start < g_card.window_size)
                return window_base(w)[at - start];
        }
    }
    return g_card.vram[at];
}
uint8_t* pc_video_memory() {
    flush_windows();
    if (g_card.copy_windows && g_card.mappable) {
        g_card.copy_windows = false;
        show_windows();
    }
    return g_card.vram;
}
uint32_t pc_video_memory_size() {
    return g_card.vram_size;
}

void pc_video_start() {
    if (g_installed) return;
    const char* name = std::getenv("VK_PC_ADAPTER");
    const AdapterProfile* p = pc_video_profile(name && *name ? name : "standard");
    if (!p) {
        std::fprintf(stderr, "platform: unknown VK_PC_ADAPTER \"%s\", using \"standard\"\n", name);
        p = pc_video_profile("standard");
    }
    if (pc_video_install(*p) != 0) std::abort();
}
