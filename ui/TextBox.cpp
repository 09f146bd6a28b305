#include "ui/TextBox.h"

#include "ui/BitMap.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/keyboard.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The length of the text the player's lines make, as GetText gives it: the lines joined by
// breaks, without the empty ones at the end.
int32_t SavedLength(const std::vector<std::string>& lines) {
    size_t last = lines.size();
    while (last > 0 && lines[last - 1].empty()) --last;
    int32_t n = last > 0 ? int32_t(last) - 1 : 0;
    for (size_t k = 0; k < last; ++k) n += int32_t(lines[k].size());
    return n;
}

// The lengths of the rows that text[0, n) takes in rows width pixels wide and capacity
// characters long: a row breaks after the last blank that lets it fit, or inside a word wider
// than a row by itself. Past a row's edge stands only a blank that the row breaks after,
// between two words, the second on the row below; any other blank that finds no room starts
// the next row, so that every blank the rows take shows; a blank that ends the text needs tail
// pixels after it too (the cursor standing there). There are at most `most` rows, the last
// no wider than the others, so that no row has to scroll to show its end. false when the text
// needs more, unless cut is set: then the last row keeps what fits and the rest is left out.
bool lay_rows(const Font& font, const char* text, int n, int width, int capacity, int most,
              bool cut, int tail, std::vector<int>& rows) {
    rows.clear();
    if (most <= 0) return n == 0;
    int start = 0;
    do {
        int end = start, after_blank = -1, used = 0;
        const bool last = int(rows.size()) == most - 1;
        for (; end < n && end - start < capacity; ++end) {
            const auto c = uint8_t(text[end]);
            const int w = font.CharWidth(c);
            const bool breaks = c == ' ' && !last && end + 1 < n && text[end + 1] != ' ';
            const int room = c == ' ' && end + 1 == n ? w + tail : w;
            if (used + room > width && !breaks) break;
            used += w;
            if (c == ' ' && end + 1 < n && text[end + 1] != ' ') after_blank = end + 1;
        }
        if (end < n && last) {
            if (!cut) return false;
            rows.push_back(end - start);
            return true;
        }
        // A row that stops at a blank (full to its last character, or past its edge) breaks
        // there; the blanks from it on start the next.
        const bool at_blank = end < n && end > start && text[end] == ' ';
        if (end < n && !at_blank) {
            if (after_blank > start)
                end = after_blank;
            else if (end == start)
                end = start + 1; // a glyph wider than the row
        }
        rows.push_back(end - start);
        start = end;
    } while (start < n);
    return true;
}

} // namespace

TextBox::TextBox(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor, int border)
    : m_name(name), m_frame(frame), m_rect(rect), m_font(font), m_border(border) {
    m_lineHeight = font ? font->MaxSize().y : 0;
    m_cursorWidth = cursor ? cursor->Size().x : 0;
    int lines = m_lineHeight > 0 ? rect.height / m_lineHeight : 0;
    if (lines <= 0) return;
    m_lines = static_cast<Field**>(gfx_alloc(sizeof(Field*) * size_t(lines)));
    m_continues = static_cast<uint8_t*>(gfx_alloc(size_t(lines)));
    // Until the player or a text starts a line of its own, the lines below are room for the
    // first to grow into.
    if (m_continues) std::memset(m_continues, 1, size_t(lines));
    if (m_continues) m_continues[0] = 0;
    if (!m_lines || !m_continues) {
        gfx_free(m_lines);
        m_lines = nullptr;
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
        line->SetWrapRow(m_wrap == Wrap::Yes);
        if (line->ErrorText()) {
            m_error = line->ErrorText();
            return;
        }
    }
}

TextBox::~TextBox() {
    for (int i = 0; i < m_count; ++i) delete m_lines[i];
    gfx_free(m_lines);
    gfx_free(m_continues);
}

int TextBox::SetField(int line, const char* text) {
    if (line < 0 || line >= m_count) {
        m_error = "Range error in TextBox::SetField";
        return 0;
    }
    m_continues[line] = 0;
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
    m_hasGiven = false;
    if (!text) return 1;
    int line = 0;
    std::string rest;
    const int result = LayText(text, &line, &rest);
    // Lines below it that kept text of their own are no part of what it was given; what the
    // last of them did not show still goes on from it.
    bool alone = true;
    for (int i = line; i < m_count; ++i) alone = alone && !m_lines[i]->GetText()[0];
    if (line >= m_count || alone) m_rest = rest;
    if (alone) {
        m_given = text;
        m_laid = Shown();
        m_hasGiven = true;
    }
    if (!KeepBeforeReturn()) return 0;
    return result;
}

