/*
 * Calls the video BIOS through interrupt 0x10 as a DOS program would, and checks both its answers
 * and what they do to memory. Each test installs a card profile first, which also discards the
 * mode left by the test before. Calls that pass a buffer go through the DPMI real-mode simulation
 * with a block in DOS memory, and most others through a direct software interrupt. VESA calls
 * answer in AX, 0x004F for success and 0x014F for failure. Effects are then compared between the
 * window at 0xA0000 and the card's own video memory.
 */
#include "platform/dpmi.h"
#include "platform/memory.h"
#include "platform/softint.h"
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void use_card(const char* profile) {
    ASSERT_EQ(pc_video_install(*pc_video_profile(profile)), 0);
}

// Joins two bytes, low one first, so a field may lie at any address in a block.
uint16_t read16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Drops the upper half of EAX, which is no part of a real-mode answer.
uint16_t ax(const RealModeRegs& r) {
    return uint16_t(r.eax);
}

// A real-mode call with a 256-byte buffer at ES:DI; returns the buffer.
uint8_t* call_with_block(RealModeRegs& r) {
    // Allocated on the first call and kept for the whole run. Every caller gets the same block, so
    // a later call overwrites an earlier answer.
    static uint16_t segment = 0;
    if (!segment) {
        EXPECT_EQ(dpmi_alloc_dos(32, &segment), 0); // room to see an overrun
    }
    // Covers all 512 bytes, twice the size of an answer, so that an untouched byte still reads
    // 0xEE.
    std::memset(pc_real_ptr(segment, 0), 0xEE, 512);
    r.es = segment;
    r.edi = 0;
    EXPECT_EQ(dpmi_simulate_rm_int(0x10, r), 0);
    return pc_real_ptr(segment, 0);
}

RealModeRegs vbe(uint16_t function, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0) {
    RealModeRegs r{};
    r.eax = function;
    r.ebx = bx;
    r.ecx = cx;
    r.edx = dx;
    return r;
}

} // namespace

TEST(VideoBios, ControllerInformationAndModeListInRom) {
    use_card("no101");
    RealModeRegs r = vbe(0x4F00);
    uint8_t* block = call_with_block(r);
    EXPECT_EQ(ax(r), 0x004F);
    EXPECT_EQ(std::memcmp(block, "VESA", 4), 0);
    EXPECT_EQ(read16(block + 18), 1024 / 64) << "memory in 64 KiB units";
    // The mode list is given as a real-mode far pointer, offset first. 0xFFFF ends the list, and
    // 0x101 is absent from it on this card.
    uint16_t off = read16(block + 14), seg = read16(block + 16);
    EXPECT_GE(pc_linear(seg, off), 0xC0000u) << "the list lives in the card's ROM";
    const uint8_t* list = pc_real_ptr(seg, off);
    EXPECT_EQ(read16(list + 0), 0x100);
    EXPECT_EQ(read16(list + 2), 0x103);
    EXPECT_EQ(read16(list + 4), 0xFFFF);
    EXPECT_EQ(block[256 - 1], 0) << "the whole 256 bytes are the answer";
    EXPECT_EQ(block[256], 0xEE) << "nothing past 256 bytes is written";
}

