#include "ui/KeyboardBus.h"
#include "message/Messages.h"
#include "ui/keyboard.h"

#include <new>

KeyboardBus::KeyboardBus(const char* name, ErrorList* errors) : RoutingBus(name, errors) {}

Message* KeyboardBus::read() {
    if (!key_ready()) return nullptr;
    Mkey* message = new (std::nothrow) Mkey();
    if (!message) return nullptr;
    message->key = int16_t(get_key()); // 0 for an extended key the table does not know
    return message;
}

int KeyboardBus::ready() {
    return key_ready();
}
