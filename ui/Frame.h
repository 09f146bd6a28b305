// A window onto the Display: a rectangle of the display through which a plane of frame
// coordinates is seen from a movable origin. Everything the client draws goes through a frame,
// which translates, clips to its rectangle and keeps the display's last failure.
#pragma once
#include "ui/Image.h"
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/Size.h"
#include "ui/gfx_alloc.h"

class Display;

class Frame {
  public:
    VK_GFX_ALLOCATED

    Frame(Display* display, Rect rect, Point origin = Point());
    ~Frame() {}

    int Fill(Rect where, int colour);
    int Clear(int colour);
    int PutImage(Rect where, const Image* image, int rop);
    Image* GetImage(Rect where);
    int DrawRect(Rect where, int colour);
    Point SetOrigin(Point origin);
    Rect SetRect(Rect rect);
    Point Locate(Rect widget, Point display_point) const;
    ::Size Size() const { return m_rect.Extent(); }

    const char* ErrorText() const { return m_error; }
    Display* GetDisplay() const { return m_display; }
    Rect GetRect() const { return m_rect; }
    Point Origin() const { return m_origin; }

  private:
    Rect ToDisplay(Rect r) const {
        return Rect(r.x - m_origin.x + m_rect.x, r.y - m_origin.y + m_rect.y, r.width, r.height);
    }

    Display* m_display;
    Rect m_rect;
    Point m_origin;
    const char* m_error = nullptr;
};
