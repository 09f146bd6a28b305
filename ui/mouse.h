// The mouse as the toolkit sees it: a position of the client's own, kept on the screen and
// moved by the driver's motion counts, and a ring of events in which consecutive moves merge.
// The main loop, every read of "M" and the idle routine of the connection waits poll it.
#pragma once
#include "ui/Point.h"
#include "ui/Size.h"

#include <cstdint>

enum MouseEventKind : int16_t { kMouseMove = 1, kMousePressed = 2, kMouseReleased = 3 };

struct MouseEvent {
    int16_t kind = 0;
    Point position; // (0, 0) in a new event
};

constexpr int kMouseRingSize = 32;

struct MouseState {
    MouseEvent ring[kMouseRingSize];
    uint16_t newest = 0; // the first event goes to index 1
    uint16_t oldest = 1;
    uint16_t count = 0;
    Size limits; // the screen, (0, 0) until mouse_init
    Point position;
    int16_t held = 0;       // 1 while a button is held
    Point reported{-1, -1}; // the position last handed out
};
extern MouseState mouseState;

int mouse_init(Size limits); // 1, or 0 when there is no mouse
int mouse_init(int width, int height);
void mouse_term();
void mouse_poll();
void mouse_push(int kind, Point position);
int mouse_pop(MouseEvent* event); // 1 when an event is handed out
int mouse_pending();
