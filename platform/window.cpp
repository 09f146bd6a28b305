#include "platform/window.h"
#include "platform/input.h"
#include "platform/poll.h"
#include "platform/video.h"
#include "platform/window_display.h"

#include <SDL.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The window, divided as: deciding whether there is one; opening it and drawing the picture;
// turning its events into console keys and mouse-driver input; the poller and the waiter; the
// window while a game runs.

namespace {
struct HostWindow {
    bool checked = false;
    bool wanted = false;
    bool failed = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0; // of the texture
    int asked_width = 0, asked_height = 0; // the size last asked of the desktop
    std::vector<uint32_t> argb;
    std::chrono::steady_clock::time_point last_frame{}, last_events{}, last_look{};
    // What the window shows: the mode, the picture's indices and the palette of the last
    // present. A frame goes to the screen only when the card's differ from these.
    bool shown_graphics = false;
    int shown_width = 0, shown_height = 0;
    std::vector<uint8_t> shown;
    uint8_t shown_dac[768] = {};
    bool must_present = true; // exposed, resized or never drawn: present whatever changed
    long presents = 0;
    long looked_at_activity = -1; // the layer's activity when the picture was last looked at
    long seen_wakes = -1;
    int events_fd = -1;       // the display connection, -1 where the video driver gives none
    bool lost = false;        // the display went away: nothing of SDL's is touched again
    bool game = false;        // a program the client started runs: its input is not the client's
    bool close_waits = false; // a close came while it ran
};
HostWindow g_window;
PcWindowLostHook g_lost_hook = nullptr;
PcWindowCloseHook g_close_hook = nullptr;

constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 60);
constexpr auto kEventInterval = std::chrono::milliseconds(4);
// How often a wait compares the picture with the one shown: a compare reads all of it.
constexpr auto kLookInterval = std::chrono::milliseconds(4);
// A video driver without a descriptor for its events has them looked for this often.
constexpr uint64_t kNoDescriptorLookNs = 10'000'000;

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The display went away. Its objects are left as they are, as taking them down would wait on
// the dead connection; the run goes on headless until the program, told now, has ended.
void window_lost() {
    if (g_window.lost) return;
    g_window.lost = true;
    g_window.failed = true; // never opened again
    g_window.window = nullptr;
    g_window.renderer = nullptr;
    g_window.texture = nullptr;
    g_window.events_fd = -1;
    g_window.game = false;
    g_window.close_waits = false;
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "platform: the display %s went away; ending\n", name ? name : "");
    std::fflush(stderr);
    pc_poll_busy(); // the program has this to act on before it waits again
    if (!g_lost_hook) std::exit(1);
    g_lost_hook();
}

// The close the desktop asked for, taken now.
void window_closed() {
    if (!g_close_hook) std::exit(0);
    g_close_hook();
}

void close_window() {
    if (g_window.lost) return;
    if (g_window.texture) SDL_DestroyTexture(g_window.texture);
    if (g_window.renderer) SDL_DestroyRenderer(g_window.renderer);
    // The window's unmapping is waited for without a limit.
    pc_window_display_waits(true);
    if (g_window.window) SDL_DestroyWindow(g_window.window);
    g_window.texture = nullptr;
    g_window.renderer = nullptr;
    g_window.window = nullptr;
    SDL_Quit();
    pc_window_display_waits(false);
}

bool open_window(int width, int height) {
    pc_window_display_watch_breaks(window_lost);
    // A termination signal ends a windowed client as it ends a headless one; SDL's own
    // handlers would take it as a close of the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "platform: no window (%s); running headless\n", SDL_GetError());
        return false;
    }
    g_window.window = SDL_CreateWindow(kPcWindowTitle, SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
    g_window.asked_width = width;
    g_window.asked_height = height;
    if (g_window.window) pc_window_display_watch(g_window.window);
    if (g_window.window)
        g_window.renderer = SDL_CreateRenderer(g_window.window, -1, SDL_RENDERER_ACCELERATED);
    if (!g_window.renderer && g_window.window)
        g_window.renderer = SDL_CreateRenderer(g_window.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_window.renderer) {
        std::fprintf(stderr, "platform: no window (%s); running headless\n", SDL_GetError());
        close_window();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE); // the client draws its own pointer
    std::atexit(close_window);
    g_window.events_fd = pc_window_display_fd(g_window.window);
    g_window.must_present = true;
    return true;
}

