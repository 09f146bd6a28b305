// The client's one screen: sets the VESA mode, loads the palette and finds black and white in
// it, keeps the clip rectangle, draws, fills, outlines and reads back, and draws the mouse
// cursor (pointer, wait, hand or hidden), saving and restoring the pixels under it. Drawing
// that could touch the cursor hides it first and shows it again afterwards.
#pragma once
#include "ui/BitMap.h"
#include "ui/Image.h"
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/Size.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

constexpr int kCursorPointer = 0;
constexpr int kCursorWait = 1;
constexpr int kCursorHand = 2;
constexpr int kCursorHidden = 3;

class Display {
  public:
    VK_GFX_ALLOCATED

    Display(int mode, const char* palette_name, Rect area, BitMap* pointer_mask,
            BitMap* pointer_picture, BitMap* wait_mask, BitMap* hand_mask, BitMap* hand_picture);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    int SetMode();
    int SetPalette();
    Rect SetClip(Rect clip);
    int PutImage(Rect where, const Image* image, int rop);
    Image* GetImage(Rect where);
    int Fill(Rect where, int colour);
    int DrawRect(Rect where, int colour);
    int SetCursor(int state);
    int MoveCursor(Point to);

    // Drawing inside where (display coordinates) is gathered off the screen until
    // EndOffscreen puts it on in one transfer; the cursor stays hidden meanwhile where it lies
    // over where. The pixels that show afterwards are the same as without.
    void BeginOffscreen(Rect where);
    void EndOffscreen();
    // Counts the drawing that reaches the watched rectangle (display coordinates), so that
    // whoever left a picture there can tell whether it is still in place.
    void Watch(Rect where) { m_watched = where; }
    Rect Watched() const { return m_watched; }
    uint32_t WatchedDraws() const { return m_watched_draws; }
    // The rows that drawing asked for since ForgetTouched, before clipping: false when none.
    void ForgetTouched() { m_touched_rows = false; }
    bool TouchedRows(int* top, int* bottom) const {
        *top = m_touched_top;
        *bottom = m_touched_bottom;
        return m_touched_rows;
    }

    const char* ErrorText() const { return m_error; }
    int Cursor() const { return m_cursor_state; }
    Rect CursorRect() const { return m_cursor; }
    Rect Clip() const { return m_clip; }
    ::Size ScreenSize() const { return m_screen; }
    int32_t Black() const { return m_black; }
    int32_t White() const { return m_white; }

  private:
    void Fail();
    Rect Moved(Rect r) const { return Rect(r.x + m_area.x, r.y + m_area.y, r.width, r.height); }
    void DriverClip(Rect r) const;
    void Drawn(Rect where);
    void ReadScreen(Rect where, Image* into) const;

    ::Size m_screen;
    Rect m_area;
    Rect m_clip;
    Rect m_driver_clip; // m_clip on the screen, as the driver has it
    int32_t m_bits = 0;
    int32_t m_colours = 0;
    int32_t m_black = -1;
    int32_t m_white = -1;
    uint32_t* m_palette = nullptr;
    [[maybe_unused]] int16_t m_mode;
    int32_t m_bios_mode;
    BitMap* m_cursor_images[3][2] = {};
    Rect m_cursor;
    Image* m_save = nullptr;
    uint8_t m_cursor_state = kCursorHidden;
    const char* m_error = nullptr;
    bool m_offscreen = false;
    int m_offscreen_cursor = -1; // the state to show again at EndOffscreen, -1 none
    Rect m_watched;
    uint32_t m_watched_draws = 0;
    bool m_touched_rows = false;
    int m_touched_top = 0, m_touched_bottom = 0;
};
