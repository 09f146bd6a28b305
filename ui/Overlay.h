// Overlay: drawn over what is on the screen and taken away again, putting back what it covered.
// Ground: a screen's background picture. Slider: a track with a low and a high thumb.
#pragma once
#include "ui/Image.h"
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class BitMap;
class Frame;

class Overlay {
  public:
    VK_GFX_ALLOCATED

    Overlay(Frame* frame, BitMap* bitmap, Point at);
    Overlay(Frame* frame, Rect rect); // a black overlay
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    int Show(int on);

    const char* ErrorText() const { return m_error; }
    Rect GetRect() const { return m_rect; }
    bool Saved() const { return m_saved != nullptr; }

  private:
    Frame* m_frame;
    BitMap* m_bitmap = nullptr;
    Rect m_rect;
    Image* m_saved = nullptr;
    const char* m_error = nullptr;
};

class Ground {
  public:
    VK_GFX_ALLOCATED

    Ground(Frame* frame, BitMap* bitmap, Point at) : m_frame(frame), m_bitmap(bitmap), m_at(at) {}
    ~Ground() {}
    Ground(const Ground&) = delete;
    Ground& operator=(const Ground&) = delete;

    int Show(int on);
    const char* ErrorText() const { return m_error; }

  private:
    Frame* m_frame;
    BitMap* m_bitmap;
    Point m_at;
    const char* m_error = nullptr;
};

class Slider {
  public:
    VK_GFX_ALLOCATED

    Slider(Frame* frame, BitMap* thumb, Point origin, int width, int step);
    ~Slider();
    Slider(const Slider&) = delete;
    Slider& operator=(const Slider&) = delete;

    int SetPositions(int16_t low, int16_t high);
    void GetValues(int16_t* low, int16_t* high) const;
    int Render();
    // Keeps its positions without drawing them, until Render.
    void HaltRender() { m_drawing = 0; }
    int Update(int low, int high);
    int Mouse(int kind, Point display_point);

    int16_t Low() const { return m_low; }
    int16_t High() const { return m_high; }
    // The track with room for the thumbs at its ends.
    Rect Area() const;
    const char* ErrorText() const { return m_error; }

  private:
    int ShowThumb(Overlay*& thumb, int position);

    Frame* m_frame;
    BitMap* m_thumb;
    Point m_origin;
    int16_t m_width;
    int16_t m_step;
    Overlay* m_lowThumb = nullptr;
    Overlay* m_highThumb = nullptr;
    int16_t m_low = 0;
    int16_t m_high;
    uint8_t m_drag = 0;
    int16_t m_dragOffset = 0;
    int32_t m_drawing = 0;
    const char* m_error = nullptr;
};