TEST(VideoBios, ModeInformation) {
    // The window attributes are bits: 1 for present, 2 for readable, 4 for writable. So 0x07 is
    // one window for both uses, while "split" reads through A (0x03) and writes through B (0x05).
    // "wide" has a pitch larger than its width: a row takes 1024 bytes for 640 pixels.
    struct Case {
        const char* profile;
        uint16_t mode;
        uint8_t win_a, win_b;
        uint16_t granularity, seg_a, seg_b, pitch, width, height;
    } cases[] = {
        {"standard", 0x101, 0x07, 0x00, 64, 0xA000, 0, 640, 640, 480},
        {"standard", 0x103, 0x07, 0x00, 64, 0xA000, 0, 800, 800, 600},
        {"gran1k", 0x101, 0x07, 0x00, 1, 0xA000, 0, 640, 640, 480},
        {"split", 0x101, 0x03, 0x05, 64, 0xA000, 0xB000, 640, 640, 480},
        {"wide", 0x101, 0x07, 0x00, 64, 0xA000, 0, 1024, 640, 480},
    };
    for (const Case& c : cases) {
        use_card(c.profile);
        RealModeRegs r = vbe(0x4F01, 0, c.mode);
        uint8_t* info = call_with_block(r);
        ASSERT_EQ(ax(r), 0x004F) << c.profile;
        EXPECT_EQ(info[2], c.win_a) << c.profile;
        EXPECT_EQ(info[3], c.win_b) << c.profile;
        EXPECT_EQ(read16(info + 4), c.granularity) << c.profile;
        EXPECT_EQ(read16(info + 6), 64) << c.profile;
        EXPECT_EQ(read16(info + 8), c.seg_a) << c.profile;
        EXPECT_EQ(read16(info + 10), c.seg_b) << c.profile;
        EXPECT_EQ(read16(info + 16), c.pitch) << c.profile;
        EXPECT_EQ(read16(info + 18), c.width) << c.profile;
        EXPECT_EQ(read16(info + 20), c.height) << c.profile;
        EXPECT_EQ(info[25], 8) << "bits per pixel";
        EXPECT_EQ(read16(info) & 0x11, 0x11) << "supported graphics mode";
    }
    use_card("standard");
    RealModeRegs r = vbe(0x4F01, 0, 0x105);
    call_with_block(r);
    EXPECT_EQ(ax(r), 0x014F) << "a mode the card does not list";
}

TEST(VideoBios, SetModeAnswers) {
    struct Case {
        const char* profile;
        uint16_t bx;
        uint16_t ax;
        int vesa_mode;
    } cases[] = {
        {"standard", 0x101, 0x004F, 0x101},  {"standard", 0x103, 0x004F, 0x103},
        {"standard", 0x105, 0x014F, 0},      // not listed
        {"standard", 0x4101, 0x014F, 0},     // linear frame buffer asked for
        {"unsettable101", 0x101, 0x014F, 0}, // listed, refused
        {"novesa", 0x101, 0x4F02, 0},        // nobody answers: AX as it went in
    };
    for (const Case& c : cases) {
        // Installing afresh for each row puts the VESA mode back to 0. Without it the refused
        // 0x105 would still show the 0x103 set by the row before.
        use_card(c.profile);
        RealModeRegs r = vbe(0x4F02, c.bx);
        pc_soft_int(0x10, r);
        EXPECT_EQ(ax(r), c.ax) << c.profile << " " << std::hex << c.bx;
        EXPECT_EQ(pc_video_vesa_mode(), c.vesa_mode) << c.profile << " " << std::hex << c.bx;
    }
}

TEST(VideoBios, SettingAModeClearsMemoryUnlessAskedNotTo) {
    use_card("standard");
    RealModeRegs r = vbe(0x4F02, 0x101);
    pc_soft_int(0x10, r);
    pc_memory()[0xA0000 + 5] = 0x42;
    // 0x8101 is mode 0x101 with bit 15 set.
    r = vbe(0x4F02, 0x8101);
    pc_soft_int(0x10, r);
    EXPECT_EQ(pc_memory()[0xA0000 + 5], 0x42) << "bit 15 keeps video memory";
    r = vbe(0x4F02, 0x101);
    pc_soft_int(0x10, r);
    EXPECT_EQ(pc_memory()[0xA0000 + 5], 0);
}

TEST(VideoBios, BiosModesGetAndSet) {
    use_card("standard");
    RealModeRegs r{};
    r.eax = 0x0F00;
    pc_soft_int(0x10, r);
    EXPECT_EQ(r.eax & 0xFF, uint32_t(kTextMode)) << "the machine starts in text mode";
    r = vbe(0x4F02, 0x101);
    pc_soft_int(0x10, r);
    // Setting BIOS mode 3 by the old call has to end the VESA mode as well, not just change the
    // BIOS mode number.
    r = RealModeRegs{};
    r.eax = 0x0003;
    pc_soft_int(0x10, r);
    EXPECT_EQ(pc_video_bios_mode(), 3);
    EXPECT_EQ(pc_video_vesa_mode(), 0);
    EXPECT_FALSE(pc_video_frame().graphics);
}

