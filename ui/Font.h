// A table of 128 glyph BitMaps indexed by character code (masked to 7 bits), with the largest
// and smallest glyph sizes. The glyphs belong to the font's builder; fonts live to the end of
// the run.
#pragma once
#include "ui/BitMap.h"
#include "ui/Point.h"
#include "ui/Size.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class Frame;

class Font {
  public:
    VK_GFX_ALLOCATED

    static constexpr int kGlyphs = 128;

    Font();
    ~Font() {}
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int DefChar(int index, BitMap* glyph);
    ::Size CharSize(int c) const { return Glyph(c)->Size(); }
    int CharWidth(int c) const { return Glyph(c)->Size().x; }
    int Width(const char* text) const;
    ::Size MaxSize() const { return m_largest; }
    ::Size MinSize() const { return m_smallest; }

    int PutChar(int c, Frame& frame, Point at);
    int PutString(const char* text, int count, Frame& frame, Point at);

    const char* ErrorText() const { return m_error; }
    BitMap* Glyph(int c) const { return m_glyphs[c & 0x7F]; }

  private:
    BitMap* m_glyphs[kGlyphs];
    ::Size m_largest;
    ::Size m_smallest{32767, 32767};
    const char* m_error = nullptr;
};

// A font from the images "<stem>32" (the default glyph) and "<stem>0" to "<stem>126"; null
// when no glyph loads at all or a glyph cannot be set.
Font* load_font(const char* stem, int32_t mask);
// A font that shows "<stem><n>" for every character 1 to 127; null when that image is missing.
Font* make_pw_font(const char* stem, int n);
// Deletes a font's glyphs (each once) and the font. The program never does; tests do.
void free_font(Font* font);
