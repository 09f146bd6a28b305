// The modem dialler: between the serial module and the data link. During connect it talks
// to a Hayes modem in AT commands, dials, waits for the result word, waits for the terminal
// server's prompt and sends it the command that opens the connection to the service; after
// that every call passes through unchanged. Hang-up returns the modem to command mode first.
#pragma once
#include "comms/stream.h"

#include <cstdint>

struct mdial_private {
    uint8_t flags; // bit 0: started
    const char* init;
    const char* number;
    const char* dial;
    const char* prompt;
    const char* command;
    const char* reply;
};

// Results of connect besides 0 and -1.
constexpr int32_t kMdialBusy = -2;
constexpr int32_t kMdialNoCarrier = -3;
constexpr int32_t kMdialNoDialTone = -4;

struct module* mdial_create();
void mdial_destroy(module* m);
// Stores the six texts (owned by the caller, who outlives the module). -1 when m is not on s.
[[nodiscard]] int32_t mdial_configure(struct stream* s, module* m, const char* init,
                                      const char* number, const char* dial, const char* prompt,
                                      const char* command, const char* reply);

// 0 when text came within seconds, 1 on time-out, -1 on failure. Reads through the module
// below m.
int32_t expect(module* m, const char* text, int32_t seconds);
// Index of the first of the texts to come, -1 on time-out or failure.
int32_t expectn(module* m, const char* const* texts, int32_t count, int32_t seconds);