// Makes the texture match the mode; the logical size lets SDL scale both the picture and the
// mouse coordinates when the window is resized.
bool fit_texture(int width, int height) {
    if (g_window.texture && g_window.width == width && g_window.height == height) return true;
    if (g_window.texture) SDL_DestroyTexture(g_window.texture);
    g_window.texture = SDL_CreateTexture(g_window.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!g_window.texture) return false;
    g_window.width = width;
    g_window.height = height;
    g_window.argb.assign(size_t(width) * size_t(height), 0);
    SDL_RenderSetLogicalSize(g_window.renderer, width, height);
    // Asked again only for a new mode's size: SDL takes the size asked for as the window's own,
    // and a desktop that keeps the window at a size of its choosing (a maximising window
    // manager) then gets the picture in a corner of it and clicks that miss.
    if (width != g_window.asked_width || height != g_window.asked_height) {
        g_window.asked_width = width;
        g_window.asked_height = height;
        SDL_SetWindowSize(g_window.window, width, height);
    }
    return true;
}

uint32_t dac_argb(const uint8_t* rgb) {
    auto c = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
    return 0xFF000000u | c(rgb[0]) << 16 | c(rgb[1]) << 8 | c(rgb[2]);
}

// Whether the card shows something other than the window: mode, palette or a pixel.
bool picture_changed(const VideoFrame& f) {
    if (g_window.must_present || f.graphics != g_window.shown_graphics) return true;
    if (!f.graphics) return false;
    if (f.width != g_window.shown_width || f.height != g_window.shown_height) return true;
    if (std::memcmp(f.dac, g_window.shown_dac, sizeof g_window.shown_dac) != 0) return true;
    const size_t width = size_t(f.width);
    for (int y = 0; y < f.height; ++y)
        if (std::memcmp(f.pixels + size_t(y) * size_t(f.bytes_per_line),
                        g_window.shown.data() + size_t(y) * width, width) != 0)
            return true;
    return false;
}

void remember_shown(const VideoFrame& f) {
    g_window.must_present = false;
    g_window.shown_graphics = f.graphics;
    if (!f.graphics) return;
    g_window.shown_width = f.width;
    g_window.shown_height = f.height;
    std::memcpy(g_window.shown_dac, f.dac, sizeof g_window.shown_dac);
    const size_t width = size_t(f.width);
    g_window.shown.resize(width * size_t(f.height));
    for (int y = 0; y < f.height; ++y)
        std::memcpy(g_window.shown.data() + size_t(y) * width,
                    f.pixels + size_t(y) * size_t(f.bytes_per_line), width);
}

void draw_frame(const VideoFrame& f) {
    ++g_window.presents;
    remember_shown(f);
    if (!f.graphics) {
        SDL_SetRenderDrawColor(g_window.renderer, 0, 0, 0, 255);
        SDL_RenderClear(g_window.renderer);
        SDL_RenderPresent(g_window.renderer);
        return;
    }
    if (!fit_texture(f.width, f.height)) return;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = dac_argb(f.dac + i * 3);
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* src = f.pixels + size_t(y) * size_t(f.bytes_per_line);
        uint32_t* dst = g_window.argb.data() + size_t(y) * size_t(f.width);
        for (int x = 0; x < f.width; ++x) dst[x] = colours[src[x]];
    }
    SDL_UpdateTexture(g_window.texture, nullptr, g_window.argb.data(), f.width * 4);
    SDL_RenderClear(g_window.renderer);
    SDL_RenderCopy(g_window.renderer, g_window.texture, nullptr, nullptr);
    SDL_RenderPresent(g_window.renderer);
}

