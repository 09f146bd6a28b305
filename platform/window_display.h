// What the window needs of its display connection itself, apart from the window's own file:
// the system header it needs declares X11 names that clash with the layer's.
#pragma once

struct SDL_Window;

int pc_window_display_fd(SDL_Window* window); // -1 where the video driver gives none
// Returns once the display has carried out what the window asked of it so far (with X11: a
// round trip); at once for the other drivers.
void pc_window_display_sync(SDL_Window* window);

// A broken display connection (its server ended, or the server dropped the program) ends the
// program at once in Xlib, and the exit then waits forever on the dead connection for the
// window's unmapping. Watched, the break is told to lost() first. Once the window's own
// connection is watched too, Xlib's calls on it come back from then on instead of ending the
// program, and the window must touch it no more; for SDL's other connections, and before the
// window is there, Xlib still ends the program after lost(). Installed before SDL opens the
// display.
void pc_window_display_watch_breaks(void (*lost)());
void pc_window_display_watch(SDL_Window* window);
// Set around a call in which SDL waits for the display's answer without a limit (taking the
// window down): a break there ends the program, as nothing would ever answer.
void pc_window_display_waits(bool waits);
