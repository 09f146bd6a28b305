// The clocks and lamps that the welcome page and the board show in their top left corner: the
// time connected and the service's time of day, and two lamps that go dark a while after they
// were lit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>

class Button;
class Field;

// The two clocks' texts: the time connected from the log-on to now, and the service's time of
// day (" Mon dd hh:mm"), which also brings the configuration's service date up to date.
void connectTimeText(std::time_t now, char* out, size_t size);
void serverTimeText(std::time_t now, char* out, size_t size);

// Both clocks' fields set to their texts for now.
void setClocks(Field* connectTime, Field* serverTime, std::time_t now);

// A lamp and the seconds it has left to stay lit.
struct Lamp {
    Button* button;
    int32_t* timer;
};
// One tick of that many seconds: each lit lamp (state 0) has its time lowered, and one whose
// time has run out goes dark (state 1) with its time at 0.
void tickLamps(std::initializer_list<Lamp> lamps, int32_t seconds);
