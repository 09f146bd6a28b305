// The screen a person sees: an SDL2 window showing the adapter's picture through its palette,
// presented when the picture or the palette changed, at most 60 times a second. Its keys and mouse
// feed the console and the mouse driver; closing it ends the program (below). While a program
// the client started runs (pc_spawn_wait), the window is that program's: it shows what the card
// held when the program started and keeps answering the desktop, but the client is told of no
// key or click made in it, and a close waits for the program's end. Without a display
// (DISPLAY and WAYLAND_DISPLAY unset, or VK_PC_DISPLAY=none) nothing is opened and the run is
// headless; VK_PC_DISPLAY=window asks for the window whatever the environment says.
#pragma once
#include "platform/poll.h"

bool pc_window_wanted(); // a display is there and not refused
// Reads the settings again and, when a window is wanted, opens it at the next poll in a
// graphics mode. pc_start does this; tests do it after changing the settings.
void pc_window_start();
bool pc_window_open();
long pc_window_presents(); // frames presented since start

// The display went away (its server ended, or the connection to it broke): the window is gone
// for good, a line on the standard error stream says so, and the run goes on headless while
// the program ends. The hook is told once, from the poll or wait that found it, and is to end
// the program by its usual way out; without one the program ends at once with code 1.
using PcWindowLostHook = void (*)();
void pc_window_set_lost_hook(PcWindowLostHook hook);
bool pc_window_lost();

// The desktop asked the window to close (its close button): the program is to end. The hook is
// told from the poll or wait that took the request, or, while a program the client started
// runs, once that program has ended, the title saying meanwhile that the close waits. It is to
// end the program by its usual way out; without one the program ends at once with code 0.
using PcWindowCloseHook = void (*)();
void pc_window_set_close_hook(PcWindowCloseHook hook);

// The wait for a program the client started. The begin presents the card's picture at once;
// each turn takes the window's events and presents what changed, and puts in the set what can
// wake the wait for them (once the display has gone, that the wait is over); the end takes
// what came meanwhile and, when a close was asked for, passes it on. Nothing happens without a
// window.
void pc_window_game_begin();
void pc_window_game_turn(PcWaitSet& set);
void pc_window_game_end();
// The window's title, and its title while a close waits for the game to end.
constexpr const char* kPcWindowTitle = "Vornakel";
constexpr const char* kPcWindowTitleWaiting = "Vornakel - waiting for the game to end";
