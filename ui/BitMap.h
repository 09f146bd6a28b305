// A named picture of the image resource file, expanded into memory when built and drawn into
// a Frame at a point under a raster operation.
#pragma once
#include "ui/Image.h"
#include "ui/Point.h"
#include "ui/Size.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class Frame;

// Load modes: when the picture is expanded.
constexpr uint8_t kLoadExpanded = 0;  // when built (what every constructor uses)
constexpr uint8_t kLoadFirstDraw = 1; // kept compressed until first drawn
constexpr uint8_t kLoadEachDraw = 2;  // kept compressed, expanded for each drawing
constexpr int32_t kNoMask = 255;

class BitMap {
  public:
    VK_GFX_ALLOCATED

    BitMap(); // the empty picture
    explicit BitMap(const char* name);
    BitMap(const char* name, int32_t mask);
    ~BitMap();
    BitMap(const BitMap&) = delete;
    BitMap& operator=(const BitMap&) = delete;

    void Load(const char* name, int32_t mask, uint8_t mode);
    void Unload();
    ::Size Size() const { return m_size; }

    int PutImage(Frame& frame, Point at, int rop = kRopCopy);
    int Erase(Frame& frame, Point at, int colour);
    Image* GetImage(Frame& frame, Point at);

    const char* ErrorText() const { return m_error; }
    // The expanded picture, or null when it is not in memory (unloaded, or kept compressed).
    const Image* Pixels() const { return m_pixels; }

  private:
    void ApplyMask(Image* image) const;
    void FreeAll();

    Image* m_pixels = nullptr;
    Image* m_compressed = nullptr;
    int32_t m_expanded = 0;
    int32_t m_stored = 0;
    ::Size m_size;
    uint8_t m_mode = kLoadExpanded;
    int32_t m_mask = kNoMask;
    const char* m_error = nullptr;
};

// Stands for a missing glyph in every Font.
extern BitMap emptyBitMap;
