/*
 * Moves drawing from frame coordinates to the display's and clips it to m_rect. Each drawing call
 * sets the clip, passes the translated rectangle on and copies the display's error text into
 * m_error, from which all but Fill and GetImage derive their result. The display is not owned, and
 * the destructor leaves it alone.
 */
#include "ui/Frame.h"

#include "ui/Display.h"

Frame::Frame(Display* display, Rect rect, Point origin)
    : m_display(display), m_rect(rect), m_origin(origin) {}

int Frame::Fill(Rect where, int colour) {
    Rect previous = m_display->SetClip(m_rect);
    int result = m_display->Fill(ToDisplay(where), colour);
    m_error = m_display->ErrorText();
    // Only a fill puts the clip back; the other operations leave it on the frame.
    m_display->SetClip(previous);
    return result;
}

int Frame::Clear(int colour) {
    m_display->SetClip(m_rect);
    // m_rect is already in display coordinates, so it skips ToDisplay and the origin has no
    // effect.
    m_display->Fill(m_rect, colour);
    m_error = m_display->ErrorText();
    return m_error ? 0 : 1;
}

int Frame::PutImage(Rect where, const Image* image, int rop) {
    m_display->SetClip(m_rect);
    m_display->PutImage(ToDisplay(where), image, rop);
    m_error = m_display->ErrorText();
    return m_error ? 0 : 1;
}

Image* Frame::GetImage(Rect where) {
    m_display->SetClip(m_rect);
    Image* image = m_display->GetImage(ToDisplay(where));
    m_error = m_display->ErrorText();
    return image;
}

int Frame::DrawRect(Rect where, int colour) {
    m_display->SetClip(m_rect);
    m_display->DrawRect(ToDisplay(where), colour);
    m_error = m_display->ErrorText();
    return m_error ? 0 : 1;
}

Point Frame::SetOrigin(Point origin) {
    Point previous = m_origin;
    m_origin = origin;
    return previous;
}

Rect Frame::SetRect(Rect rect) {
    Rect previous = m_rect;
    m_rect = rect;
    return previous;
}

// Undoes ToDisplay: in a frame at (102, 120) with origin (0, 0), display point (115, 145) is (13,
// 25), or (3, 5) within a widget at (10, 20).
Point Frame::Locate(Rect widget, Point display_point) const {
    Point p(display_point.x - m_rect.x + m_origin.x, display_point.y - m_rect.y + m_origin.y);
    if (!widget.Contains(p)) return Point(-1, -1);
    return Point(p.x - widget.x, p.y - widget.y);
}
