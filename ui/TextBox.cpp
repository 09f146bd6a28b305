#include "ui/TextBox.h"

#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/keyboard.h"

#include <cstring>

TextBox::TextBox(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor, int border)
    : m_name(name), m_frame(frame), m_rect(rect), m_font(font), m_border(border) {
    m_lineHeight = font ? font->MaxSize().y : 0;
    int lines = m_lineHeight > 0 ? rect.height / m_lineHeight : 0;
    if (lines <= 0) return;
    m_lines = static_cast<Field**>(gfx_alloc(sizeof(Field*) * size_t(lines)));
    if (!m_lines) {
        m_error = "Out of memory in TextBox::TextBox";
        return;
    }
    for (int i = 0; i < lines; ++i) {
        Rect r(rect.x, rect.y + i * m_lineHeight, rect.width, m_lineHeight);
        Field* line = new Field(name, frame, r, font, cursor, 0, 0);
        if (!line) {
            m_error = "Out of memory in TextBox::TextBox";
            return;
        }
        m_lines[m_count++] = line;
        if (line->ErrorText()) {
            m_error = line->ErrorText();
            return;
        }
    }
}

TextBox::~TextBox() {
    for (int i = 0; i < m_count; ++i) delete m_lines[i];
    gfx_free(m_lines);
}

int TextBox::SetField(int line, const char* text) {
    if (line < 0 || line >= m_count) {
        m_error = "Range error in TextBox::SetField";
        return 0;
    }
    int result = m_lines[line]->SetText(text);
    m_error = m_lines[line]->ErrorText();
    return result;
}

const char* TextBox::GetField(int line) {
    if (line < 0 || line >= m_count) {
        m_error = "Range error in TextBox::GetField";
        return nullptr;
    }
    return m_lines[line]->GetText();
}

int TextBox::SetText(const char* text) {
    m_error = nullptr;
    if (!text) return 1;
    int line = 0;
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length > 0) {
            if (line >= m_count) {
                m_error = "TextBox::SetText - too many lines";
                return 0;
            }
            // A piece longer than a line is cut by the line's capacity anyway.
            char piece[256];
            size_t n = length < sizeof(piece) - 1 ? length : sizeof(piece) - 1;
            std::memcpy(piece, p, n);
            piece[n] = 0;
            (void)m_lines[line]->SetText(piece);
            ++line;
        }
        if (!end) break;
        p = end + 1;
    }
    return 1;
}

int TextBox::GetText(char* buffer, int n) {
    m_error = nullptr;
    if (!buffer || n < 0) return 0;
    int at = 0;
    bool cut = false;
    for (int i = 0; i < m_count && !cut; ++i) {
        const char* piece = m_lines[i]->GetText();
        if (i > 0) {
            if (at < n)
                buffer[at++] = '\n';
            else
                cut = true;
        }
        for (; *piece && !cut; ++piece) {
            if (at < n)
                buffer[at++] = *piece;
            else
                cut = true;
        }
    }
    buffer[at] = 0;
    if (cut) {
        m_error = "TextBox::GetText - too much text";
        return 0;
    }
    return 1;
}

Point TextBox::HitTest(Point display_point) {
    m_error = nullptr;
    return m_frame->Locate(m_rect, display_point);
}

int TextBox::Unfocus() {
    if (m_focused >= 0 && m_focused < m_count) {
        Field* line = m_lines[m_focused];
        m_focused = -1;
        if (!line->Focus(0)) {
            m_error = line->ErrorText();
            return 0;
        }
    }
    m_focused = -1;
    return 1;
}

int TextBox::Focus(Point relative) {
    if (!Unfocus()) return 0;
    if (relative == Point(-1, -1) || m_count == 0) return 1;
    int line = m_lineHeight > 0 ? relative.y / m_lineHeight : 0;
    if (line < 0) line = 0;
    if (line > m_count - 1) line = m_count - 1;
    if (!m_lines[line]->Focus(Point(relative.x, 0))) {
        m_error = m_lines[line]->ErrorText();
        return 0;
    }
    m_focused = line;
    return 1;
}

int TextBox::Focus(int line) {
    if (line >= m_count) {
        m_error = "Range error in TextBox::Focus";
        m_focused = -1;
        return 0;
    }
    if (!Unfocus()) return 0;
    if (line < 0) return 1;
    if (!m_lines[line]->Focus(1)) {
        m_error = m_lines[line]->ErrorText();
        return 0;
    }
    m_focused = line;
    return 1;
}

int TextBox::NewChar(int key, int* used, int wrap) {
    m_error = nullptr;
    int dummy = 0;
    if (!used) used = &dummy;
    *used = 1;
    if (m_focused < 0 || m_focused >= m_count) return 1;
    if (key == kKeyEnter) {
        if (m_focused < m_count - 1) return Focus(m_focused + 1);
        if (wrap) return Focus(0);
        *used = 0;
        return Focus(-1);
    }
    Field* line = m_lines[m_focused];
    if (!line->NewChar(key)) {
        m_error = line->ErrorText();
        return 0;
    }
    return 1;
}

int TextBox::Render() {
    m_drawing = 1;
    for (int i = 0; i < m_count; ++i)
        if (!m_lines[i]->Render()) {
            m_error = m_lines[i]->ErrorText();
            return 0;
        }
    if (m_border) {
        Rect outline(m_rect.x - 2, m_rect.y - 2, m_rect.width + 4, m_rect.height + 4);
        if (!m_frame->DrawRect(outline, 0)) {
            m_error = m_frame->ErrorText();
            return 0;
        }
    }
    return 1;
}
