// A machine with the emulated adapter, a palette and a resource file of small pictures, for
// the bitmap, font, display and frame tests.
#pragma once
#include "platform/dpmi.h"
#include "platform/video.h"
#include "tests/ui/res_fixture.h"
#include "ui/vesa.h"

inline void use_card(const char* profile) {
    const AdapterProfile* p = pc_video_profile(profile);
    ASSERT_NE(p, nullptr) << profile;
    ASSERT_EQ(pc_video_install(*p), 0);
    // A new machine: the driver starts afresh too, and gives back the old one's blocks.
    for (uint32_t block : {vesaState.controller_info, vesaState.mode_info, vesaState.palette_table})
        if (block) (void)dpmi_free_dos(uint16_t(block >> 4));
    vesaState = VesaState{};
}

// 256 words: black at 0, white at 255, and no other black or white.
inline Bytes palette_bytes(int black_at = 0, int white_at = 255) {
    Bytes p;
    for (int i = 0; i < 256; ++i) {
        uint32_t word = 0x010101u * uint32_t(1 + i % 60);
        if (i == black_at) word = 0;
        if (i == white_at) word = 0x3F3F3F;
        put_le32(p, word);
    }
    return p;
}

// A picture whose every pixel is one value.
inline ResEntry solid_entry(const std::string& name, int w, int h, uint8_t value, char flag = ' ') {
    return {name, flag, uint32_t(w * h + 6), stored_data(w, h, Bytes(size_t(w * h), value))};
}

class MachineTest : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        use_card("standard");
        write_file("test.pal", palette_bytes());
    }
    void open_res(const std::vector<ResEntry>& entries) {
        write_file("vornakel.res", res_bytes(entries));
        ASSERT_EQ(img_open("vornakel.res"), 1);
    }
};