TEST(VideoBios, WindowControl) {
    use_card("gran4k");
    RealModeRegs r = vbe(0x4F02, 0x101);
    pc_soft_int(0x10, r);
    // BH picks the subfunction (0 sets, 1 gets), BL the window, and DX the bank. 2 MiB in 4 KiB
    // steps makes 512 banks, so 511 is the last valid one.
    struct Case {
        uint16_t bx, dx;
        uint16_t ax;
        const char* why;
    } cases[] = {
        {0x0000, 3, 0x004F, "window A to bank 3"},
        {0x0000, 255, 0x004F, "the last of 8 bits"},
        {0x0000, 256, 0x004F, "the 4 KiB banks of 2 MiB need 9 bits"},
        {0x0000, 511, 0x004F, "last bank"},
        {0x0000, 512, 0x014F, "past the end of memory"},
        {0x0001, 1, 0x014F, "this card has no window B"},
        {0x0200, 1, 0x014F, "no such subfunction"},
    };
    for (const Case& c : cases) {
        r = vbe(0x4F05, c.bx, 0, c.dx);
        pc_soft_int(0x10, r);
        EXPECT_EQ(ax(r), c.ax) << c.why;
    }
    r = vbe(0x4F05, 0x0000, 0, 7);
    pc_soft_int(0x10, r);
    pc_video_memory()[7 * 4096 + 10] = 0x99;
    EXPECT_EQ(pc_memory()[0xA0000 + 10], 0x99) << "the window shows bank 7";
    // DX goes in as 0, so the 7 that comes back can only be the card's answer.
    r = vbe(0x4F05, 0x0100);
    pc_soft_int(0x10, r);
    EXPECT_EQ(uint16_t(r.edx), 7) << "get reads the bank back";
}

TEST(VideoBios, TwoWindowsOnOneBankShareMemory) {
    use_card("split");
    RealModeRegs r = vbe(0x4F02, 0x101);
    pc_soft_int(0x10, r);
    // The two windows move separately, so both must be set to bank 2 before they show the same
    // memory.
    for (uint16_t window : {0, 1}) {
        r = vbe(0x4F05, window, 0, 2);
        pc_soft_int(0x10, r);
        ASSERT_EQ(ax(r), 0x004F);
    }
    pc_memory()[0xB0000 + 100] = 0x5E; // written through B
    EXPECT_EQ(pc_memory()[0xA0000 + 100], 0x5E) << "read through A";
    EXPECT_EQ(pc_video_memory()[2 * 65536 + 100], 0x5E);
}

TEST(VideoBios, CopiedWindowsOfSmallBanksStayInStep) {
    // 1 KiB banks cannot be mapped page by page: the card copies, and must not lose writes.
    use_card("gran1k");
    RealModeRegs r = vbe(0x4F02, 0x101);
    pc_soft_int(0x10, r);
    r = vbe(0x4F05, 0, 0, 300);
    pc_soft_int(0x10, r);
    pc_memory()[0xA0000 + 3] = 0x61;
    // Moving the window away forces its copy back to video memory, where the next check looks for
    // the byte.
    r = vbe(0x4F05, 0, 0, 0);
    pc_soft_int(0x10, r);
    EXPECT_EQ(pc_video_memory()[300 * 1024 + 3], 0x61);
    // The window is 64 KiB but a bank only 1 KiB, so neighbouring banks overlap in it: offset 1024
    // + 3 from bank 299 is offset 3 of bank 300.
    r = vbe(0x4F05, 0, 0, 299);
    pc_soft_int(0x10, r);
    EXPECT_EQ(pc_memory()[0xA0000 + 1024 + 3], 0x61) << "bank 299's window reaches into 300";
}

