/*
 * Writes to the timer ports build a divisor in the shared g_speaker, and writes to port 61h open
 * and close tones with it. A tone joins the list only when it ends, so the count leaves out one
 * still sounding.
 */
#include "platform/speaker.h"
#include "platform/clock.h"
#include "platform/portio.h"

#include <vector>

namespace {

constexpr uint16_t kTimerChannel2 = 0x42;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint16_t kPortB = 0x61;
constexpr uint8_t kGateAndSpeaker = 0x03;
constexpr unsigned kTimerHz = 1193180;

struct Speaker {
    uint16_t divisor = 0;
    bool low_byte_next = true; // channel 2 takes its divisor low byte, then high byte
    uint8_t port_b = 0;
    bool sounding = false;
    SpeakerTone current{};
    std::vector<SpeakerTone> tones;
};
Speaker g_speaker;

unsigned frequency() {
    // A divisor of 0 counts 65536.
    return kTimerHz / (g_speaker.divisor ? g_speaker.divisor : 65536u);
}

uint8_t speaker_read(void*, uint16_t port) {
    return port == kPortB ? g_speaker.port_b : 0xFF;
}

void speaker_write(void*, uint16_t port, uint8_t value) {
    Speaker& s = g_speaker;
    if (port == kTimerCommand) {
        // Restarting at the low byte keeps a half-written divisor from swapping the next pair:
        // B6h, A9h, 04h gives 04A9h, or 1193, about 1000 Hz.
        if ((value >> 6) == 2) s.low_byte_next = true; // a command for channel 2
        return;
    }
    if (port == kTimerChannel2) {
        if (s.low_byte_next)
            s.divisor = uint16_t((s.divisor & 0xFF00) | value);
        else
            s.divisor = uint16_t((s.divisor & 0x00FF) | value << 8);
        s.low_byte_next = !s.low_byte_next;
        return;
    }
    s.port_b = value;
    bool on = (value & kGateAndSpeaker) == kGateAndSpeaker;
    if (on && !s.sounding) {
        s.sounding = true;
        // The frequency is fixed here; a divisor written while the tone sounds does not change its
        // record.
        s.current = SpeakerTone{frequency(), pc_ticks_ms(), 0};
    } else if (!on && s.sounding) {
        s.sounding = false;
        s.current.end_ms = pc_ticks_ms();
        s.tones.push_back(s.current);
    }
}

} // namespace

void pc_speaker_start() {
    pc_add_port_device(kTimerChannel2, 2, speaker_read, speaker_write, nullptr);
    pc_add_port_device(kPortB, 1, speaker_read, speaker_write, nullptr);
}

int pc_speaker_tone_count() {
    return int(g_speaker.tones.size());
}
// The index must be below the count, and the reference lasts only until a tone is added or the
// list cleared.
const SpeakerTone& pc_speaker_tone(int index) {
    return g_speaker.tones[size_t(index)];
}
bool pc_speaker_sounding() {
    return g_speaker.sounding;
}
// A tone still sounding is kept and joins the emptied list when it ends.
void pc_speaker_clear() {
    g_speaker.tones.clear();
}
