// artgen FONT_DIR OUT_DIR: paints every picture the client loads by name (cursors, the text
// cursor, the five fonts' glyphs, the button looks and the screen backgrounds) into OUT_DIR/art,
// and writes OUT_DIR/art.manifest and the palette for the resource builder. Glyphs come from
// the DejaVu faces of the system's font packages; nothing here carries font data.
#include "tools/art_palette.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace art;

namespace {

struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int width, int height, uint8_t c) : w(width), h(height), px(size_t(width * height), c) {}
    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = c;
    }
    void fill(int x, int y, int fw, int fh, uint8_t c) {
        for (int j = y; j < y + fh; ++j)
            for (int i = x; i < x + fw; ++i) set(i, j, c);
    }
    void frame(int x, int y, int fw, int fh, uint8_t c) {
        fill(x, y, fw, 1, c);
        fill(x, y + fh - 1, fw, 1, c);
        fill(x, y, 1, fh, c);
        fill(x + fw - 1, y, 1, fh, c);
    }
    // The picture as the client holds it: int16 width, height, bits per pixel, then pixels.
    std::vector<uint8_t> picture() const {
        std::vector<uint8_t> out = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 8, 0};
        out.insert(out.end(), px.begin(), px.end());
        return out;
    }
};

class Face {
  public:
    bool open(FT_Library lib, const std::string& path, int pixels) {
        if (FT_New_Face(lib, path.c_str(), 0, &m_face) != 0) return false;
        if (FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixels)) != 0) return false;
        m_ascent = int(m_face->size->metrics.ascender >> 6);
        m_descent = int(-m_face->size->metrics.descender >> 6);
        return true;
    }
    int ascent() const { return m_ascent; }
    int height() const { return m_ascent + m_descent; }
    int advance(unsigned char c) {
        if (FT_Load_Char(m_face, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return 0;
        return int(m_face->glyph->advance.x >> 6);
    }
    int width(const std::string& text) {
        int n = 0;
        for (unsigned char c : text) n += advance(c);
        return n;
    }
    // Draws one character with its cell's top at top; pixels outside [clip_x0, clip_x1) are
    // dropped so a glyph never spills into its neighbour's cell. Returns the advance.
    int draw(Canvas& cv, int x, int top, unsigned char c, uint8_t ink, int clip_x0 = -100000,
             int clip_x1 = 100000) {
        if (FT_Load_Char(m_face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return 0;
        const FT_GlyphSlot g = m_face->glyph;
        const FT_Bitmap& b = g->bitmap;
        for (unsigned row = 0; row < b.rows; ++row) {
            for (unsigned col = 0; col < b.width; ++col) {
                const unsigned char* line = b.buffer + int(row) * b.pitch;
                bool on = b.pixel_mode == FT_PIXEL_MODE_MONO
                              ? (line[col >> 3] >> (7 - (col & 7))) & 1
                              : line[col] > 127;
                int px = x + g->bitmap_left + int(col),
                    py = top + m_ascent - g->bitmap_top + int(row);
                if (on && px >= clip_x0 && px < clip_x1) cv.set(px, py, ink);
            }
        }
        return int(g->advance.x >> 6);
    }
    // How far a character's picture reaches above the baseline, and its height; false when
    // the face has no picture for it.
    bool extent(unsigned char c, int& above, int& rows) {
        if (FT_Load_Char(m_face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
        above = m_face->glyph->bitmap_top;
        rows = int(m_face->glyph->bitmap.rows);
        return true;
    }
    int text(Canvas& cv, int x, int top, const std::string& s, uint8_t ink) {
        for (unsigned char c : s) x += draw(cv, x, top, c, ink);
        return x;
    }

  private:
    FT_Face m_face = nullptr;
    int m_ascent = 0, m_descent = 0;
};

struct Out {
    std::string dir;
    FILE* manifest;
    FILE* labels; // each label's widget and box on the screen, for the tests
    std::set<std::string> done;
    int failures = 0;
    // One picture: written once however many looks name it.
    void put(const std::string& name, const char* flag, const Canvas& cv) {
        if (!done.insert(name).second) return;
        std::string file = "art/" + name + ".pic";
        FILE* f = std::fopen((dir + "/" + file).c_str(), "wb");
        auto bytes = cv.picture();
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ++failures;
        if (f && std::fclose(f) != 0) ++failures;
        std::fprintf(manifest, "res %s %s %s\n", name.c_str(), flag, file.c_str());
    }
};

// ---- cursors: 'X' black, 'o' white, '.' see-through ----

const char* const kPointer[] = {
    "X..........", "XX.........", "XoX........", "XooX.......", "XoooX......", "XooooX.....",
    "XoooooX....", "XooooooX...", "XoooooooX..", "XooooooooX.", "XoooooXXXXX", "XooXooX....",
    "XoX.XooX...", "XX..XooX...", "X....XooX..", ".....XooX..", "......XX...",
};
const char* const kHand[] = {
    "....XX..........", "...XooX.........", "...XooX.........", "...XooX.........",
    "...XooXXX.......", "...XooXooXXX....", "...XooXooXooXX..", "XX.XooXooXooXoX.",
    "XoXXooooooooXoX.", "XooXoooooooooooX", ".XoXoooooooooooX", "..XXoooooooooooX",
    "...XooooooooooX.", "...XoooooooooX..", "....XooooooooX..", "....XooooooooX..",
    "....XXXXXXXXXX..",
};
const char* const kWait[] = {
    "XXXXXXXXXXXXX", "X...........X", ".X.........X.", ".X.XXXXXXX.X.", "..X.XXXXX.X..",
    "...X.XXX.X...", "....X.X.X....", ".....X.X.....", "......X......", "......X......",
    ".....X.X.....", "....X...X....", "...X..X..X...", "..X...X...X..", ".X...XXX...X.",
    ".X..XXXXX..X.", "X..XXXXXXX..X", "XXXXXXXXXXXXX",
};

template <size_t N> Canvas cursor_mask(const char* const (&rows)[N]) {
    int w = int(std::string(rows[0]).size());
    Canvas cv(w, int(N), kWhite); // AND with 255 keeps the screen
    for (int y = 0; y < int(N); ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] != '.') cv.set(x, y, kBlack);
    return cv;
}
template <size_t N> Canvas cursor_picture(const char* const (&rows)[N]) {
    int w = int(std::string(rows[0]).size());
    Canvas cv(w, int(N), kBlack); // OR with 0 keeps what the mask left
    for (int y = 0; y < int(N); ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == 'o') cv.set(x, y, kWhite);
    return cv;
}

// ---- fonts ----

// The text fonts' glyphs are this many rows: the shortest fields (the error line, the
// call-back spins) are 11 pixels tall, and a field paints every glyph's whole cell.
constexpr int kTextLine = 11;

struct FontStyle {
    const char* stem;
    Face* face;
    int cell;     // glyph height: a text line
    int baseline; // rows of the cell above the baseline
    bool boxed;   // letters and digits white on a box (the icon font)
};

// The rows below the baseline that letters and digits need (g, j, p, q, y).
int letter_descent(Face& face) {
    int most = 0;
    for (int c = 0; c < 128; ++c) {
        int above = 0, rows = 0;
        if (std::isalnum(c) && face.extent(static_cast<unsigned char>(c), above, rows) &&
            rows - above > most)
            most = rows - above;
    }
    return most;
}

// A text font's cell: kTextLine rows with the letters' descent at the bottom.
FontStyle text_font(const char* stem, Face& face, bool boxed = false) {
    return {stem, &face, kTextLine, kTextLine - letter_descent(face), boxed};
}

void glyphs(Out& out, const FontStyle& f) {
    for (int code = 0; code <= 126; ++code) {
        std::string name = std::string(f.stem) + std::to_string(code);
        if (code < 32) {
            // Control codes take no room.
            out.put(name, "once", Canvas(0, f.cell, kWhite));
            continue;
        }
        unsigned char c = static_cast<unsigned char>(code);
        int w = f.face->advance(c);
        bool boxed =
            f.boxed && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        if (boxed) w += 2;
        if (w < 1) w = 1;
        Canvas cv(w, f.cell, kWhite);
        // A character that pokes out of the cell (` _ |) moves in when it is short enough;
        // what is still outside is cut.
        int above = 0, rows = 0;
        (void)f.face->extent(c, above, rows);
        int first = f.baseline - above;
        if (first + rows > f.cell) first = f.cell - rows;
        if (first < 0) first = 0;
        const int top = first + above - f.face->ascent();
        if (boxed) {
            cv.fill(0, 0, w, f.cell, kIconBox);
            f.face->draw(cv, 1, top, c, kWhite, 0, w);
        } else {
            f.face->draw(cv, 0, top, c, kBlack, 0, w);
        }
        out.put(name, "once", cv);
    }
}

// ---- button looks ----

enum Style {
    Icon,
    Text,
    Thumb,
    PageUp,
    PageDown,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Toggle,
    Lamp
};
enum State { Up, Down, Grey };

struct Look {
    const char* names[3];
    int w, h;
    Style style;
    const char* label;
};

const Look kLooks[] = {
#define LOOK(slot, up, down, grey, w, h, style, label) {{#up, #down, #grey}, w, h, style, label},
#include "tools/art_looks.def"
#undef LOOK
};

void bevel(Canvas& cv, State s) {
    uint8_t face = s == Up ? kFace : s == Down ? kFaceDown : kFaceGrey;
    cv.fill(0, 0, cv.w, cv.h, face);
    uint8_t light = s == Down ? kBevelDark : s == Grey ? kGreyBevel : kWhite;
    uint8_t dark = s == Down ? kWhite : s == Grey ? kTextGrey : kBevelDark;
    if (cv.w > 4 && cv.h > 4) {
        cv.fill(1, 1, cv.w - 2, 1, light);
        cv.fill(1, 1, 1, cv.h - 2, light);
        cv.fill(1, cv.h - 2, cv.w - 2, 1, dark);
        cv.fill(cv.w - 2, 1, 1, cv.h - 2, dark);
    }
    cv.frame(0, 0, cv.w, cv.h, kBlack);
}

// A filled triangle with its tip at (tx, ty), pointing in direction (dx, dy) (one of them 0):
// row i behind the tip spans i pixels to either side.
void triangle(Canvas& cv, int tx, int ty, int size, int dx, int dy, uint8_t c) {
    for (int i = 0; i < size; ++i)
        for (int j = -i; j <= i; ++j)
            cv.set(tx - dx * i + (dx ? 0 : j), ty - dy * i + (dy ? 0 : j), c);
}

void arrow(Canvas& cv, int dx, int dy, int count, uint8_t c) {
    int size = (cv.w < cv.h ? cv.w : cv.h) / 3;
    if (size < 2) size = 2;
    for (int k = 0; k < count; ++k) {
        int shift = count == 1 ? 0 : (k == 0 ? size / 2 + 1 : -(size / 2 + 1));
        int tip = size / 2 + shift;
        triangle(cv, cv.w / 2 + dx * tip, cv.h / 2 + dy * tip, size, dx, dy, c);
    }
}

void look(Out& out, const Look& l, Face& label_face, Face& icon_face) {
    for (int s = Up; s <= Grey; ++s) {
        State st = State(s);
        Canvas cv(l.w, l.h, kPanel);
        uint8_t ink = st == Grey ? kTextGrey : kBlack;
        int nudge = st == Down ? 1 : 0;
        switch (l.style) {
        case Text: {
            bevel(cv, st);
            int tw = label_face.width(l.label);
            label_face.text(cv, (l.w - tw) / 2 + nudge, (l.h - label_face.height()) / 2 + nudge,
                            l.label, ink);
            break;
        }
        case Icon: {
            bevel(cv, st);
            std::string mark = l.label[0] == 'H'   ? "?"
                               : l.label[0] == 'Q' ? "X"
                                                   : std::string(1, l.label[0]);
            int mw = icon_face.width(mark);
            icon_face.text(cv, (l.w - mw) / 2 + nudge, 6 + nudge, mark,
                           st == Grey ? kTextGrey : kTitle);
            int tw = label_face.width(l.label);
            label_face.text(cv, (l.w - tw) / 2 + nudge, l.h - label_face.height() - 6 + nudge,
                            l.label, ink);
            break;
        }
        case Thumb:
            bevel(cv, st);
            cv.fill(l.w / 2, 3, 1, l.h - 6, ink);
            break;
        case PageUp:
            bevel(cv, st);
            arrow(cv, 0, -1, 2, ink);
            break;
        case PageDown:
            bevel(cv, st);
            arrow(cv, 0, 1, 2, ink);
            break;
        case ArrowUp:
            bevel(cv, st);
            arrow(cv, 0, -1, 1, ink);
            break;
        case ArrowDown:
            bevel(cv, st);
            arrow(cv, 0, 1, 1, ink);
            break;
        case ArrowLeft:
            bevel(cv, st);
            arrow(cv, -1, 0, 1, ink);
            break;
        case ArrowRight:
            bevel(cv, st);
            arrow(cv, 1, 0, 1, ink);
            break;
        case Toggle:
            // Up is off (an empty box), down is on (a filled centre).
            cv.fill(0, 0, l.w, l.h, st == Grey ? kFaceGrey : kWhite);
            cv.frame(0, 0, l.w, l.h, st == Grey ? kTextGrey : kBlack);
            if (st == Down) cv.fill(3, 3, l.w - 6, l.h - 6, kBlack);
            break;
        case Lamp:
            // State 0 is lit, state 1 dark.
            cv.fill(0, 0, l.w, l.h, st == Up ? kLampOn : kLampOff);
            cv.frame(0, 0, l.w, l.h, kBlack);
            break;
        }
        out.put(l.names[s], "once", cv);
    }
}

// ---- backgrounds ----

struct Background {
    const char* name;
    int x, y, w, h;
    const char* title;
};
struct Outline {
    const char* name;
    int x, y, w, h;
};
// Where a label stands beside its widget. The spin sides leave room for the arrows a spin
// field has either side of its box; the centred sides stand over or under its middle.
enum Side {
    Left,
    Right,
    Above,
    AboveEnd,
    AboveCentre,
    Below,
    BelowCentre,
    SpinLeft,
    SpinRight,
    SpinAbove,
    SpinAboveEnd,
    KeyAt
};
// A label for the widget at (x, y, w, h) on the screen, or a heading at (x, y) when w is 0; a
// key names its column but stands at (key_x, key_y).
struct Label {
    const char* name;
    int x, y, w, h;
    Side side;
    const char* text;
    bool heading;
    int key_x = 0, key_y = 0;
};
// The strip of a picture's title bar, in screen x, where its title stands.
struct TitleStrip {
    const char* name;
    int x, w;
};

const Background kBackgrounds[] = {
#define BACKGROUND(name, x, y, w, h, title) {#name, x, y, w, h, title},
#include "tools/art_backgrounds.def"
};
const Outline kOutlines[] = {
#define OUTLINE(name, x, y, w, h) {#name, x, y, w, h},
#include "tools/art_backgrounds.def"
};
// A box is drawn as an outline is, in the toolkit's black.
const Outline kBoxes[] = {
#define BOX(name, x, y, w, h) {#name, x, y, w, h},
#include "tools/art_backgrounds.def"
};
const Label kLabels[] = {
#define LABEL(name, x, y, w, h, side, text) {#name, x, y, w, h, side, text, false},
#define HEADING(name, x, y, text) {#name, x, y, 0, 0, Left, text, true},
#define KEY(name, x, y, w, h, key_x, key_y, text)                                                  \
    {#name, x, y, w, h, KeyAt, text, false, key_x, key_y},
#include "tools/art_backgrounds.def"
};
const TitleStrip kTitleStrips[] = {
#define TITLE(name, x, w) {#name, x, w},
#include "tools/art_backgrounds.def"
    {"", 0, 0} // a picture without a strip has its title across the whole bar
};

constexpr int kLine = 13;    // a text line of the 11-pixel faces
constexpr int kLetters = 10; // the letters of a line: its ascent; the descent may cross a frame
constexpr int kGap = 5;      // between a label and its widget's outline
constexpr int kFrame = 3;    // the picture's frame lines

// The label's box on the screen: beside its widget, one line tall, width tw.
void labelBox(const Label& l, int tw, int& x, int& y) {
    if (l.heading) {
        x = l.x;
        y = l.y;
        return;
    }
    // Beside a one-line widget the label sits on its line; beside a taller one, at its top.
    const int middle = l.h <= 20 ? l.y + (l.h - kLine + 1) / 2 : l.y;
    switch (l.side) {
    case Left:
        x = l.x - 1 - kGap - tw, y = middle;
        break;
    case SpinLeft:
        x = l.x - 16 - kGap - tw, y = middle;
        break;
    case Right:
        x = l.x + l.w + 1 + kGap, y = middle;
        break;
    case SpinRight:
        x = l.x + l.w + 17 + kGap, y = middle;
        break;
    case Above:
        x = l.x, y = l.y - 1 - kLine - 2;
        break;
    case AboveEnd:
        x = l.x + l.w - tw, y = l.y - 1 - kLine - 2;
        break;
    case SpinAbove:
        x = l.x - 16, y = l.y - 2 - kLine - 2;
        break;
    case SpinAboveEnd:
        x = l.x + l.w + 17 - tw, y = l.y - 2 - kLine - 2;
        break;
    case AboveCentre:
        x = l.x + (l.w - tw) / 2, y = l.y - 1 - kLine - 2;
        break;
    case Below:
        x = l.x, y = l.y + l.h + 3;
        break;
    case BelowCentre:
        x = l.x + (l.w - tw) / 2, y = l.y + l.h + 3;
        break;
    case KeyAt:
        x = l.key_x, y = l.key_y;
        break;
    }
}

// The title's lines: as many words on each as fit the width.
std::vector<std::string> titleLines(Face& face, const std::string& title, int width) {
    std::vector<std::string> lines;
    std::istringstream words(title);
    std::string word, line;
    while (words >> word) {
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && face.width(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void background(Out& out, const Background& b, Face& title_face, Face& label_face,
                Face& heading_face) {
    Canvas cv(b.w, b.h, kPanel);
    cv.frame(0, 0, b.w, b.h, kBlack);
    cv.frame(1, 1, b.w - 2, b.h - 2, kPanelDark);
    cv.frame(2, 2, b.w - 4, b.h - 4, kPanelDark);
    // A picture shown under another one's title carries none of its own.
    if (b.title[0] != 0) {
        // The title stands where no dialog over the picture covers it, wrapped to fit there.
        int strip_x = b.x + kFrame, strip_w = b.w - 2 * kFrame;
        for (const auto& t : kTitleStrips)
            if (std::string(t.name) == b.name) strip_x = t.x, strip_w = t.w;
        const std::vector<std::string> lines = titleLines(title_face, b.title, strip_w - 4);
        const int bar = int(lines.size()) * title_face.height() + 4;
        cv.fill(kFrame, kFrame, b.w - 2 * kFrame, bar, kTitle);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int tw = title_face.width(lines[i]);
            if (tw > strip_w) {
                std::fprintf(stderr, "artgen: the title \"%s\" is wider than its strip in %s\n",
                             b.title, b.name);
                ++out.failures;
            }
            title_face.text(cv, strip_x - b.x + (strip_w - tw) / 2,
                            5 + int(i) * title_face.height(), lines[i], kWhite);
        }
        std::fprintf(out.labels, "%s T 0 0 0 0 %d %d %d %d %s\n", b.name, strip_x, b.y + kFrame,
                     strip_w, bar, b.title);
    }
    for (const auto& o : kOutlines) {
        if (std::string(o.name) != b.name) continue;
        // Fields draw their own white box; the outline shows where each widget will be.
        cv.fill(o.x, o.y, o.w, o.h, kWhite);
        cv.frame(o.x - 1, o.y - 1, o.w + 2, o.h + 2, kOutline);
    }
    for (const auto& o : kBoxes) {
        if (std::string(o.name) != b.name) continue;
        cv.fill(o.x, o.y, o.w, o.h, kWhite);
        cv.frame(o.x - 1, o.y - 1, o.w + 2, o.h + 2, kBlack);
    }
    for (const auto& l : kLabels) {
        if (std::string(l.name) != b.name) continue;
        Face& face = l.heading ? heading_face : label_face;
        const int tw = face.width(l.text);
        int x = 0, y = 0;
        labelBox(l, tw, x, y);
        // Beside a widget that runs across the picture's frame, as a field does over the seam
        // of two pictures, the label keeps its letters inside the frame.
        const int top = b.y + kFrame, bottom = b.y + b.h - kFrame;
        if (y < top && y + kLine / 2 >= top) y = top;
        if (y + kLetters > bottom && y + kLetters - kLine / 2 <= bottom) y = bottom - kLetters;
        face.text(cv, x - b.x, y - b.y + (kLine - face.height()) / 2, l.text, kBlack);
        std::fprintf(out.labels, "%s %c %d %d %d %d %d %d %d %d %s\n", b.name,
                     l.heading ? 'H' : 'L', l.x, l.y, l.w, l.h, x, y, tw, kLine, l.text);
        // A label may run into the picture below by its descent, never by its letters.
        if (x < b.x + kFrame || y < top || x + tw > b.x + b.w - kFrame || y + kLetters > bottom) {
            std::fprintf(stderr, "artgen: the label \"%s\" leaves the picture %s\n", l.text,
                         b.name);
            ++out.failures;
        }
    }
    out.put(b.name, "disk", cv);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: artgen FONT_DIR OUT_DIR\n");
        return 2;
    }
    const std::string fonts = argv[1], dir = argv[2];
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/art").c_str(), 0755);

    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        std::fprintf(stderr, "artgen: freetype did not start\n");
        return 1;
    }
    Face sans, bold, mono, big, label, icon_mark, title, narrow, narrow_bold;
    const std::string regular = fonts + "/DejaVuSans.ttf", heavy = fonts + "/DejaVuSans-Bold.ttf",
                      fixed = fonts + "/DejaVuSansMono.ttf",
                      condensed = fonts + "/DejaVuSansCondensed.ttf",
                      condensed_bold = fonts + "/DejaVuSansCondensed-Bold.ttf";
    // 11-pixel faces: their letters take 10 rows, a text line of kTextLine. The lists' and
    // fields' text is condensed so that a date fits the board's 49-pixel time column.
    if (!sans.open(lib, regular, 11) || !bold.open(lib, heavy, 11) || !mono.open(lib, fixed, 11) ||
        !big.open(lib, heavy, 18) || !label.open(lib, heavy, 11) ||
        !icon_mark.open(lib, heavy, 28) || !title.open(lib, heavy, 12) ||
        !narrow.open(lib, condensed, 11) || !narrow_bold.open(lib, condensed_bold, 11)) {
        std::fprintf(stderr, "artgen: cannot open the DejaVu faces in %s\n", fonts.c_str());
        return 1;
    }

    Out out{dir,
            std::fopen((dir + "/art.manifest.tmp").c_str(), "w"),
            std::fopen((dir + "/labels.txt").c_str(), "w"),
            {},
            0};
    if (!out.manifest || !out.labels) {
        std::fprintf(stderr, "artgen: cannot write %s/art.manifest\n", dir.c_str());
        return 1;
    }
    std::fprintf(out.manifest, "# Made by artgen; edit the generator, not this file.\n");

    // The palette first; the builder checks it.
    Rgb pal[256];
    palette(pal);
    {
        std::vector<uint8_t> bytes;
        for (const auto& c : pal) bytes.insert(bytes.end(), {c.r, c.g, c.b, 0});
        FILE* f = std::fopen((dir + "/art/vornakel.palette").c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ++out.failures;
        if (f) std::fclose(f);
        std::fprintf(out.manifest, "pal vornakel art/vornakel.palette\n");
    }

    // Cursors stay in memory: they are drawn all the time.
    out.put("pointer1", "keep", cursor_mask(kPointer));
    out.put("pointer2", "keep", cursor_picture(kPointer));
    out.put("hand1", "keep", cursor_mask(kHand));
    out.put("hand2", "keep", cursor_picture(kHand));
    out.put("waitcurs", "keep", cursor_mask(kWait));
    // The text cursor is XORed over a line: 255 turns white to black and black to white.
    // It stands on a line of text, so it is as tall as the text fonts' glyphs.
    out.put("textcurs", "keep", Canvas(2, kTextLine, kWhite));

    const FontStyle fonts_made[] = {text_font("norm", narrow),
                                    text_font("high", narrow_bold),
                                    text_font("stat", mono),
                                    text_font("icon", bold, true),
                                    {"big", &big, big.height(), big.ascent(), false}};
    for (const auto& f : fonts_made) glyphs(out, f);
    for (const auto& l : kLooks) look(out, l, label, icon_mark);
    for (const auto& b : kBackgrounds) background(out, b, title, sans, label);

    bool ok = std::fclose(out.labels) == 0;
    ok = std::fclose(out.manifest) == 0 && ok && out.failures == 0;
    if (!ok ||
        std::rename((dir + "/art.manifest.tmp").c_str(), (dir + "/art.manifest").c_str()) != 0) {
        std::fprintf(stderr, "artgen: writing %s failed\n", dir.c_str());
        return 1;
    }
    FT_Done_FreeType(lib);
    return 0;
}