TEST(VideoBios, CopiedWindowsKeepEveryWriteAndShowItAtOnce) {
    // One window: a copy of its bank, brought up to date at each switch; from the moment video
    // memory itself is handed out, a mapping where the banks allow.
    const struct {
        const char* profile;
        uint16_t bank;     // where the first write goes
        uint32_t offset;   // of that bank in video memory
        bool shares_later; // writes to video memory show in the window at once
    } rows[] = {
        {"standard", 3, 3 * 65536, true},
        {"gran4k", 40, 40 * 4096, true},
        {"gran1k", 200, 200 * 1024, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.profile);
        use_card(row.profile);
        RealModeRegs r = vbe(0x4F02, 0x101);
        pc_soft_int(0x10, r);
        r = vbe(0x4F05, 0, 0, row.bank);
        pc_soft_int(0x10, r);
        pc_memory()[0xA0000 + 700] = 0x3C;
        // Turned into a pixel with the mode's 640-byte pitch. For "standard" this is 196608 + 700
        // = 197308, which is column 188 of row 308.
        const uint32_t at = row.offset + 700;
        EXPECT_EQ(pc_video_pixel(int(at % 640), int(at / 640)), 0x3C) << "read before a switch";
        r = vbe(0x4F05, 0, 0, 0);
        pc_soft_int(0x10, r);
        pc_memory()[0xA0000 + 5] = 0x4D;
        // No switch has happened since the write, so asking for the frame must itself bring the
        // window's bytes into the picture.
        EXPECT_EQ(pc_video_frame().pixels[5], 0x4D) << "the view brings the window back";
        r = vbe(0x4F05, 0, 0, row.bank);
        pc_soft_int(0x10, r);
        EXPECT_EQ(pc_memory()[0xA0000 + 700], 0x3C) << "the bank kept its write";
        EXPECT_EQ(pc_video_frame().pixels[5], 0x4D);
        // From here on video memory is written directly. With 1 KiB banks the window remains a
        // copy, so for that card this byte is neither expected in the window nor checked after the
        // switch.
        pc_video_memory()[at + 1] = 0x5E;
        if (row.shares_later) {
            EXPECT_EQ(pc_memory()[0xA0000 + 701], 0x5E);
        }
        r = vbe(0x4F05, 0, 0, 0);
        pc_soft_int(0x10, r);
        EXPECT_EQ(pc_video_memory()[at], 0x3C) << "a switch loses no write through the window";
        if (row.shares_later) {
            EXPECT_EQ(pc_video_memory()[at + 1], 0x5E) << "nor one to video memory";
        }
    }
}

TEST(VideoBios, PaletteBlock) {
    use_card("standard");
    uint16_t segment = 0;
    // 48 paragraphs are 768 bytes, room for all 256 registers of three bytes each.
    ASSERT_EQ(dpmi_alloc_dos(48, &segment), 0);
    uint8_t* table = pc_real_ptr(segment, 0);
    for (int i = 0; i < 6; ++i) table[i] = uint8_t(10 + i);
    table[6] = 0xFF; // only 6 bits reach the DAC
    RealModeRegs r{};
    r.eax = 0x1012;
    r.ebx = 254;
    // Only registers 254 and 255 are left, so they take the six bytes 10 to 15. A count that
    // wrapped round would change register 0, which is checked below.
    r.ecx = 5; // runs past the last register: cut at 256
    r.es = segment;
    r.edx = 0;
    dpmi_simulate_rm_int(0x10, r);
    const uint8_t* dac = pc_video_frame().dac;
    EXPECT_EQ(dac[254 * 3], 10);
    EXPECT_EQ(dac[255 * 3 + 2], 15);
    EXPECT_EQ(dac[0], 0) << "first register untouched";
    // The same table now loads registers 0 to 2. Its byte 6 is the first of register 2, where 0xFF
    // must be cut to 0x3F.
    r.ebx = 0;
    r.ecx = 3;
    dpmi_simulate_rm_int(0x10, r);
    EXPECT_EQ(dac[2 * 3], 0x3F);
    EXPECT_EQ(dpmi_free_dos(segment), 0);
}

TEST(VideoBios, EveryProfileInstalls) {
    // Ends at the null that follows the last profile. Looking each one up by name must give the
    // same object, so two profiles cannot share a name.
    for (int i = 0; const AdapterProfile* p = pc_video_profile_at(i); ++i) {
        ASSERT_EQ(pc_video_install(*p), 0) << p->name;
        EXPECT_EQ(pc_video_profile(p->name), p);
        EXPECT_EQ(pc_video_bios_mode(), kTextMode);
    }
    EXPECT_EQ(pc_video_profile("nonesuch"), nullptr);
}