// Keys the console reads as a zero byte and a scan code, and the control keys that are bytes.
void key_down(const SDL_Keysym& k) {
    bool shift = (k.mod & KMOD_SHIFT) != 0;
    struct Extended {
        SDL_Keycode key;
        uint8_t scan;
    };
    static const Extended extended[] = {
        {SDLK_UP, 72},     {SDLK_DOWN, 80},   {SDLK_LEFT, 75},   {SDLK_RIGHT, 77},
        {SDLK_HOME, 71},   {SDLK_END, 79},    {SDLK_PAGEUP, 73}, {SDLK_PAGEDOWN, 81},
        {SDLK_INSERT, 82}, {SDLK_DELETE, 83}, {SDLK_F1, 59},     {SDLK_F2, 60},
        {SDLK_F3, 61},     {SDLK_F4, 62},     {SDLK_F5, 63},     {SDLK_F6, 64},
        {SDLK_F7, 65},     {SDLK_F8, 66},     {SDLK_F9, 67},     {SDLK_F10, 68},
        {SDLK_F11, 133},   {SDLK_F12, 134},
    };
    for (const Extended& e : extended)
        if (k.sym == e.key) {
            pc_key_push_extended(e.scan);
            return;
        }
    switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        pc_key_push(13);
        break;
    case SDLK_BACKSPACE:
        pc_key_push(8);
        break;
    case SDLK_ESCAPE:
        pc_key_push(27);
        break;
    case SDLK_TAB:
        if (shift)
            pc_key_push_extended(15);
        else
            pc_key_push(9);
        break;
    default:
        // Ctrl and a letter give the control codes 1 to 26, as the console reads them.
        if ((k.mod & KMOD_CTRL) && k.sym >= SDLK_a && k.sym <= SDLK_z)
            pc_key_push(uint8_t(k.sym - SDLK_a + 1));
        break; // printable keys arrive as text
    }
}

void text_input(const char* text) {
    // Printable ASCII only: the console's code page has no agreed mapping for the rest.
    for (const char* p = text; *p; ++p)
        if (uint8_t(*p) >= 32 && uint8_t(*p) < 127) pc_key_push(uint8_t(*p));
}

int button_bit(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return kMouseLeft;
    case SDL_BUTTON_RIGHT:
        return kMouseRight;
    case SDL_BUTTON_MIDDLE:
        return kMouseMiddle;
    default:
        return 0;
    }
}

void window_event(const SDL_WindowEvent& e) {
    // Uncovered, resized or shown again: the window needs its picture back.
    if (e.event == SDL_WINDOWEVENT_EXPOSED || e.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
        e.event == SDL_WINDOWEVENT_SHOWN || e.event == SDL_WINDOWEVENT_RESTORED)
        g_window.must_present = true;
}

void release_button(uint8_t button) {
    pc_mouse_set_buttons(pc_mouse_buttons() & ~button_bit(button));
}

// While a game runs what is typed or clicked is the game's, and nothing of it reaches the
// client, then or later. A button the client saw go down before may still come up: it would
// otherwise stay held for the client. A close is kept for the game's end.
void game_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        if (!g_window.close_waits) SDL_SetWindowTitle(g_window.window, kPcWindowTitleWaiting);
        g_window.close_waits = true;
        break;
    case SDL_MOUSEBUTTONUP:
        if (pc_mouse_buttons() & button_bit(e.button.button)) release_button(e.button.button);
        break;
    default:
        break;
    }
}

void input_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        window_closed();
        break;
    case SDL_KEYDOWN:
        key_down(e.key.keysym);
        break;
    case SDL_TEXTINPUT:
        text_input(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        pc_mouse_move_to(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        pc_mouse_move_to(e.button.x, e.button.y);
        pc_mouse_set_buttons(pc_mouse_buttons() | button_bit(e.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        pc_mouse_move_to(e.button.x, e.button.y);
        release_button(e.button.button);
        break;
    default:
        break;
    }
}

void pump_events() {
    SDL_Event e;
    // Gone while it is read, the display gives no more.
    while (g_window.window && SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT)
            window_event(e.window);
        else if (g_window.game)
            game_event(e);
        else
            input_event(e);
        pc_poll_busy();
    }
}

// Presents the card's picture when it differs from the window's, at most once a frame time;
// true when a changed picture is left for later.
bool present_if_changed(std::chrono::steady_clock::time_point now) {
    g_window.last_look = now;
    VideoFrame f = pc_video_frame();
    if (!picture_changed(f)) return false;
    if (now - g_window.last_frame < kFrameInterval) return true;
    g_window.last_frame = now;
    draw_frame(f);
    return false;
}

void window_poll(void*) {
    auto now = std::chrono::steady_clock::now();
    // After a wait the events are taken at once: the wait may have ended for them.
    const bool woke = pc_wakes() != g_window.seen_wakes;
    if (!woke && now - g_window.last_events < kEventInterval) return;
    g_window.seen_wakes = pc_wakes();
    g_window.last_events = now;
    if (!g_window.window) {
        // Opened on the first picture: a run that never leaves text mode shows nothing.
        if (g_window.failed || !pc_video_frame().graphics) return;
        VideoFrame f = pc_video_frame();
        if (!open_window(f.width, f.height)) {
            g_window.failed = true;
            return;
        }
    }
    pump_events();
    if (!g_window.window) return;
    // While the program works without waiting, the picture is looked at once a frame.
    if (now - g_window.last_look >= kFrameInterval) (void)present_if_changed(now);
}

// A time of the window's on the wait's real clock.
uint64_t real_ns_at(std::chrono::steady_clock::time_point t,
                    std::chrono::steady_clock::time_point now) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(t - now).count();
    return pc_real_ns() + uint64_t(left > 0 ? left : 0);
}