int TextBox::LayText(const char* text, int* laid, std::string* rest) {
    int& line = *laid;
    const char* p = text;
    // Just after the last character the lines took.
    const char* shown = text;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        int length = int(end ? size_t(end - p) : std::strlen(p));
        if (length > 0) {
            if (line >= m_count) {
                if (m_wrap == Wrap::Yes) *rest = shown;
                m_error = "TextBox::SetText - too many lines";
                return 0;
            }
            int taken = 0;
            line += LayOut(line, p, length, &taken);
            shown = p + taken;
            if (taken < length && m_wrap == Wrap::Yes) {
                // The lines are filled with what they hold; the rest is kept as it came.
                *rest = shown;
                line = m_count;
                m_error = "TextBox::SetText - too many lines";
                return 0;
            }
        }
        if (!end) break;
        p = end + 1;
    }
    // The empty lines below are room for the last line to grow into, not lines of their own.
    for (int i = line; line > 0 && i < m_count; ++i)
        m_continues[i] = m_wrap == Wrap::Yes && !m_lines[i]->GetText()[0];
    return 1;
}

std::string TextBox::Shown() const {
    std::string whole;
    for (int i = 0; i < m_count; ++i) {
        if (i > 0 && !m_continues[i]) whole += '\n';
        whole += m_lines[i]->GetText();
    }
    if (!m_rest.empty()) return whole + m_rest;
    // Laid-out lines: empty ones at the end are no different from the room below.
    if (m_wrap == Wrap::Yes)
        while (!whole.empty() && whole.back() == '\n') whole.pop_back();
    return whole;
}

int TextBox::GetText(char* buffer, int n) {
    m_error = nullptr;
    if (!buffer || n < 0) return 0;
    std::string whole = Shown();
    // Left as it was laid out: the lines the text was given go back as they came.
    if (m_hasGiven && whole == m_laid) whole = m_given;
    const bool cut = whole.size() > size_t(n);
    if (cut) whole.resize(size_t(n));
    std::memcpy(buffer, whole.data(), whole.size());
    buffer[whole.size()] = 0;
    if (cut) {
        m_error = "TextBox::GetText - too much text";
        return 0;
    }
    return 1;
}

void TextBox::SetWrap(Wrap wrap) {
    m_wrap = wrap;
    if (wrap == Wrap::No) m_rest.clear();
    // Kept lines are each a line of their own.
    if (m_continues) std::memset(m_continues, wrap == Wrap::Yes, size_t(m_count));
    if (m_continues && m_count > 0) m_continues[0] = 0;
    for (int i = 0; i < m_count; ++i) m_lines[i]->SetWrapRow(wrap == Wrap::Yes);
}

int TextBox::ParagraphStart(int line) const {
    while (line > 0 && m_continues[line]) --line;
    return line;
}

// Lays text[0, length) over the lines from first on as one line of the player's, the first
// line starting it and the others going on from it, as far as they hold it; the number of
// lines it took, and in taken the characters. Without wrapping it takes the first line alone,
// as far as that holds it.
int TextBox::LayOut(int first, const char* text, int length, int* taken) {
    std::vector<int> rows;
    const Field* line = m_lines[first];
    if (m_wrap == Wrap::No)
        rows.push_back(length < line->Capacity() ? length : line->Capacity());
    else if (m_font)
        (void)lay_rows(*m_font, text, length, line->GetRect().width, line->Capacity(),
                       m_count - first, true, 0, rows);
    PutRows(first, text, rows);
    *taken = 0;
    for (int r : rows) *taken += r;
    return int(rows.size());
}

// The rows of text into the lines from first on, the first starting a line of the player's.
void TextBox::PutRows(int first, const char* text, const std::vector<int>& rows) {
    int at = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int k = first + int(i);
        m_continues[k] = i > 0;
        Field* line = m_lines[k];
        (void)line->SetText(std::string(text + at, size_t(rows[i])).c_str());
        // A row shows from its first letter: what an earlier text scrolled out is forgotten.
        if (m_wrap == Wrap::Yes) {
            const int end = line->Cursor();
            (void)line->MoveCursor(-end);
            (void)line->MoveCursor(end);
        }
        at += rows[i];
    }
}

// The player's lines while a key edits them: what the lines show and what they do not, the
// line the cursor stands in and its place there.
struct TextBox::Edit {
    std::vector<std::string> lines;
    size_t at = 0;
    int cursor = 0;
    int end = 0;  // the part of the cursor's line the box shows: the cursor goes no further
    int over = 0; // how far the focused row's cursor stood past that: over the line's return
};

