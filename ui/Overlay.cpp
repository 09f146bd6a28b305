/*
 * Draws pictures over a frame and takes them away again. An Overlay holds a saved image while it
 * is shown, so calls to Show(1) and Show(0) must alternate. Slider builds on this: a thumb is an
 * Overlay, and Update moves it by deleting the old one, which puts the track back, and making
 * another at the new position. Ground saves nothing and just draws or erases its bitmap.
 */
#include "ui/Overlay.h"

#include "ui/BitMap.h"
#include "ui/Frame.h"

Overlay::Overlay(Frame* frame, BitMap* bitmap, Point at)
    : m_frame(frame), m_bitmap(bitmap), m_rect(at, bitmap ? bitmap->Size() : Size()) {}

Overlay::Overlay(Frame* frame, Rect rect) : m_frame(frame), m_rect(rect) {}

Overlay::~Overlay() {
    // An overlay still on the screen takes itself off. If that fails, the saved image is still set
    // and the next line frees it.
    if (m_saved) (void)Show(0);
    if (m_saved) gfx_free(m_saved);
}

int Overlay::Show(int on) {
    if (on) {
        if (m_saved) {
            m_error = "Saved area present in Overlay::Show";
            return 0;
        }
        m_saved = m_frame->GetImage(m_rect);
        if (!m_saved) {
            m_error = m_frame->ErrorText();
            return 0;
        }
        const char* failure = nullptr;
        if (m_bitmap) {
            if (!m_bitmap->PutImage(*m_frame, m_rect.Origin(), kRopCopy) || m_bitmap->ErrorText())
                failure = m_bitmap->ErrorText() ? m_bitmap->ErrorText() : "Overlay::Show failed";
        } else if (!m_frame->Fill(m_rect, 0)) {
            failure = m_frame->ErrorText() ? m_frame->ErrorText() : "Overlay::Show failed";
        }
        if (failure) {
            // Dropping the saved image marks the overlay as not shown, so a later Show(1) can try
            // again.
            gfx_free(m_saved);
            m_saved = nullptr;
            m_error = failure;
            return 0;
        }
        m_error = nullptr;
        return 1;
    }
    if (!m_saved) {
        m_error = "No saved image in Overlay::Show";
        return 0;
    }
    // On failure the saved image is kept, so Show(0) can be repeated.
    if (!m_frame->PutImage(m_rect, m_saved, kRopCopy)) {
        m_error = m_frame->ErrorText();
        return 0;
    }
    gfx_free(m_saved);
    m_saved = nullptr;
    m_error = nullptr;
    return 1;
}

int Ground::Show(int on) {
    int result =
        on ? m_bitmap->PutImage(*m_frame, m_at, kRopCopy) : m_bitmap->Erase(*m_frame, m_at, 0);
    m_error = m_bitmap->ErrorText();
    return result;
}

// The step is at least 1 because positions are divided by it. The high thumb starts at the far end
// of the track.
Slider::Slider(Frame* frame, BitMap* thumb, Point origin, int width, int step)
    : m_frame(frame), m_thumb(thumb), m_origin(origin), m_width(int16_t(width)),
      m_step(int16_t(step > 0 ? step : 1)), m_high(int16_t(width)) {}

Slider::~Slider() {
    delete m_highThumb;
    delete m_lowThumb;
}

int Slider::SetPositions(int16_t low, int16_t high) {
    // The arguments count steps, while the members hold pixels. With width 100 and step 10, high
    // may be at most 10, and the pair 2 and 7 is stored as 20 and 70.
    if (!(0 <= low && low < high && high <= m_width / m_step)) {
        m_error = "Invalid slider positions";
        return 0;
    }
    m_low = int16_t(low * m_step);
    m_high = int16_t(high * m_step);
    if (!m_drawing) return 1;
    return Update(1, 1);
}

