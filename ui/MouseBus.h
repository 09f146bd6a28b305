// The mouse endpoint "M": ready while a mouse event is queued; a read first polls the mouse,
// then gives the oldest event as Mmouse_move, Mmouse_ldown or Mmouse_lup at its position.
// Writing to it drops the message.
#pragma once
#include "message/Bus.h"

class MouseBus : public RoutingBus {
  public:
    MouseBus(const char* name, ErrorList* errors);

    // Null when no event is queued, when the event was a move to where the pointer was last
    // reported, or when no message could be made (the event is lost then).
    [[nodiscard]] Message* read() override;
    int ready() override;
};

// The one mouse endpoint "M" that main makes; null until then. MousePanel opens on it.
extern MouseBus* mouseBus;
