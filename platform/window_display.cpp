#include "platform/window_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>

namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
// The window's X11 connection; null under another video driver.
Display* x11_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}
#endif

#if defined(SDL_VIDEO_DRIVER_X11) && VK_PC_X11
void (*g_lost)() = nullptr;
bool g_waits = false;

// Xlib calls this on the first failed read or write of a connection, then its exit handler.
int on_break(Display*) {
    if (g_lost) g_lost();
    return 0;
}

// Returning lets the call that failed, and every later one, come back at once.
void on_break_exit(Display*, void*) {
    if (g_waits) std::_Exit(1);
}
#endif
} // namespace

int pc_window_display_fd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (Display* display = x11_display(window)) return ConnectionNumber(display);
#else
    (void)window;
#endif
    return -1; // Wayland and the rest: the wait looks for their events now and then
}

void pc_window_display_sync(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && VK_PC_X11
    if (Display* display = x11_display(window)) XSync(display, False);
#else
    (void)window;
#endif
}

void pc_window_display_watch_breaks(void (*lost)()) {
#if defined(SDL_VIDEO_DRIVER_X11) && VK_PC_X11
    g_lost = lost;
    XSetIOErrorHandler(on_break);
#else
    (void)lost;
#endif
}

void pc_window_display_watch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && VK_PC_X11
    if (Display* display = x11_display(window))
        XSetIOErrorExitHandler(display, on_break_exit, nullptr);
#else
    (void)window;
#endif
}

void pc_window_display_waits(bool waits) {
#if defined(SDL_VIDEO_DRIVER_X11) && VK_PC_X11
    g_waits = waits;
#else
    (void)waits;
#endif
}
