// TextBox: a multi-line input made of one Field per line, one of them focused.
#pragma once
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class BitMap;
class Field;
class Font;
class Frame;

class TextBox {
  public:
    VK_GFX_ALLOCATED

    TextBox(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor, int border = 0);
    ~TextBox();
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    int SetField(int line, const char* text);
    const char* GetField(int line);
    // The caller's text is only read: the pieces are copied out one by one.
    int SetText(const char* text);
    int GetText(char* buffer, int n);
    Point HitTest(Point display_point);
    int Focus(Point relative);
    int Focus(int line);
    int NewChar(int key, int* used, int wrap);
    int Render();
    void HaltRender() { m_drawing = 0; }
    int GetCount() const { return m_count; }

    int FocusedLine() const { return m_focused; }
    Field* Line(int i) const { return i >= 0 && i < m_count ? m_lines[i] : nullptr; }
    const char* name() const { return m_name; }
    Rect GetRect() const { return m_rect; }
    const char* ErrorText() const { return m_error; }
    int32_t Drawing() const { return m_drawing; }

  private:
    int Unfocus();

    const char* m_name;
    Frame* m_frame;
    Rect m_rect;
    [[maybe_unused]] Font* m_font;
    Field** m_lines = nullptr;
    int32_t m_count = 0;
    int32_t m_focused = -1;
    int32_t m_drawing = 0;
    int32_t m_border;
    int32_t m_lineHeight = 0;
    const char* m_error = nullptr;
};
