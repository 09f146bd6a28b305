#include "ui/speaker.h"
#include "platform/clock.h"
#include "platform/portio.h"
#include "platform/softint.h"

#include <cstdint>

const int noteTable[kNoteCount] = {
    440,  466,  493,  523,  554,  587,  622,  659,  698,  739,  783,  830,  880,  932,
    987,  1046, 1108, 1174, 1244, 1318, 1396, 1479, 1567, 1661, 1760, 1864, 1975, 2093,
    2217, 2349, 2489, 2637, 2793, 2959, 3135, 3322, 3520, 3729, 3951, 4186, 4434,
};

namespace {
constexpr uint16_t kTimerChannel2 = 0x42;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint16_t kPortB = 0x61;
constexpr uint8_t kGateAndSpeaker = 0x03;
constexpr long kTimerHz = 1193180;
} // namespace

void beep(int frequency, int duration) {
    if (frequency > 0) {
        long divisor = kTimerHz / frequency;
        outp(kTimerCommand, 0xB6); // channel 2, low then high byte, square wave, binary
        outp(kTimerChannel2, uint8_t(divisor));
        outp(kTimerChannel2, uint8_t(divisor >> 8));
        outp(kPortB, uint8_t(inp(kPortB) | kGateAndSpeaker));
    }
    // The monotonic clock: processor time would stretch the tone while the machine waits.
    uint64_t start = pc_ticks_ms();
    uint64_t length = duration > 0 ? uint64_t(duration) * 10u : 0;
    while (pc_ticks_ms() - start < length) {
    }
    if (frequency > 0) outp(kPortB, uint8_t(inp(kPortB) & ~kGateAndSpeaker));
}

void play_note(int note, int duration) {
    if (note < 0 || note >= kNoteCount) return; // no such note: nothing to play
    beep(noteTable[note], duration);
}

void set_typematic(int fast) {
    RealModeRegs r{};
    r.eax = 0x0305;
    r.ebx = fast ? (1u << 8 | 0u) : (3u << 8 | 31u); // BH delay code, BL rate code
    pc_soft_int(0x16, r);
}

void typematic_fast() {
    set_typematic(1);
}
void typematic_slow() {
    set_typematic(0);
}
