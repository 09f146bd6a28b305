// Field: the one-line text widget, editable with a text cursor and horizontal scrolling, or a
// plain label when it never takes the focus. drawText draws one run of text into a rectangle
// for the fields and the lists.
#pragma once
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class BitMap;
class Font;
class Frame;

// Black-on-white text over a white background, a cursor XORed over it; null on success or
// the failing object's error text.
const char* drawText(const char* text, Frame& frame, Rect rect, int scroll, Font& font,
                     BitMap* cursor = nullptr, int cursorIndex = -1);

class Field {
  public:
    VK_GFX_ALLOCATED

    Field(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor, int centred = 0,
          int border = 0);
    ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const char* GetText() const { return m_text ? m_text : ""; }
    int SetText(const char* text);
    int Clear();
    int NewChar(int key);
    int MoveCursor(int n);
    Point HitTest(Point display_point);
    int Focus(Point relative);
    int Focus(int on);
    int Render();
    void HaltRender() { m_drawing = 0; }
    int Redraw();
    // A row of a wrapped text box: the blanks at the end of its text take no room, so that
    // those past the right edge do not scroll its first letters out of view.
    void SetWrapRow(int on) { m_wrapRow = on ? 1 : 0; }

    const char* name() const { return m_name; }
    const char* ErrorText() const { return m_error; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Cursor() const { return m_cursor; }
    int32_t Scroll() const { return m_scroll; }
    int32_t Focused() const { return m_focused; }
    int32_t Drawing() const { return m_drawing; }
    Rect GetRect() const { return m_rect; }

  private:
    int Insert(int c);
    int Backspace();
    int Delete();
    int Length() const;
    // The length without the blanks at the end.
    int Letters() const;
    int WidthBefore(int index) const;
    int ShownCursor(int cursorWidth) const;

    const char* m_name;
    int32_t m_capacity = 0;
    char* m_text = nullptr;
    int32_t m_cursor = 0;
    int32_t m_scroll = 0;
    int32_t m_focused = 0;
    int32_t m_centred;
    int32_t m_border;
    int32_t m_drawing = 0;
    int32_t m_wrapRow = 0;
    Frame* m_frame;
    Rect m_rect;
    Font* m_font;
    BitMap* m_cursorImage;
    const char* m_error = nullptr;
};