// The display connection wakes the wait; events already in are work, and false says so.
bool wait_for_events(PcWaitSet& set) {
    SDL_PumpEvents();
    // Gone now: the program has that to act on.
    if (!g_window.window || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        pc_wait_now(set);
        return false;
    }
    if (g_window.events_fd >= 0)
        pc_wait_fd(set, g_window.events_fd, POLLIN);
    else
        pc_wait_real(set, pc_real_ns() + kNoDescriptorLookNs);
    return true;
}

// Before the program waits: events already in are work, the display connection wakes the
// wait, and the picture is compared with the window's once the program has done something
// since it was last looked at (a changed one is presented, or its frame time waited for).
void window_waiter(void*, PcWaitSet& set) {
    if (!g_window.window) return;
    if (!wait_for_events(set)) {
        g_window.last_events = {}; // taken at the next poll, not a few milliseconds on
        return;
    }
    const long activity = pc_activity();
    if (activity == g_window.looked_at_activity && !g_window.must_present) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - g_window.last_look < kLookInterval) {
        pc_wait_real(set, real_ns_at(g_window.last_look + kLookInterval, now));
        return;
    }
    if (present_if_changed(now)) {
        pc_wait_real(set, real_ns_at(g_window.last_frame + kFrameInterval, now));
        return;
    }
    g_window.looked_at_activity = activity;
}

} // namespace

bool pc_window_wanted() {
    if (!g_window.checked) {
        g_window.checked = true;
        const char* choice = std::getenv("VK_PC_DISPLAY");
        if (choice && std::strcmp(choice, "none") == 0)
            g_window.wanted = false;
        else if (choice && std::strcmp(choice, "window") == 0)
            g_window.wanted = true;
        else
            g_window.wanted = set("DISPLAY") || set("WAYLAND_DISPLAY");
    }
    return g_window.wanted;
}

void pc_window_start() {
    g_window.checked = false;
    if (pc_window_wanted()) {
        pc_add_poller(window_poll, nullptr);
        pc_add_waiter(window_waiter, nullptr);
    } else {
        pc_remove_poller(window_poll, nullptr);
        pc_remove_waiter(window_waiter, nullptr);
    }
}

bool pc_window_open() {
    return g_window.window != nullptr;
}

bool pc_window_lost() {
    return g_window.lost;
}

void pc_window_set_lost_hook(PcWindowLostHook hook) {
    g_lost_hook = hook;
}

void pc_window_set_close_hook(PcWindowCloseHook hook) {
    g_close_hook = hook;
}

long pc_window_presents() {
    return g_window.presents;
}

void pc_window_game_begin() {
    if (!g_window.window) return;
    g_window.game = true;
    g_window.close_waits = false;
    // The screen the client left for the game is shown before the game starts, whatever the
    // last frame's time.
    g_window.last_frame = std::chrono::steady_clock::now();
    draw_frame(pc_video_frame());
    pc_window_display_sync(g_window.window);
}

void pc_window_game_turn(PcWaitSet& set) {
    if (!g_window.window || !g_window.game) return;
    pump_events();
    if (!g_window.window) {
        pc_wait_now(set); // the display went away: nothing to wait for here
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (present_if_changed(now))
        pc_wait_real(set, real_ns_at(g_window.last_frame + kFrameInterval, now));
    // Presenting talks to the display, which may bring events in: looked for after it.
    (void)wait_for_events(set);
}

void pc_window_game_end() {
    if (!g_window.window || !g_window.game) return;
    pump_events(); // what came while the game ran is still the game's
    g_window.game = false;
    if (!g_window.close_waits) return;
    g_window.close_waits = false;
    SDL_SetWindowTitle(g_window.window, kPcWindowTitle);
    window_closed(); // as a close is taken at any other time
}
