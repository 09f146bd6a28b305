// Button: an image button with three looks, up (0), down (1) and grey (2).
#pragma once
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class BitMap;
class Frame;

class Button {
  public:
    VK_GFX_ALLOCATED

    Button(const char* name, Frame* frame, Rect rect, BitMap* down, BitMap* grey, BitMap* up);
    ~Button() {}
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;

    int SetState(int state);
    int GetState() const { return m_state; }
    int HitTest(Point display_point);
    int Render();
    // Keeps the state it is set to without drawing it, until Render.
    void HaltRender() { m_drawing = 0; }

    const char* name() const { return m_name; }
    const char* ErrorText() const { return m_error; }
    Rect GetRect() const { return m_rect; }
    int32_t Drawing() const { return m_drawing; }

  private:
    const char* m_name;
    BitMap* m_images[3]; // up, down, grey: not owned
    Frame* m_frame;
    Rect m_rect;
    uint8_t m_state = 0;
    int32_t m_drawing = 0;
    const char* m_error = nullptr;
};
