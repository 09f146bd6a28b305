/*
 * Loads a named picture and draws it, expanding it at once or only when PutImage needs the pixels.
 * Load records the mode, the mask and the size; PutImage expands the compressed block if the mode
 * calls for it, applies the mask and hands the pixels to the Frame. FreeAll releases both blocks
 * and leaves null pointers, which PutImage reports as an unloaded picture.
 */
#include "ui/BitMap.h"

#include "ui/Frame.h"
#include "ui/Rect.h"
#include "ui/imgfile.h"

#include <cstdio>

namespace {

// Width 0: drawing it changes nothing. Never freed.
Image g_emptyImage = {0, 0, 8};

// One text shared by every BitMap: a later failure rewrites what an earlier one points to.
char g_loadFailure[96];

} // namespace

BitMap emptyBitMap;

BitMap::BitMap() : m_pixels(&g_emptyImage) {}

BitMap::BitMap(const char* name) {
    Load(name, kNoMask, kLoadExpanded);
}

BitMap::BitMap(const char* name, int32_t mask) {
    Load(name, mask, kLoadExpanded);
}

BitMap::~BitMap() {
    FreeAll();
}

void BitMap::FreeAll() {
    // The shared empty image is static storage, not a block of its own, so it must not reach
    // img_free.
    if (m_pixels != &g_emptyImage) img_free(m_pixels);
    img_free(m_compressed);
    m_pixels = nullptr;
    m_compressed = nullptr;
}

void BitMap::ApplyMask(Image* image) const {
    if (m_mask == kNoMask) return;
    uint8_t* p = image->pixels();
    const int32_t n = int32_t(image->width) * image->height;
    // Setting bits moves a pixel to another palette index: with mask 0x40, index 5 becomes 0x45.
    for (int32_t i = 0; i < n; ++i) p[i] |= uint8_t(m_mask);
}

void BitMap::Load(const char* name, int32_t mask, uint8_t mode) {
    FreeAll();
    m_mode = mode;
    m_mask = mask;
    // Cleared before the attempt, so a failed load does not keep the size of the former picture.
    m_size = ::Size();
    int16_t w = 0, h = 0;
    Image* got;
    if (mode == kLoadExpanded)
        got = m_pixels = img_get(name, &m_expanded, &m_stored, &w, &h);
    else
        got = m_compressed = load_image(name, &m_expanded, &m_stored, &w, &h);
    if (!got) {
        std::snprintf(g_loadFailure, sizeof g_loadFailure, "Failed to load image %s", name);
        m_error = g_loadFailure;
        return;
    }
    // The image file has checked the header against the expanded size, so the mask stays
    // inside the block.
    if (mode == kLoadExpanded) ApplyMask(m_pixels);
    m_size = ::Size(w, h);
    m_error = nullptr;
}

void BitMap::Unload() {
    // Leaves m_size alone, so Erase still covers the picture's rectangle after the pixels are
    // gone.
    FreeAll();
}

int BitMap::PutImage(Frame& frame, Point at, int rop) {
    if (m_mode != kLoadExpanded) {
        if (!m_compressed) {
            m_error = "Bitmap image unloaded in BitMap::PutImage";
            return 0;
        }
        if (!m_pixels) {
            m_pixels = decomp_image("<bitmap>", m_compressed, m_expanded, m_stored);
            if (!m_pixels) {
                m_error = "BitMap expand failed in BitMap::PutImage";
                return 0;
            }
            ApplyMask(m_pixels);
        }
    } else if (!m_pixels) {
        m_error = "Bitmap image unloaded in BitMap::PutImage";
        return 0;
    }
    int result = frame.PutImage(Rect(at, m_size), m_pixels, rop);
    m_error = frame.ErrorText();
    if (m_mode == kLoadFirstDraw) {
        img_free(m_compressed);
        m_compressed = nullptr;
        // The pixels stay from here on, so the mode must change too: under the old one the next
        // call would find m_compressed null and report the picture as unloaded.
        m_mode = kLoadExpanded;
    } else if (m_mode == kLoadEachDraw) {
        img_free(m_pixels);
        m_pixels = nullptr;
    }
    return result;
}

int BitMap::Erase(Frame& frame, Point at, int colour) {
    int result = frame.Fill(Rect(at, m_size), colour);
    m_error = frame.ErrorText();
    return result;
}

Image* BitMap::GetImage(Frame& frame, Point at) {
    Image* image = frame.GetImage(Rect(at, m_size));
    m_error = frame.ErrorText();
    return image;
}