// The player's lines laid over the box: each one's rows, the box line that starts the cursor's
// line, and what the box does not show.
struct TextBox::Layout {
    std::vector<std::vector<int>> rows;
    int first = 0;
    std::string rest;
};

// Keys that change or cross the focused line's text act on the whole of the player's line
// it belongs to, and the player's lines are then laid out again from the top, so that a line
// that grows moves those below it down, and one that shrinks brings up what the lines did not
// show. done is 0 for the keys left to the Field.
int TextBox::EditParagraph(int key, int* done) {
    *done = 1;
    Edit edit = Gather();
    Layout layout;
    switch (ApplyKey(key, edit)) {
    case Applied::NotMine:
        *done = 0;
        return 1;
    case Applied::Refused:
        return 1;
    case Applied::Moved:
        Standing(edit, layout);
        break;
    case Applied::Changed:
        // Nothing changes when the key would push what the box shows out of sight.
        if (!LayOutAgain(edit, layout)) return 1;
        Put(edit.lines, layout);
        break;
    }
    return PlaceCursor(layout.first, layout.rows[edit.at], edit.cursor);
}

TextBox::Edit TextBox::Gather() const {
    Edit edit;
    for (int i = 0; i < m_count; ++i) {
        if (i == 0 || !m_continues[i]) edit.lines.emplace_back();
        if (i == m_focused) {
            edit.at = edit.lines.size() - 1;
            edit.cursor = int(edit.lines.back().size()) + m_lines[i]->Cursor();
        }
        edit.lines.back() += m_lines[i]->GetText();
    }
    edit.end = int(edit.lines[edit.at].size());
    // What the lines do not show goes on from the last of them, or starts lines of its own.
    for (size_t from = 0, to = 0; !m_rest.empty(); from = to + 1) {
        to = m_rest.find('\n', from);
        std::string piece = m_rest.substr(from, to == std::string::npos ? to : to - from);
        if (from == 0)
            edit.lines.back() += piece;
        else
            edit.lines.push_back(std::move(piece));
        if (to == std::string::npos) break;
    }
    // A return that ends the line belongs with its break, not with the letters: the line ends
    // before it, and the cursor stands there, whatever put it past it (End, a click, a focus).
    const std::string& line = edit.lines[edit.at];
    if (edit.end == int(line.size()) && edit.end > 0 && line.back() == '\r') --edit.end;
    if (edit.cursor > edit.end) {
        edit.over = edit.cursor - edit.end;
        edit.cursor = edit.end;
    }
    return edit;
}

// The focused row's cursor is put where Gather holds it: a cursor past the return that ends
// its line would show a blank further on than the line's last letter.
int TextBox::KeepBeforeReturn() {
    if (m_wrap == Wrap::No || m_focused < 0 || m_focused >= m_count) return 1;
    const Edit edit = Gather();
    Field* field = m_lines[m_focused];
    // An empty row below the line holds no return: its cursor stays on it.
    if (edit.over == 0 || field->Cursor() < edit.over) return 1;
    if (field->MoveCursor(-edit.over) < 0) {
        m_error = field->ErrorText();
        return 0;
    }
    return 1;
}

TextBox::Applied TextBox::ApplyKey(int key, Edit& edit) const {
    std::vector<std::string>& lines = edit.lines;
    size_t& at = edit.at;
    int& cursor = edit.cursor;
    if (key >= 32 && key <= 126) {
        // Typed on an empty line below the text: the player starts a line of their own. Below
        // an empty line there is nothing to start one after: the letter goes on that line.
        const bool below = m_focused > ParagraphStart(m_focused) &&
                           !m_lines[m_focused]->GetText()[0] && !lines[at].empty();
        if (below) {
            lines.insert(lines.begin() + long(++at), std::string());
            cursor = 0;
        }
        lines[at].insert(size_t(cursor++), 1, char(key));
        return m_limit > 0 && SavedLength(lines) > m_limit ? Applied::Refused : Applied::Changed;
    }
    if (key == kKeyBackspace) {
        if (cursor == 0 && at == 0) return Applied::Refused;
        if (cursor == 0) {
            // At the start of a line of the player's: it joins the line above, the return
            // that ended that line going with the break.
            if (!lines[at - 1].empty() && lines[at - 1].back() == '\r') lines[at - 1].pop_back();
            cursor = int(lines[at - 1].size());
            lines[at - 1] += lines[at];
            lines.erase(lines.begin() + long(at--));
        } else {
            lines[at].erase(size_t(--cursor), 1);
        }
        return Applied::Changed;
    }
    if (key == kKeyDel) {
        if (cursor >= edit.end) return Applied::Refused;
        lines[at].erase(size_t(cursor), 1);
        return Applied::Changed;
    }
    if (key == kKeyLeft || key == kKeyRight) {
        cursor += key == kKeyLeft ? (cursor > 0 ? -1 : 0) : (cursor < edit.end ? 1 : 0);
        return Applied::Moved;
    }
    return Applied::NotMine;
}

