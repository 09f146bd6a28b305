/*
 * Keeps a list of text lines in memory of its own and draws the part that its window of rows
 * shows. Changes to the lines, the selection, the hot line and the scroll position all end in
 * DrawLine, directly or through DrawRows. DrawLine does nothing until Render has turned drawing
 * on, so a list can be filled before it is first shown. Methods that fail leave a message in
 * m_error, which later successful calls clear.
 */
#include "ui/ScrollBox.h"

#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ListBox.h"

#include <cstring>

ScrollBox::ScrollBox(const char* name, Frame* frame, Rect rect, Font* normal, Font* selected,
                     Font* hot, int selectable, int border)
    : m_name(name), m_border(border), m_frame(frame), m_rect(rect), m_normal(normal),
      m_selectedFont(selected ? selected : normal), m_hotFont(hot ? hot : normal),
      m_selectable(selectable) {
    list_rows(rect, *m_normal, *m_selectedFont, &m_visible, &m_rowHeight);
    if (m_visible < 0) m_visible = 0;
}

ScrollBox::~ScrollBox() {
    // Only the first m_count entries hold lines; the rest of the array up to m_room is
    // uninitialised.
    for (int i = 0; i < m_count; ++i) gfx_free(m_lines[i]);
    gfx_free(m_lines);
}

int ScrollBox::SetField(int line, const char* text) {
    if (line < 0) {
        m_error = "Line out of range in ScrollBox::SetField";
        return 0;
    }
    if (!text) text = "";
    m_error = nullptr;
    if (line >= m_room) {
        int room = line + 10;
        char** grown = static_cast<char**>(gfx_alloc(sizeof(char*) * size_t(room)));
        if (!grown) {
            m_error = "Out of memory in ScrollBox::SetField";
            return 0;
        }
        if (m_count) std::memcpy(grown, m_lines, sizeof(char*) * size_t(m_count));
        gfx_free(m_lines);
        m_lines = grown;
        m_room = room;
    }
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(gfx_alloc(length + 1));
    if (!copy) {
        m_error = "Out of memory in ScrollBox::SetField";
        return 0;
    }
    // The copy is complete before the old line is freed, so a failed allocation leaves that line
    // intact, and text may even be the line being replaced.
    std::memcpy(copy, text, length + 1);
    // Grow with empty lines up to the one asked for; a failure keeps what the list had.
    while (m_count < line) {
        char* empty = static_cast<char*>(gfx_alloc(1));
        if (!empty) {
            gfx_free(copy);
            m_error = "Out of memory in ScrollBox::SetField";
            return 0;
        }
        // The count rises with each line stored, so every counted entry is a valid string even if
        // a later allocation fails.
        m_lines[m_count++] = empty;
    }
    if (line < m_count)
        gfx_free(m_lines[line]);
    else
        ++m_count;
    m_lines[line] = copy;
    return DrawLine(line);
}

int ScrollBox::DeleteField(int line) {
    if (line < 0 || line >= m_count) {
        m_error = "Line out of range in ScrollBox::DeleteField";
        return 0;
    }
    gfx_free(m_lines[line]);
    std::memmove(m_lines + line, m_lines + line + 1, sizeof(char*) * size_t(m_count - line - 1));
    --m_count;
    m_selected = -1;
    m_top = 0;
    return DrawRows();
}

// The pointer is to the list's own copy and holds only until that line is replaced, deleted or
// cleared.
const char* ScrollBox::GetField(int line) {
    if (line < 0 || line >= m_count) {
        m_error = "Line out of range in ScrollBox::GetField";
        return nullptr;
    }
    return m_lines[line];
}

int ScrollBox::Find(const char* text) const {
    if (!text) text = "";
    for (int i = 0; i < m_count; ++i)
        if (std::strcmp(m_lines[i], text) == 0) return i;
    return -1;
}

int ScrollBox::Clear() {
    for (int i = 0; i < m_count; ++i) gfx_free(m_lines[i]);
    // The pointer array and m_room stay, ready for the next filling.
    m_count = 0;
    m_selected = -1;
    m_top = 0;
    return DrawRows();
}

int ScrollBox::Scroll(int option) {
    int top = m_top;
    switch (option & 0xFF) {
    case 0:
        top += 1;
        break;
    case 1:
        top -= 1;
        break;
    case 2:
        // A page is one row less than the window, so one line stays in view: with 30 lines and 10
        // rows, top goes 0, 9, 18 and then stops at 20, the highest top.
        top += m_visible - 1;
        break;
    case 3:
        top -= m_visible - 1;
        break;
    default:
        m_error = "Bad option in ScrollBox::Scroll";
        return 0;
    }
    int highest = m_count > m_visible ? m_count - m_visible : 0;
    if (top > highest) top = highest;
    if (top < 0) top = 0;
    m_top = top;
    return DrawRows();
}

int ScrollBox::Mark(int line, int32_t& which, const char* rangeError) {
    m_error = nullptr;
    if (!m_selectable || line == which) return 1;
    if (line < -1 || line >= m_count) {
        m_error = rangeError;
        return 0;
    }
    int old = which;
    // The new line is stored before anything is drawn, because DrawLine picks the font from
    // m_selected and m_hot; the old line then loses its mark and the new one gains it.
    which = line;
    if (old >= 0 && !DrawLine(old)) return 0;
    if (line >= 0 && !DrawLine(line)) return 0;
    return 1;
}

int ScrollBox::SetState(int line) {
    return Mark(line, m_selected, "Line out of range in ScrollBox::SetState");
}

int ScrollBox::SetHot(int line) {
    return Mark(line, m_hot, "Line out of range in ScrollBox::SetHot");
}

int ScrollBox::HitTest(Point display_point) {
    m_error = nullptr;
    if (!m_selectable || m_rowHeight <= 0) return -1;
    Point p = m_frame->Locate(m_rect, display_point);
    if (p == Point(-1, -1)) return -1;
    return p.y / m_rowHeight + m_top;
}

int ScrollBox::DrawRows() {
    m_error = nullptr;
    for (int r = 0; r < m_visible; ++r)
        if (!DrawLine(m_top + r)) break;
    return m_error == nullptr;
}

int ScrollBox::Render() {
    // This must come before DrawRows, since DrawLine skips its work while m_drawing is 0.
    m_drawing = 1;
    if (m_border) {
        Rect outline(m_rect.x - 2, m_rect.y - 2, m_rect.width + 4, m_rect.height + 4);
        if (!m_frame->DrawRect(outline, 0)) {
            m_error = m_frame->ErrorText();
            return 0;
        }
    }
    return DrawRows();
}

int ScrollBox::DrawLine(int line) {
    // A line outside the window, or drawing switched off, counts as success, so callers need not
    // ask whether a line shows.
    if (!m_drawing || line < m_top || line >= m_top + m_visible) {
        m_error = nullptr;
        return 1;
    }
    // The selected font wins when a line is both selected and hot.
    Font* font = line == m_selected ? m_selectedFont : line == m_hot ? m_hotFont : m_normal;
    const char* text = line < m_count ? m_lines[line] : "";
    Rect row(m_rect.x, m_rect.y + (line - m_top) * m_rowHeight, m_rect.width, m_rowHeight);
    m_error = drawText(text, *m_frame, row, 0, *font);
    return m_error == nullptr;
}
