// The screen a person sees: an SDL2 window showing the adapter's picture through its palette,
// presented when the picture or the palette changed, at most 60 times a second. Its keys and mouse
// feed the console and the mouse driver; closing it acts like pressing Esc. Without a display
// (DISPLAY and WAYLAND_DISPLAY unset, or VK_PC_DISPLAY=none) nothing is opened and the run is
// headless; VK_PC_DISPLAY=window asks for the window whatever the environment says.
#pragma once

bool pc_window_wanted(); // a display is there and not refused
// Reads the settings again and, when a window is wanted, opens it at the next poll in a
// graphics mode. pc_start does this; tests do it after changing the settings.
void pc_window_start();
bool pc_window_open();
long pc_window_presents(); // frames presented since start
