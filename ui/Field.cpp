/*
 * Edits and draws one line of text in a rectangle. Each change to the text, cursor or focus ends
 * in Redraw, which picks the scroll that keeps the cursor in view and has drawText repaint the
 * rectangle. Until Render sets m_drawing, and again after HaltRender, Redraw returns 1 without
 * drawing, so a field can be filled before it is shown. The buffer holds at most m_capacity
 * characters and a terminating zero, and m_cursor stays between 0 and Length().
 */
#include "ui/Field.h"

#include "ui/BitMap.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/keyboard.h"

#include <cstring>

// Paints the gap at the left, then whole characters, then the rest up to the right edge, so old
// text goes without a separate clear. A negative scroll moves the text right, which Redraw uses
// for centring.
const char* drawText(const char* text, Frame& frame, Rect rect, int scroll, Font& font,
                     BitMap* cursor, int cursorIndex) {
    if (!text) text = "";
    const int right = int(rect.x) + rect.width;
    int x = rect.x - scroll;
    int index = 0;
    // Characters scrolled out at the left, and the one cut by the left edge, are not drawn.
    while (text[index] && x < rect.x) x += font.CharWidth(uint8_t(text[index++]));
    // With rect.x 10, scroll 12 and 8-pixel characters, x runs -2, 6, 14: two characters are
    // passed and the 4 pixels from 10 are filled.
    const int passed = index;
    if (x > rect.x && !frame.Fill(Rect(rect.x, rect.y, x - rect.x, rect.height), 1))
        return frame.ErrorText();
    int cursorAt = -1;
    bool found = false;
    for (; text[index]; ++index) {
        int width = font.CharWidth(uint8_t(text[index]));
        if (x + width > right) break;
        if (index == cursorIndex) {
            cursorAt = x;
            found = true;
        }
        if (!font.PutChar(uint8_t(text[index]), frame, Point(x, rect.y))) return font.ErrorText();
        x += width;
    }
    const int drawn = index;
    int fillFrom = x < rect.x ? rect.x : x;
    if (fillFrom < right && !frame.Fill(Rect(fillFrom, rect.y, right - fillFrom, rect.height), 1))
        return frame.ErrorText();
    // The loop places the cursor only on a character it draws; from the end of those onwards it
    // stands at x. An index below passed is scrolled out and shows no cursor.
    if (cursorIndex >= 0 && cursorIndex >= drawn && cursorIndex >= passed) {
        cursorAt = x;
        found = true;
    }
    (void)passed;
    // After the last letter of a field full to its edge, the cursor stands on the edge, inside.
    if (cursor && found && cursorAt + cursor->Size().x > right &&
        right - cursor->Size().x >= rect.x)
        cursorAt = right - cursor->Size().x;
    // Must come after the text: a second XOR over the same pixels would take the cursor off again.
    if (cursor && found && !cursor->PutImage(frame, Point(cursorAt, rect.y), kRopXor))
        return cursor->ErrorText();
    return nullptr;
}

Field::Field(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor, int centred,
             int border)
    : m_name(name), m_centred(centred), m_border(border), m_frame(frame), m_rect(rect),
      m_font(font), m_cursorImage(cursor) {
    int glyph = font ? font->MinSize().x : 0;
    // The narrowest glyph sets the limit: 120 pixels at 8 each give 15 characters. Wider glyphs
    // can still overrun the rectangle, hence the scrolling.
    m_capacity = glyph > 0 ? rect.width / glyph : rect.width / 2;
    if (m_capacity < 0) m_capacity = 0;
    m_text = static_cast<char*>(gfx_alloc(size_t(m_capacity) + 1));
    if (!m_text) {
        m_error = "Unable to allocate space in Field::Field";
        m_capacity = 0;
        return;
    }
    (void)Clear();
}

Field::~Field() {
    gfx_free(m_text);
}

int Field::Length() const {
    return m_text ? int(std::strlen(m_text)) : 0;
}

int Field::Letters() const {
    int letters = Length();
    while (letters > 0 && m_text[letters - 1] == ' ') --letters;
    return letters;
}

int Field::WidthBefore(int index) const {
    int width = 0;
    for (int i = 0; i < index && m_text[i]; ++i) width += m_font->CharWidth(uint8_t(m_text[i]));
    return width;
}

int Field::SetText(const char* text) {
    if (!m_text) return 0;
    if (!text) text = "";
    int n = 0;
    while (n < m_capacity && text[n]) {
        m_text[n] = text[n];
        ++n;
    }
    m_text[n] = 0;
    m_cursor = n;
    return Redraw();
}

int Field::Clear() {
    if (!m_text) return 0;
    m_text[0] = 0;
    m_cursor = 0;
    m_scroll = 0;
    return Redraw();
}

int Field::Insert(int c) {
    int length = Length();
    if (m_text && length < m_capacity) {
        // The extra byte carries the terminating zero along: in "abd" with the cursor at 2, two
        // bytes move up and c becomes the third letter. A full field drops the character without
        // an error.
        std::memmove(m_text + m_cursor + 1, m_text + m_cursor, size_t(length - m_cursor) + 1);
        m_text[m_cursor++] = char(c);
    }
    return Redraw();
}

