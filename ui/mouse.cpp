#include "ui/mouse.h"
#include "platform/softint.h"

MouseState mouseState;

namespace {
constexpr uint8_t kMouseInt = 0x33;

RealModeRegs mouse_call(uint16_t function) {
    RealModeRegs r{};
    r.eax = function;
    pc_soft_int(kMouseInt, r);
    return r;
}
} // namespace

int mouse_init(Size limits) {
    // Reset only: the ring and the held flag stay as they are, so a re-initialisation after a
    // game keeps whatever was queued.
    if (uint16_t(mouse_call(0x00).eax) == 0) return 0;
    mouseState.limits = limits;
    mouseState.position = Point(limits.x / 2, limits.y / 2);
    return 1;
}

int mouse_init(int width, int height) {
    return mouse_init(Size(int16_t(width), int16_t(height)));
}

void mouse_term() {}

void mouse_poll() {
    MouseState& m = mouseState;
    uint16_t buttons = uint16_t(mouse_call(0x03).ebx);
    RealModeRegs motion = mouse_call(0x0B);
    // Position plus motion in int: the sum of two int16 may not fit one before it is clamped.
    int x = m.position.x + int16_t(uint16_t(motion.ecx));
    int y = m.position.y + int16_t(uint16_t(motion.edx));
    if (x < 0)
        x = 0;
    else if (x >= m.limits.x)
        x = m.limits.x - 1;
    if (y < 0)
        y = 0;
    else if (y >= m.limits.y)
        y = m.limits.y - 1;
    m.position = Point(x, y);
    if (buttons != 0 && !m.held) {
        mouse_push(kMousePressed, m.position);
        m.held = 1;
    } else if (buttons == 0 && m.held) {
        mouse_push(kMouseReleased, m.position);
        m.held = 0;
    } else {
        mouse_push(kMouseMove, m.position);
    }
}

void mouse_push(int kind, Point position) {
    MouseState& m = mouseState;
    if (m.count > 0 && kind == kMouseMove && m.ring[m.newest].kind == kMouseMove) {
        m.ring[m.newest].position = position;
        return;
    }
    if (m.count == kMouseRingSize) return; // full: the event is lost
    m.newest = uint16_t((m.newest + 1) % kMouseRingSize);
    m.ring[m.newest].kind = int16_t(kind);
    m.ring[m.newest].position = position;
    ++m.count;
}

int mouse_pop(MouseEvent* event) {
    MouseState& m = mouseState;
    if (m.count == 0) return 0;
    *event = m.ring[m.oldest];
    m.oldest = uint16_t((m.oldest + 1) % kMouseRingSize);
    --m.count;
    // A still mouse queues a move to where it already was: consumed, not reported.
    if (event->kind == kMouseMove && event->position == m.reported) return 0;
    m.reported = event->position;
    return 1;
}

int mouse_pending() {
    return mouseState.count > 0 ? 1 : 0;
}
