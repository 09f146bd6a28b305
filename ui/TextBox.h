// TextBox: a multi-line input made of one Field per line, one of them focused. A text set
// whole is laid over as many lines as it needs, broken where a line is full, and typing lays
// the player's line out again; those breaks are the box's own and are not part of the text.
// What a text set whole has beyond the last line is kept as it came: an edit brings it up as
// room is made, and a key that would push what the lines show out of sight is not taken.
#pragma once
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>
#include <string>
#include <vector>

class BitMap;
class Field;
class Font;
class Frame;

class TextBox {
  public:
    VK_GFX_ALLOCATED

    // Whether the box lays text over its lines, or keeps each line as it was set (a page's
    // form sends each line as one of its own).
    enum class Wrap { No, Yes };

    TextBox(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor, int border = 0);
    ~TextBox();
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    // The line's text, as a line of its own.
    int SetField(int line, const char* text);
    const char* GetField(int line);
    // The caller's text is only read: the pieces are copied out one by one. A piece wider than
    // a line goes on over the lines below; a text longer than they all show fills them, each
    // from its start, and fails, the rest kept unseen.
    int SetText(const char* text);
    // The lines joined by "\n", but for those that only go on from the line above, and
    // without the empty lines at the end that look like no line at all, then what they do not
    // show. While the lines show what SetText laid out, the text it was given, as it was given.
    int GetText(char* buffer, int n);
    Point HitTest(Point display_point);
    int Focus(Point relative);
    int Focus(int line);
    int NewChar(int key, int* used, int wrap);
    int Render();
    // The lines too: a text set while the box is covered must not paint over what covers it.
    void HaltRender();
    int GetCount() const { return m_count; }
    void SetWrap(Wrap wrap);
    // The most characters the whole text may have (0: as many as the lines hold); a key that
    // would pass it is not taken, so that what the box shows always fits where it goes.
    void SetLimit(int32_t limit) { m_limit = limit; }

    int FocusedLine() const { return m_focused; }
    Field* Line(int i) const { return i >= 0 && i < m_count ? m_lines[i] : nullptr; }
    const char* name() const { return m_name; }
    Rect GetRect() const { return m_rect; }
    const char* ErrorText() const { return m_error; }
    int32_t Drawing() const { return m_drawing; }

  private:
    int Unfocus();
    int ParagraphStart(int line) const;
    int LayText(const char* text, int* laid, std::string* rest);
    std::string Shown() const;
    int LayOut(int first, const char* text, int length, int* taken);
    void PutRows(int first, const char* text, const std::vector<int>& rows);
    // A key's edit of the player's lines, in its phases: the lines gathered with where the
    // cursor stands, the key applied to them, the lines laid out again (or kept as they stand
    // for a move) and put into the box, and the cursor put on the row that holds it.
    struct Edit;
    struct Layout;
    enum class Applied { NotMine, Refused, Moved, Changed };
    int EditParagraph(int key, int* done);
    Edit Gather() const;
    Applied ApplyKey(int key, Edit& edit) const;
    void Standing(const Edit& edit, Layout& layout) const;
    bool LayOutAgain(const Edit& edit, Layout& layout) const;
    void Put(const std::vector<std::string>& lines, const Layout& layout);
    int PlaceCursor(int first, const std::vector<int>& rows, int cursor);
    int KeepBeforeReturn();

    const char* m_name;
    Frame* m_frame;
    Rect m_rect;
    Font* m_font;
    Field** m_lines = nullptr;
    uint8_t* m_continues = nullptr; // per line: it goes on from the line above, no break between
    int32_t m_count = 0;
    int32_t m_focused = -1;
    int32_t m_drawing = 0;
    int32_t m_border;
    int32_t m_lineHeight = 0;
    int32_t m_cursorWidth = 0; // the text cursor's, which a blank at a line's end leaves room for
    const char* m_error = nullptr;
    Wrap m_wrap = Wrap::Yes;
    int32_t m_limit = 0;
    // What a text set whole has past what the lines show: it goes on from the last line, or
    // starts with a break.
    std::string m_rest;
    // The text SetText was given and what its lines showed of it then.
    bool m_hasGiven = false;
    std::string m_given;
    std::string m_laid;
};
