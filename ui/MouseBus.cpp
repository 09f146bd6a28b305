/*
 * Turns queued mouse events into messages: read polls the mouse, pops one event and returns a new
 * message with its position, while ready asks only whether an event is pending.
 */
#include "ui/MouseBus.h"
#include "message/Messages.h"
#include "ui/mouse.h"

#include <new>

MouseBus* mouseBus = nullptr;

MouseBus::MouseBus(const char* name, ErrorList* errors) : RoutingBus(name, errors) {}

Message* MouseBus::read() {
    mouse_poll();
    if (!mouse_pending()) return nullptr;
    MouseEvent event;
    if (!mouse_pop(&event)) return nullptr;
    int16_t x = event.position.x, y = event.position.y;
    switch (event.kind) {
    case kMouseMove:
        return new (std::nothrow) Mmouse_move(x, y);
    case kMousePressed:
        return new (std::nothrow) Mmouse_ldown(x, y);
    case kMouseReleased:
        return new (std::nothrow) Mmouse_lup(x, y);
    default:
        // The event has already been popped, so one of another kind is dropped.
        return nullptr;
    }
}

int MouseBus::ready() {
    return mouse_pending();
}
