// DisplaySet: the one holder of the display and of what every screen draws with: the three
// frames, the text cursor and the six fonts. main starts it before the first screen; main and
// the fatal path stop it.
#pragma once
#include "ui/gfx_alloc.h"

class BitMap;
class Display;
class Font;
class Frame;

class DisplaySet {
  public:
    VK_GFX_ALLOCATED

    DisplaySet() {}
    // The display is released by Stop; what Start made besides it lives until here.
    ~DisplaySet();
    DisplaySet(const DisplaySet&) = delete;
    DisplaySet& operator=(const DisplaySet&) = delete;

    // mode: the configured display mode. 0 when the display is ready; else -1 after one or two
    // lines on the standard error stream. A failure after the display exists gives the screen back
    // before it reports.
    [[nodiscard]] int Start(int mode);
    // The same with the configured mode kept in mode; the display tries 0x101, then 0x103.
    [[nodiscard]] int Start() { return Start(mode); }
    int mode = 0x101;
    void Stop();

    Display* display = nullptr;
    Frame* full_frame = nullptr;
    Frame* help_frame = nullptr;
    Frame* about_frame = nullptr;
    BitMap* text_cursor = nullptr;
    Font* normal_font = nullptr;
    Font* high_font = nullptr;
    Font* hotfont = nullptr;
    Font* password_font = nullptr;
    Font* clubtype_font = nullptr;
    Font* status_font = nullptr;

  private:
    int Fail(const char* line, const char* detail = nullptr);

    // What Start made, kept apart from the fields above, which tests may point at their own.
    Display* m_display = nullptr; // not owned: Stop releases it
    BitMap* m_cursors[5] = {};
    Frame* m_frames[3] = {};
    BitMap* m_text_cursor = nullptr;
    Font* m_fonts[6] = {};
};

// main's pointer to the one DisplaySet; null until set.
extern DisplaySet* displaySet;

// Sets the mouse cursor's shape on the display, when there is one.
void setCursor(int shape);
