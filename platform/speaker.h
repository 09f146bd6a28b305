// The PC speaker: timer channel 2 (ports 42h and 43h) and the speaker gate in port 61h. The
// layer makes no sound; it records each tone (its frequency and when it started and stopped on
// the platform clock) so that tests can see what was played.
#pragma once

// Fits the speaker's ports. Called by pc_start.
void pc_speaker_start();
#include <cstdint>

struct SpeakerTone {
    unsigned frequency; // Hz, from the channel's divisor
    uint64_t start_ms;  // platform clock when the gate and the speaker were both on
    uint64_t end_ms;    // when either went off
};

int pc_speaker_tone_count();
const SpeakerTone& pc_speaker_tone(int index);
bool pc_speaker_sounding();
void pc_speaker_clear();
