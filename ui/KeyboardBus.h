// The keyboard endpoint "K": ready while the console has a key waiting; a read gives an Mkey
// with the key's code. Writing to it drops the message.
#pragma once
#include "message/Bus.h"

class KeyboardBus : public RoutingBus {
  public:
    KeyboardBus(const char* name, ErrorList* errors);

    // Null when no key waits, or when no message could be made; in that case the message is
    // made before the key is read, so the key stays waiting for the next read.
    [[nodiscard]] Message* read() override;
    int ready() override;
};
