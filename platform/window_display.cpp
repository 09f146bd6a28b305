#include "platform/window_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace {
bool wm_info(SDL_Window* window, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(window, info) == SDL_TRUE;
}
} // namespace

int pc_window_display_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!wm_info(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return -1; // Wayland and the rest: the wait looks for their events now and then
}

void pc_window_display_sync(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && VK_PC_X11
    SDL_SysWMinfo info;
    if (wm_info(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
#else
    (void)window;
#endif
}
