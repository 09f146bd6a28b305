// The PC's clock. Everything in the program that tells time reads it here: whole seconds of
// the wall clock, and a millisecond tick for the few places that need finer steps. Tests
// switch to a manual clock that only moves when they advance it, so an 11-second time-out is
// checked without waiting 11 seconds.
#pragma once
#include <cstdint>
#include <ctime>

std::time_t pc_time();  // whole seconds; polls the layer first
uint64_t pc_ticks_ms(); // monotonic milliseconds; polls the layer first
// Monotonic nanoseconds on the same clock, for devices that pace bytes finer than a
// millisecond (a serial line at 115200 bit/s moves a byte every 87 us); polls the layer first.
uint64_t pc_ticks_ns();
// Whether pc_ticks_ms was read since the last call: a millisecond deadline may be running, so
// the layer's wait does not block past the next short step.
bool pc_clock_read_ms();

// Test clock. pc_clock_manual() freezes the clock at the given time; advancing moves both the
// seconds and the milliseconds. pc_clock_system() returns to the real clocks.
void pc_clock_manual(std::time_t now);
void pc_clock_advance_ms(uint64_t ms);
inline void pc_clock_advance(long seconds) {
    pc_clock_advance_ms(uint64_t(seconds) * 1000u);
}
void pc_clock_system();
bool pc_clock_is_manual();
