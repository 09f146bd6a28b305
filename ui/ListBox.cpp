/*
 * Keeps a fixed number of text rows and draws them through drawText in the normal or the selected
 * font. The constructor works out row count, row height and buffer length from the rectangle and
 * the two fonts, and each row then owns one buffer. Painting starts with Render and ends with
 * HaltRender; outside that time texts, selection and scrolling still change, and DrawLine reports
 * success without drawing.
 */
#include "ui/ListBox.h"

#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"

#include <cstring>

// Takes the smaller row count so that the rows fit in either font. For a height of 100 and fonts
// 10 and 12 high, rn is 10 and rs is 8, giving 8 rows of 12. A font without height gives no rows.
void list_rows(Rect rect, const Font& normal, const Font& selected, int32_t* rows,
               int32_t* height) {
    int hn = normal.MaxSize().y, hs = selected.MaxSize().y;
    int rn = hn > 0 ? rect.height / hn : 0;
    int rs = hs > 0 ? rect.height / hs : 0;
    *rows = rn < rs ? rn : rs;
    *height = rs >= rn ? hn : hs;
}

ListBox::ListBox(const char* name, Frame* frame, Rect rect, Font* normal, Font* selected,
                 int border)
    : m_name(name), m_border(border), m_frame(frame), m_rect(rect), m_normal(normal),
      m_selectedFont(selected ? selected : normal) {
    list_rows(rect, *m_normal, *m_selectedFont, &m_count, &m_lineHeight);
    int wn = m_normal->MinSize().x, ws = m_selectedFont->MinSize().x;
    int cn = wn > 0 ? rect.width / wn : 0, cs = ws > 0 ? rect.width / ws : 0;
    // The larger quotient sizes the buffers: a width of 200 with MinSize widths 4 and 5 gives 50
    // and 40, so 50 characters.
    m_capacity = cn > cs ? cn : cs;
    if (m_count <= 0) {
        m_count = 0;
        return;
    }
    m_lines = static_cast<char**>(gfx_alloc(sizeof(char*) * size_t(m_count)));
    if (!m_lines) {
        m_count = 0;
        m_error = "Failed to allocate space in ListBox::ListBox";
        return;
    }
    for (int i = 0; i < m_count; ++i) {
        m_lines[i] = static_cast<char*>(gfx_alloc(size_t(m_capacity) + 1));
        if (!m_lines[i]) {
            // Only the rows before this one have a buffer; cutting the count keeps the destructor
            // and the range checks to those.
            m_count = i;
            m_error = "Failed to allocate space in ListBox::ListBox";
            return;
        }
    }
}

ListBox::~ListBox() {
    for (int i = 0; i < m_count; ++i) gfx_free(m_lines[i]);
    gfx_free(m_lines);
}

int ListBox::SetField(int line, const char* text) {
    if (line < 0 || line >= m_count) {
        m_error = "Line out of range in ListBox::SetField";
        return 0;
    }
    if (!text) text = "";
    std::strncpy(m_lines[line], text, size_t(m_capacity));
    // strncpy writes no terminator when the text fills the capacity; the extra byte in each buffer
    // is for this one.
    m_lines[line][m_capacity] = 0;
    return DrawLine(line);
}

const char* ListBox::GetField(int line) {
    if (line < 0 || line >= m_count) {
        m_error = "Line out of range in ListBox::GetField";
        return nullptr;
    }
    return m_lines[line];
}

int ListBox::Clear() {
    m_error = nullptr;
    for (int i = 0; i < m_count; ++i)
        if (!SetField(i, "")) break;
    return m_error == nullptr;
}

int ListBox::Scroll(int option) {
    int a;
    switch (option & 0xFF) {
    case 0:
        a = 1;
        break;
    case 1:
        a = -1;
        break;
    case 2:
        a = m_count - 1;
        break;
    case 3:
        a = -(m_count - 1);
        break;
    default:
        m_error = "Bad option in ListBox::Scroll";
        return 0;
    }
    // Rotate the buffers rather than copy texts: each line keeps its own block.
    if (m_count > 0 && a != 0) {
        char** old = static_cast<char**>(gfx_alloc(sizeof(char*) * size_t(m_count)));
        if (!old) {
            m_error = "Failed to allocate space in ListBox::Scroll";
            return 0;
        }
        std::memcpy(old, m_lines, sizeof(char*) * size_t(m_count));
        for (int i = 0; i < m_count; ++i) {
            // Adding m_count keeps a negative remainder inside the array. With 5 rows and a = 1,
            // row 0 takes old row 1, and row 4 takes old row 0, which is blanked because 4 + 1
            // runs past the end.
            int from = ((i + a) % m_count + m_count) % m_count;
            m_lines[i] = old[from];
            if (i + a < 0 || i + a >= m_count) m_lines[i][0] = 0;
        }
        gfx_free(old);
    }
    if (m_selected >= 0) {
        // The selection follows its text: row 3 becomes 2 when a is 1, and a row that scrolls out
        // leaves nothing selected.
        m_selected -= a;
        if (m_selected < 0 || m_selected >= m_count) m_selected = -1;
    }
    m_error = nullptr;
    for (int i = 0; i < m_count; ++i)
        if (!DrawLine(i)) break;
    return m_error == nullptr;
}

int ListBox::SetState(int line) {
    if (line < -1 || line >= m_count) {
        m_error = "Line out of range in ListBox::SetState";
        return 0;
    }
    int old = m_selected;
    // Set before either draw, because DrawLine picks the font by comparing with m_selected.
    m_selected = line;
    if (old >= 0 && !DrawLine(old)) return 0;
    if (line >= 0 && !DrawLine(line)) return 0;
    return 1;
}

int ListBox::HitTest(Point display_point) {
    m_error = nullptr;
    Point p = m_frame->Locate(m_rect, display_point);
    if (p == Point(-1, -1) || m_lineHeight <= 0) return -1;
    return p.y / m_lineHeight;
}

int ListBox::Render() {
    m_drawing = 1;
    if (m_border) {
        Rect outline(m_rect.x - 2, m_rect.y - 2, m_rect.width + 4, m_rect.height + 4);
        if (!m_frame->DrawRect(outline, 0)) {
            m_error = m_frame->ErrorText();
            return 0;
        }
    }
    for (int i = 0; i < m_count; ++i)
        if (!DrawLine(i)) return 0;
    return 1;
}

int ListBox::DrawLine(int line) {
    if (!m_drawing) {
        m_error = nullptr;
        return 1;
    }
    Font& font = line == m_selected ? *m_selectedFont : *m_normal;
    Rect row(m_rect.x, m_rect.y + line * m_lineHeight, m_rect.width, m_lineHeight);
    m_error = drawText(m_lines[line], *m_frame, row, 0, font);
    return m_error == nullptr;
}