// A move keeps the lines as they stand: the cursor's line has the rows the box shows.
void TextBox::Standing(const Edit& edit, Layout& layout) const {
    layout.rows.assign(edit.lines.size(), {});
    layout.first = ParagraphStart(m_focused);
    for (int i = layout.first; i == layout.first || (i < m_count && m_continues[i]); ++i)
        layout.rows[edit.at].push_back(int(std::strlen(m_lines[i]->GetText())));
}

// The player's lines from the top, each starting a line of the box, as far as the box holds
// them. false when they would push what the box shows out of sight: the box takes no more
// than it shows.
bool TextBox::LayOutAgain(const Edit& edit, Layout& layout) const {
    if (!m_font) return false;
    const std::vector<std::string>& lines = edit.lines;
    layout.rows.assign(lines.size(), {});
    std::string& rest = layout.rest;
    for (size_t k = 0, line = 0; k < lines.size(); ++k) {
        if (int(line) >= m_count) {
            for (size_t j = k; j < lines.size(); ++j) rest += '\n' + lines[j];
            break;
        }
        // The blank the cursor stands after at the end of its line leaves room for the
        // cursor, or starts the next row: the blank taken moves the cursor where it shows.
        const bool after_blank = k == edit.at && edit.cursor == int(lines[k].size()) &&
                                 !lines[k].empty() && lines[k].back() == ' ';
        (void)lay_rows(*m_font, lines[k].data(), int(lines[k].size()), m_lines[0]->GetRect().width,
                       m_lines[0]->Capacity(), m_count - int(line), true,
                       after_blank ? m_cursorWidth : 0, layout.rows[k]);
        if (k == edit.at) layout.first = int(line);
        line += layout.rows[k].size();
        size_t taken = 0;
        for (int r : layout.rows[k]) taken += size_t(r);
        if (taken < lines[k].size()) {
            rest = lines[k].substr(taken);
            for (size_t j = k + 1; j < lines.size(); ++j) rest += '\n' + lines[j];
            break;
        }
    }
    // Breaks alone are empty lines at the end, no text.
    if (rest.find_first_not_of('\n') == std::string::npos) rest.clear();
    return rest.size() <= m_rest.size() && !layout.rows[edit.at].empty();
}

void TextBox::Put(const std::vector<std::string>& lines, const Layout& layout) {
    m_rest = layout.rest;
    int line = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        PutRows(line, lines[k].data(), layout.rows[k]);
        line += int(layout.rows[k].size());
    }
    // The lines left over are room for the last line to grow into.
    for (; line < m_count; ++line) {
        m_continues[line] = 1;
        if (m_lines[line]->GetText()[0]) (void)m_lines[line]->SetText("");
    }
}

// The cursor goes to the row of its line that holds it, or to the end of the last with text.
int TextBox::PlaceCursor(int first, const std::vector<int>& rows, int cursor) {
    int line = first, offset = cursor, start = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int length = rows[r];
        if (length == 0 && r > 0) break;
        line = first + int(r);
        offset = cursor - start;
        if (cursor < start + length) break;
        start += length;
    }
    if (line != m_focused && !Focus(line)) return 0;
    Field* field = m_lines[line];
    if (field->MoveCursor(-field->Cursor()) < 0 || field->MoveCursor(offset) < 0) {
        m_error = field->ErrorText();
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
    return KeepBeforeReturn();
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
    return KeepBeforeReturn();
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
    if (m_wrap == Wrap::Yes) {
        int done = 0;
        const int result = EditParagraph(key, &done);
        if (done) return result;
    }
    Field* line = m_lines[m_focused];
    if (!line->NewChar(key)) {
        m_error = line->ErrorText();
        return 0;
    }
    return KeepBeforeReturn();
}

void TextBox::HaltRender() {
    m_drawing = 0;
    for (int i = 0; i < m_count; ++i) m_lines[i]->HaltRender();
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
