// ListBox: a fixed number of fixed-width lines, one of which may be selected and drawn in a
// second font; the lines scroll by rotating their texts.
#pragma once
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class Font;
class Frame;

class ListBox {
  public:
    VK_GFX_ALLOCATED

    ListBox(const char* name, Frame* frame, Rect rect, Font* normal, Font* selected,
            int border = 0);
    ~ListBox();
    ListBox(const ListBox&) = delete;
    ListBox& operator=(const ListBox&) = delete;

    int SetField(int line, const char* text);
    const char* GetField(int line);
    int Clear();
    int Scroll(int option);
    int SetState(int line);
    int GetState() const { return m_selected; }
    int GetCount() const { return m_count; }
    int HitTest(Point display_point);
    int Render();
    void HaltRender() { m_drawing = 0; }
    int DrawLine(int line);

    const char* name() const { return m_name; }
    Rect GetRect() const { return m_rect; }
    const char* ErrorText() const { return m_error; }
    int32_t Capacity() const { return m_capacity; }
    int32_t RowHeight() const { return m_lineHeight; }
    int32_t Drawing() const { return m_drawing; }

  private:
    const char* m_name;
    char** m_lines = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_lineHeight = 0;
    int32_t m_border;
    int32_t m_drawing = 0;
    Frame* m_frame;
    Rect m_rect;
    Font* m_normal;
    Font* m_selectedFont;
    int32_t m_selected = -1;
    const char* m_error = nullptr;
};

// Rows of the two fonts of a list: the smaller count, and the height of the font that limits it.
void list_rows(Rect rect, const Font& normal, const Font& selected, int32_t* rows, int32_t* height);
