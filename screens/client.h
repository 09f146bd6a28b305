// What the client program keeps once for the whole run: the configuration, the three
// endpoints of the screens ("K" keys, "M" mouse, "L" local messages) and the error list they
// share, the flags the main loop sets from the service side's poll, and the cancel button the
// idle routine watches while the stack waits. main makes and deletes all of them; the screens
// and controllers reach them here and keep no pointer of their own across screens.
#pragma once
#include "comms/CommStack.h"
#include "message/Address.h"

#include <cstdint>

class Button;
class ErrorList;
class KeyboardBus;
class MouseBus;
class Param;
class QueueBus;

extern Param* param;             // replaced by the nickname screen each time it is built
extern KeyboardBus* keyboardBus; // "K"
extern MouseBus* mouseBus;       // "M"
extern QueueBus* localBus;       // "L"
extern ErrorList* screenErrors;  // what "K", "M" and "L" report
extern int lineLost;             // 1 once the service link has ended; cleared by a connect
extern int serviceUnavailable;   // 1 once the service said it is temporarily unavailable
extern Button* dialCancelButton; // the progress screen's Cancel while that screen exists
extern Address boardAddress;     // the noticeboard screen's own while it exists, else none
extern DialParams dialParams;    // what bindDialStack last handed to the stack description

// Takes "K" and "M" in turn until an error is queued on screenErrors or an exit is asked for.
void runMainLoop();
// The stack's idle routine: follows the mouse while a wait goes on; -1 when the player pressed
// the progress screen's Cancel, which makes the wait fail.
int dialIdlePump();
// Fills dialParams from the configuration and binds a new stack description; an argc of 0 or
// a null argv keeps the command line of start-up. 0, or -1.
[[nodiscard]] int bindDialStack(int argc, char** argv);
// Ctrl-C: ends every wait and the program, with exit code 2; a game running then gets the
// signal too, and the program ends once the game has.
void onBreakSignal(int signal);
// A termination signal: while a game runs it goes on to the game, and once the game has ended
// the program ends as after Ctrl-C, with the code 128 + the signal; otherwise it ends the
// program at once.
void onStopSignal(int signal);
// The window's display went away (the platform has said so): as Ctrl-C, every wait ends and
// the program leaves by its usual way, which closes the client API and so hangs up, with exit
// code 1.
void onDisplayLost();
// The window was asked to close (the platform has said so, after any game): as Ctrl-C, every
// wait ends and the program leaves by its usual way, which hangs up, with exit code 0.
void onWindowClose();
// Builds a fresh configuration from the command line of start-up, vornakel.ini with game.dat
// and users.ini; the results of the two file reads are not looked at.
Param* rebuildParam();
