/*
 * Maps character codes to glyph bitmaps, draws text with them and builds fonts from named images.
 * One bitmap may stand in many slots, and the destructor of Font deletes none, so a font made by
 * load_font or make_pw_font has to go through free_font. Slots without a glyph point at the shared
 * emptyBitMap, which must never be deleted.
 */
#include "ui/Font.h"

#include <cstdio>

Font::Font() {
    for (auto& g : m_glyphs) g = &emptyBitMap;
}

int Font::DefChar(int index, BitMap* glyph) {
    if (index < 0 || index >= kGlyphs) {
        m_error = "Bad character index in Font::DefChar";
        return 0;
    }
    // The bitmap replaced here is not deleted, since other slots may still use it. glyph must not
    // be null: its size is read below.
    m_glyphs[index] = glyph;
    m_error = nullptr;
    // A replaced glyph never undoes an earlier widening or lowering.
    ::Size s = glyph->Size();
    m_largest = ::Size::Max(m_largest, s);
    // Zero sizes are left out, so an empty glyph cannot bring down the minimum that Field divides
    // by.
    if (s.x > 0 && s.x < m_smallest.x) m_smallest.x = s.x;
    if (s.y > 0 && s.y < m_smallest.y) m_smallest.y = s.y;
    return 1;
}

int Font::Width(const char* text) const {
    int width = 0;
    for (const char* p = text; *p; ++p) width += CharWidth(static_cast<unsigned char>(*p));
    return width;
}

int Font::PutChar(int c, Frame& frame, Point at) {
    BitMap* glyph = Glyph(c);
    glyph->PutImage(frame, at, kRopCopy);
    m_error = glyph->ErrorText();
    return m_error ? 0 : 1;
}

int Font::PutString(const char* text, int count, Frame& frame, Point at) {
    for (int i = 0; i < count; ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (!PutChar(c, frame, at)) return 0;
        at.x = int16_t(at.x + CharWidth(c));
    }
    return 1;
}

Font* load_font(const char* stem, int32_t mask) {
    Font* font = new Font;
    if (!font) return nullptr;
    char name[48];
    bool any = false;
    std::snprintf(name, sizeof name, "%s32", stem);
    BitMap* space = new BitMap(name, kNoMask);
    if (space && !space->ErrorText()) {
        // A character without a glyph of its own shows as a space.
        for (int c = 0; c < Font::kGlyphs; ++c) (void)font->DefChar(c, space);
        any = true;
    } else {
        delete space;
    }
    // Code 32 is loaded again, this time with mask. Slot 127 is never reached and keeps the space,
    // so free_font can still find that bitmap once the others are replaced.
    for (int code = 0; code <= 126; ++code) {
        std::snprintf(name, sizeof name, "%s%d", stem, code);
        BitMap* glyph = new BitMap(name, mask);
        if (!glyph) continue;
        if (glyph->ErrorText()) {
            delete glyph;
            continue;
        }
        if (!font->DefChar(code, glyph)) {
            delete glyph;
            free_font(font);
            return nullptr;
        }
        any = true;
    }
    // Without a single glyph every width is 0: a text field would hold no characters and
    // anything that divides by a glyph size would fail later.
    if (!any) {
        delete font;
        return nullptr;
    }
    return font;
}

Font* make_pw_font(const char* stem, int n) {
    Font* font = new Font;
    if (!font) return nullptr;
    char name[48];
    std::snprintf(name, sizeof name, "%s%d", stem, n);
    BitMap* glyph = new BitMap(name, kNoMask);
    if (!glyph || glyph->ErrorText()) {
        delete glyph;
        delete font;
        return nullptr;
    }
    // Every character gets the same picture and width, so the text drawn shows only its length.
    // Slot 0 stays empty.
    for (int c = 1; c < Font::kGlyphs; ++c) (void)font->DefChar(c, glyph);
    return font;
}

void free_font(Font* font) {
    if (!font) return;
    for (int c = 0; c < Font::kGlyphs; ++c) {
        BitMap* g = font->Glyph(c);
        if (g == &emptyBitMap) continue;
        // Each glyph once: the space stands in many slots.
        for (int later = c; later < Font::kGlyphs; ++later)
            if (font->Glyph(later) == g) (void)font->DefChar(later, &emptyBitMap);
        // Comes after the slots are cleared, as the outer loop would otherwise meet the deleted
        // pointer again. For a font from make_pw_font, c = 1 clears slots 1 to 127 and deletes
        // once.
        delete g;
    }
    delete font;
}
