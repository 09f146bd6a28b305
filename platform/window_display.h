// The host descriptor on which a window's display connection brings its events, for the
// layer's wait. Apart from the window's own file: the system header it needs declares X11
// names that clash with the layer's.
#pragma once

struct SDL_Window;

int pc_window_display_fd(SDL_Window* window); // -1 where the video driver gives none
// Returns once the display has carried out what the window asked of it so far (with X11: a
// round trip); at once for the other drivers.
void pc_window_display_sync(SDL_Window* window);