int Field::Backspace() {
    if (m_text && m_cursor > 0) {
        std::memmove(m_text + m_cursor - 1, m_text + m_cursor, size_t(Length() - m_cursor) + 1);
        --m_cursor;
    }
    return Redraw();
}

int Field::Delete() {
    if (m_text && m_cursor < Length())
        std::memmove(m_text + m_cursor, m_text + m_cursor + 1, size_t(Length() - m_cursor));
    return Redraw();
}

int Field::NewChar(int key) {
    if (key >= 32 && key <= 126) return Insert(key);
    switch (key) {
    case kKeyBackspace:
        return Backspace();
    case kKeyDel:
        return Delete();
    case kKeyLeft:
        return MoveCursor(-1) >= 0;
    case kKeyRight:
        return MoveCursor(1) >= 0;
    case kKeyHome:
        // MoveCursor clamps to the text, so a step of 1000 either way reaches the end of any
        // shorter text.
        return MoveCursor(-1000) >= 0;
    case kKeyEnd:
        return MoveCursor(1000) >= 0;
    default:
        return 1;
    }
}

int Field::MoveCursor(int n) {
    int cursor = m_cursor + n;
    int length = Length();
    if (cursor > length) cursor = length;
    if (cursor < 0) cursor = 0;
    m_cursor = cursor;
    return Redraw() ? m_cursor : -1;
}

Point Field::HitTest(Point display_point) {
    m_error = nullptr;
    return m_frame->Locate(m_rect, display_point);
}

int Field::Focus(Point relative) {
    if (relative == Point(-1, -1)) {
        m_focused = 0;
        return Redraw();
    }
    m_focused = 1;
    // The click is counted from the rectangle's left edge; add the scroll so that it lands
    // on the character under the pointer in a scrolled field too.
    const int at = relative.x + (m_centred ? 0 : m_scroll);
    // Stops at the first character whose right edge is more than 3 pixels past the click. With
    // 8-pixel characters, a click at 4 puts the cursor before the first and one at 5 puts it
    // after.
    int right = 0;
    int index = 0;
    int length = Length();
    for (; index < length; ++index) {
        right += m_font->CharWidth(uint8_t(m_text[index]));
        if (right > at + 3) break;
    }
    m_cursor = index;
    return Redraw();
}

int Field::Focus(int on) {
    m_focused = on ? 1 : 0;
    return Redraw();
}

int Field::Render() {
    m_drawing = 1;
    if (m_border) {
        Rect outline(m_rect.x - 2, m_rect.y - 2, m_rect.width + 4, m_rect.height + 4);
        if (!m_frame->DrawRect(outline, 0)) {
            m_error = m_frame->ErrorText();
            return 0;
        }
    }
    return Redraw();
}

// Where the cursor is drawn: where it stands, but in a row of a wrapped box a cursor among the
// blanks at the end stands after the last of them that leaves it room.
int Field::ShownCursor(int cursorWidth) const {
    if (!m_wrapRow || m_centred) return m_cursor;
    const int letters = Letters();
    // In a 100-pixel row of 8-pixel characters with ten letters and a 2-pixel cursor at 15, this
    // stops at 12, where 96 + 2 fits. m_cursor itself stays at 15.
    int at = m_cursor;
    while (at > letters && WidthBefore(at) + cursorWidth > m_rect.width) --at;
    return at;
}

int Field::Redraw() {
    if (!m_drawing) return 1;
    if (!m_text) return 0;
    const int cursorWidth = m_focused && m_cursorImage ? m_cursorImage->Size().x : 0;
    const int cursor = ShownCursor(cursorWidth);
    int before = WidthBefore(cursor);
    int w = before + cursorWidth;
    if (m_centred) {
        // Text 40 pixels wide in a rectangle of 100 gives -30, so it starts 30 pixels in.
        m_scroll = (w - m_rect.width) / 2;
    } else if (m_wrapRow && WidthBefore(Letters()) <= m_rect.width) {
        // A row of a wrapped box that holds its letters shows them from the first, the
        // cursor after a full row standing on its edge.
        m_scroll = 0;
    } else {
        // The scroll changes only when the cursor nears an edge. In 100 pixels with 8-pixel
        // characters and a 2-pixel cursor, index 20 gives w 162 and scroll 62; going back, index 8
        // gives w 66, within 62 + 8, and the scroll drops to 24, leaving five characters in view
        // before the cursor.
        int widest = m_font->MaxSize().x;
        if (w <= m_scroll + widest)
            m_scroll = cursor > 5 ? WidthBefore(cursor - 5) : 0;
        else if (w > m_scroll + m_rect.width)
            m_scroll = w - m_rect.width;
    }
    m_error = drawText(m_text, *m_frame, m_rect, m_scroll, *m_font,
                       m_focused ? m_cursorImage : nullptr, m_focused ? cursor : -1);
    return m_error == nullptr;
}
