// The emulated display adapter and its video BIOS (int 10h): BIOS video modes, the VESA
// functions the client uses (controller and mode information, set mode, window control) and the
// palette. Video memory is a memfd; the adapter's windows at A000 (and B000) in conventional
// memory are mappings of the bank each window shows, so two windows on the same bank share
// memory as they do on the card. A profile chooses what kind of card is emulated; tests switch
// profiles, the program takes the one named by VK_PC_ADAPTER (default "standard").
#pragma once
#include <cstdint>

struct VideoModeProfile {
    uint16_t number;         // VESA mode number as listed
    uint16_t width, height;  // pixels
    uint16_t bytes_per_line; // 0 makes a mode that no driver should accept
    bool settable;           // false: listed, described, but 4F02h refuses it
};

struct AdapterProfile {
    const char* name;
    bool vesa;                // false: every 4Fxxh call goes unanswered
    uint32_t memory_kib;      // video memory
    uint16_t granularity_kib; // bank unit; 0 makes a card no driver should accept
    uint16_t window_kib;      // size of each window
    uint8_t win_a_attributes; // bit 0 present, bit 1 readable, bit 2 writeable
    uint8_t win_b_attributes;
    uint16_t win_a_segment;
    uint16_t win_b_segment;
    int mode_count;
    VideoModeProfile modes[6];
};

constexpr uint8_t kWindowPresent = 0x01;
constexpr uint8_t kWindowReadable = 0x02;
constexpr uint8_t kWindowWriteable = 0x04;
constexpr int kTextMode = 3; // the BIOS mode the machine starts in

// The built-in profiles, by name ("standard", "gran4k", "gran1k", "split", "wide", "no101",
// "novesa", "unsettable101", "zerogran", "zeropitch"); null for an unknown name.
const AdapterProfile* pc_video_profile(const char* name);
const AdapterProfile* pc_video_profile_at(int index); // null past the end

// Replaces the emulated card: fresh memory and palette, BIOS text mode 3, int 10h claimed.
// Returns 0, or -1 when video memory cannot be made.
int pc_video_install(const AdapterProfile& profile);
// The machine's card from the start: the one VK_PC_ADAPTER names, else the common kind; a card
// already fitted stays. Called by pc_start.
void pc_video_start();
const AdapterProfile& pc_video_current_profile();

// What the card is showing, for the window, captures and tests.
struct VideoFrame {
    bool graphics;     // false in a BIOS (text) mode
    int width, height; // of the VESA mode in force
    int bytes_per_line;
    const uint8_t* pixels; // video memory from the display start; null in text mode
    const uint8_t* dac;    // 256 (red, green, blue) triples of 6-bit values
};
VideoFrame pc_video_frame();      // brings video memory up to date first
int pc_video_bios_mode();         // the BIOS mode; in a VESA mode, the low byte of its number
int pc_video_vesa_mode();         // the VESA mode in force, 0 in a BIOS mode
int pc_video_bank(int window);    // bank each window shows (0 A, 1 B)
long pc_video_bank_switches();    // successful 4F05h set calls since install
int pc_video_pixel(int x, int y); // palette index, or -1 off the screen or in text mode
uint8_t* pc_video_memory();       // all of video memory, for tests
uint32_t pc_video_memory_size();

// A PNG of the screen through the palette. Returns 0, or -1 (text mode, file not written).
[[nodiscard]] int pc_video_save_png(const char* path);
