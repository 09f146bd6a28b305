// ScrollBox: a growable list of lines seen through a window of rows, with a selected line, a
// hot line (the one under the pointer) and a font for each.
#pragma once
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class Font;
class Frame;

class ScrollBox {
  public:
    VK_GFX_ALLOCATED

    ScrollBox(const char* name, Frame* frame, Rect rect, Font* normal, Font* selected, Font* hot,
              int selectable, int border = 0);
    ~ScrollBox();
    // The object owns its lines, and a copy would free them a second time.
    ScrollBox(const ScrollBox&) = delete;
    ScrollBox& operator=(const ScrollBox&) = delete;

    int SetField(int line, const char* text);
    // The index one past the last line makes SetField append.
    int AddField(const char* text) { return SetField(m_count, text); }
    int DeleteField(int line);
    const char* GetField(int line);
    int Find(const char* text) const;
    int Clear();
    // Option 0 moves down one line, 1 up one, 2 down a page and 3 up a page; only the low byte
    // counts.
    int Scroll(int option);
    // Passing -1 clears the selection, and a box that is not selectable accepts the call and
    // ignores it.
    int SetState(int line);
    int GetState() const { return m_selected; }
    int SetHot(int line);
    int GetHot() const { return m_hot; }
    int GetCount() const { return m_count; }
    int HitTest(Point display_point);
    int Render();
    // The lines can still be changed while halted; the next Render shows them as they then are.
    void HaltRender() { m_drawing = 0; }
    int DrawLine(int line);

    int Visible() const { return m_visible; }
    int Top() const { return m_top; }
    const char* name() const { return m_name; }
    Rect GetRect() const { return m_rect; }
    const char* ErrorText() const { return m_error; }
    int32_t Drawing() const { return m_drawing; }

  private:
    int DrawRows();
    int Mark(int line, int32_t& which, const char* rangeError);

    // Only the pointer is kept, so the name must outlive the box.
    const char* m_name;
    char** m_lines = nullptr;
    int32_t m_count = 0;
    // The entries allocated in m_lines, never fewer than m_count.
    int32_t m_room = 0;
    int32_t m_visible = 0;
    int32_t m_rowHeight = 0;
    int32_t m_border;
    int32_t m_drawing = 0;
    Frame* m_frame;
    Rect m_rect;
    Font* m_normal;
    // This and m_hotFont fall back to m_normal when given as null.
    Font* m_selectedFont;
    Font* m_hotFont;
    int32_t m_selected = -1;
    int32_t m_top = 0;
    int32_t m_hot = -1;
    int32_t m_selectable;
    const char* m_error = nullptr;
};
