// Game launch: the command line built from the game's program text and the run of the game
// in its own directory, after which the display is set up again.
//
// The program text's words are separated by blanks; in each, %A stands for the parameter text
// (the proposal's values, each followed by a blank), %P for the serial port, %S for the line
// speed and %% for a percent sign. When no word took the parameter text, it goes last as an
// argument of its own. Words and their terminators share an area of 144 bytes.
#pragma once
#include <cstddef>

constexpr size_t kGameArgumentArea = 144;
constexpr size_t kGameExpansion = 200;
// The directory buffer's size: a directory this long or longer is refused.
constexpr size_t kGameDirectory = 100;

// The expanded word in a buffer reused by the next call, and usedParameters set to 1 when it
// took the parameter text; null when the expansion would not fit the argument area.
const char* expandGameArgument(const char* word, const char* parameters, int* usedParameters);

// Runs the game and sets the display up again: the game's exit status, or -1 when the command
// line cannot be built or the launch fails.
int launchGame(const char* directory, const char* program, const char* parameters, char kind);

// The argument list launchGame would pass, into out (at most most entries, the last null): the
// number of arguments, or -1 when the command line does not fit. For the tests and launchGame.
int buildGameArguments(const char* program, const char* parameters, char* area, const char** out,
                       int most);

// From the launch's blackout until play ends the screen is the game's: the screens under the
// room draw nothing meanwhile.
bool gameHasScreen();
void setGameHasScreen(bool has);