Rect Slider::Area() const {
    const Point t = m_thumb->Size();
    // Thumbs are centred on their positions: a thumb 8 wide on a track of 100 needs 108, starting
    // 4 to the left.
    return Rect(int16_t(m_origin.x - t.x / 2), m_origin.y, int16_t(m_width + t.x), t.y);
}

void Slider::GetValues(int16_t* low, int16_t* high) const {
    if (low) *low = int16_t(m_low / m_step);
    if (high) *high = int16_t(m_high / m_step);
}

int Slider::Render() {
    m_error = nullptr;
    m_drawing = 1;
    return Update(1, 1);
}

int Slider::ShowThumb(Overlay*& thumb, int position) {
    int t = m_thumb->Size().x;
    thumb = new Overlay(m_frame, m_thumb, m_origin + Point(position - t / 2, 0));
    if (!thumb) {
        m_error = "Out of memory in Slider::Update";
        return 0;
    }
    if (!thumb->Show(1)) {
        m_error = thumb->ErrorText();
        return 0;
    }
    return 1;
}

int Slider::Update(int low, int high) {
    m_error = nullptr;
    int t = m_thumb->Size().x;
    if (low) {
        // The old thumb goes first, so that the new overlay saves the track and not the old
        // picture.
        delete m_lowThumb;
        m_lowThumb = nullptr;
        // Keeps the thumbs a thumb's width apart: with t = 8 and high at 50, a low of 45 becomes
        // 42. In the other branch a high of 45 against a low of 42 becomes 50.
        if (m_low + t >= m_high)
            m_low = int16_t(m_high - t);
        else if (m_low < 0)
            m_low = 0;
        (void)ShowThumb(m_lowThumb, m_low);
    }
    if (high) {
        delete m_highThumb;
        m_highThumb = nullptr;
        if (m_low < m_high - t) {
            if (m_high > m_width) m_high = m_width;
        } else {
            m_high = int16_t(m_low + t);
        }
        (void)ShowThumb(m_highThumb, m_high);
    }
    return m_error == nullptr;
}

int Slider::Mouse(int kind, Point display_point) {
    if (!m_drawing) (void)Render();
    int t = m_thumb->Size().x, h = m_thumb->Size().y;
    if (!m_drag && kind == 2) {
        Rect low(m_origin.x + m_low - t / 2, m_origin.y, t, h);
        Rect high(m_origin.x + m_high - t / 2, m_origin.y, t, h);
        if (m_frame->Locate(low, display_point) != Point(-1, -1)) {
            m_drag = 1;
            // Remembers where the thumb was gripped, so it does not jump. A press at x 130 with
            // low at 20 gives 110, and a move to 135 then gives 25.
            m_dragOffset = int16_t(display_point.x - m_low);
            return 1;
        }
        if (m_frame->Locate(high, display_point) != Point(-1, -1)) {
            m_drag = 2;
            m_dragOffset = int16_t(display_point.x - m_high);
            return 1;
        }
        return 0;
    }
    if (m_drag && kind == 3) {
        int16_t& position = m_drag == 1 ? m_low : m_high;
        // Letting go snaps to the nearest step: with step 10, 47 becomes 50 and 44 becomes 40. The
        // thumbs are then set a step apart if they met or crossed, before Update applies its own
        // spacing.
        position = int16_t((position + m_step / 2) / m_step * m_step);
        if (m_drag == 1) {
            if (m_low >= m_high) m_low = int16_t(m_high - m_step);
            (void)Update(1, 0);
        } else {
            if (m_low >= m_high) m_high = int16_t(m_low + m_step);
            (void)Update(0, 1);
        }
        m_drag = 0;
        return 1;
    }
    if (!m_drag || kind != 1) return 0;
    if (m_drag == 1) {
        m_low = int16_t(display_point.x - m_dragOffset);
        (void)Update(1, 0);
    } else {
        m_high = int16_t(display_point.x - m_dragOffset);
        (void)Update(0, 1);
    }
    return 1;
}
