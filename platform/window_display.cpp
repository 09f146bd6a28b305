#include "platform/window_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

int pc_window_display_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return -1; // Wayland and the rest: the wait looks for their events now and then
}
