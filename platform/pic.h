// The PC's first interrupt controller, at ports 0x20 (command) and 0x21 (mask). Devices drive
// its eight request lines; a line that is raised, unmasked and not blocked by one in service
// is delivered by calling the handler of vector line + 8, synchronously, with the processor's
// interrupts off. Delivery happens from the layer's poll and right after a port write, never
// from another thread, so a run repeats exactly.
#pragma once
#include <cstdint>

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kPicEoi = 0x20;

// A device raises or lowers its request on line irq (0-7). Several devices may share a line;
// each passes its own source bit and the line is up while any of them holds it.
void pic_request(int irq, uint32_t source, bool raised);
// Delivers what is pending and allowed now. Does nothing inside a handler.
void pic_deliver();

uint8_t pic_get_mask();
uint8_t pic_in_service();
int pic_eoi_count();         // non-specific end-of-interrupt commands received
long pic_delivered(int irq); // interrupts delivered on a line
void pic_reset();            // mask as the BIOS leaves it, nothing in service, counters cleared
void pic_install();          // claims ports 0x20-0x21
