// The PC speaker and the keyboard's repeat settings. Nothing in the client calls them; they
// stand beside the input sources as the toolkit's small services.
#pragma once

constexpr int kNoteCount = 41;
extern const int noteTable[kNoteCount]; // Hz: equal-tempered semitones up from A at 440

// Sounds the speaker for `duration` hundredths of a second; frequency 0 keeps silent as long.
void beep(int frequency, int duration);
void play_note(int note, int duration);
void set_typematic(int fast);
void typematic_fast(); // 500 ms delay, 30 repeats a second
void typematic_slow(); // 1 s delay, 2 repeats a second
