/*
 * Records a button's state and draws the image that goes with it; until Render is called, SetState
 * only stores the state.
 */
#include "ui/Button.h"

#include "ui/BitMap.h"
#include "ui/Frame.h"

// The images arrive as down, grey, up but are stored so that the state is the index.
Button::Button(const char* name, Frame* frame, Rect rect, BitMap* down, BitMap* grey, BitMap* up)
    : m_name(name), m_images{up, down, grey}, m_frame(frame), m_rect(rect) {}

int Button::SetState(int state) {
    m_state = uint8_t(state);
    if (!m_drawing) {
        m_error = nullptr;
        return 1;
    }
    // A state of 3 or more stays recorded but has no image, so the call fails.
    BitMap* image = m_state < 3 ? m_images[m_state] : nullptr;
    if (!image) {
        m_error = "No image in Button::SetState";
        return 0;
    }
    (void)image->PutImage(*m_frame, m_rect.Origin(), kRopCopy);
    m_error = image->ErrorText();
    return m_error == nullptr;
}

int Button::HitTest(Point display_point) {
    m_error = nullptr;
    return m_frame->Locate(m_rect, display_point) != Point(-1, -1);
}

int Button::Render() {
    m_drawing = 1;
    return SetState(m_state);
}
