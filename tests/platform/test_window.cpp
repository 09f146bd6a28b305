#include "platform/input.h"
#include "platform/memory.h"
#include "platform/poll.h"
#include "platform/softint.h"
#include "platform/spawn.h"
#include "platform/video.h"
#include "platform/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Polls the layer until `done` holds or a second of real time has gone (the window only
// looks at its events every few milliseconds).
template <class F> bool poll_until(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done() && std::chrono::steady_clock::now() < end) pc_poll();
    return done();
}

SDL_Event key_event(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

SDL_Event motion_event(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event button_event(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// The closes the program was told of.
int g_closes = 0;
void count_close() {
    ++g_closes;
}

// Opens the window on the standard card in mode 0x101, with SDL's own off-screen driver
// standing in for a display; false where there is no SDL video driver.
bool openWindow() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VK_PC_DISPLAY", "window", 1);
    pc_window_start();
    if (pc_video_install(*pc_video_profile("standard")) != 0) {
        ADD_FAILURE() << "the card did not install";
        return false;
    }
    RealModeRegs r{};
    r.eax = 0x4F02;
    r.ebx = 0x101;
    pc_soft_int(0x10, r);
    g_closes = 0;
    pc_window_set_close_hook(count_close);
    return poll_until([] { return pc_window_open(); });
}

} // namespace

// SDL's own off-screen driver stands in for a display, so nothing is shown.
TEST(Window, EventsBecomeConsoleKeysAndMouseInput) {
    if (!openWindow()) GTEST_SKIP() << "no SDL video driver";
    pc_input_reset();

    std::vector<SDL_Event> events = {key_event(SDLK_UP),
                                     key_event(SDLK_TAB, KMOD_LSHIFT),
                                     key_event(SDLK_RETURN),
                                     key_event(SDLK_F12),
                                     text_event("h\xC3\xA9i"), // the accent is dropped
                                     motion_event(100, 50),
                                     button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 101, 52),
                                     quit_event()};
    for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1);

    std::vector<int> want = {0, 72, 0, 15, 13, 0, 134, 'h', 'i'};
    ASSERT_TRUE(poll_until([&] { return g_closes > 0; }));
    std::vector<int> got;
    while (pc_key_queued() > 0) got.push_back(pc_read_key());
    EXPECT_EQ(got, want) << "a close is no key";
    EXPECT_EQ(g_closes, 1) << "the close told";
    EXPECT_EQ(pc_mouse_x(), 101);
    EXPECT_EQ(pc_mouse_y(), 52);
    EXPECT_EQ(pc_mouse_buttons(), kMouseRight);

    setenv("VK_PC_DISPLAY", "none", 1);
    pc_window_start();
}

// A tap (or a quick click) reaches the window as a press and a release in one batch of events:
// the program's button reads see the button down once and then up, so the tap is a click.
TEST(Window, APressAndItsReleaseInOneBatchAreBothSeen) {
    if (!openWindow()) GTEST_SKIP() << "no SDL video driver";
    pc_input_reset();
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e = button_event(type, SDL_BUTTON_LEFT, 353, 368);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    ASSERT_TRUE(poll_until([] { return pc_mouse_buttons_pending(); }));
    std::vector<int> seen;
    for (int read = 0; read < 3; ++read) {
        RealModeRegs r{};
        r.eax = 0x03;
        pc_soft_int(0x33, r);
        seen.push_back(int(uint16_t(r.ebx)));
        EXPECT_EQ(uint16_t(r.ecx), 353);
        EXPECT_EQ(uint16_t(r.edx), 368);
    }
    EXPECT_EQ(seen, (std::vector<int>{kMouseLeft, 0, 0})) << "down once, then up";

    setenv("VK_PC_DISPLAY", "none", 1);
    pc_window_start();
}

// The window presents a frame only when the card's picture or palette differs from the one it
// shows: a screen that waits costs no drawing. Each row changes the card one way.
TEST(Window, PresentsOnlyWhatChanged) {
    if (!openWindow()) GTEST_SKIP() << "no SDL video driver";
    auto bank = [](int number) {
        RealModeRegs b{};
        b.eax = 0x4F05;
        b.ebx = 0; // window A, set
        b.edx = uint32_t(number);
        pc_soft_int(0x10, b);
    };
    uint8_t* window_a = pc_memory() + 0xA0000;
    struct Case {
        const char* why;
        void (*change)(uint8_t* window_a, void (*bank)(int));
        bool presented;
    } cases[] = {
        {"nothing changed", [](uint8_t*, void (*)(int)) {}, false},
        {"a pixel written through the window", [](uint8_t* a, void (*)(int)) { a[100] ^= 0x5A; },
         true},
        {"the same value written again", [](uint8_t* a, void (*)(int)) { a[100] = a[100]; }, false},
        {"a pixel in the next bank, after a switch",
         [](uint8_t* a, void (*set_bank)(int)) {
             set_bank(1);
             a[7] ^= 0x33;
             set_bank(0);
         },
         true},
        {"a palette entry",
         [](uint8_t*, void (*)(int)) {
             RealModeRegs p{};
             p.eax = 0x1010;
             p.ebx = 9;
             p.ecx = 0x2A15;
             p.edx = 0x3F00;
             pc_soft_int(0x10, p);
         },
         true},
    };
    // Let the first frame go out, then look at each change after a few frame times.
    auto settle = [] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
        while (std::chrono::steady_clock::now() < end) pc_poll();
    };
    settle();
    for (const Case& c : cases) {
        const long before = pc_window_presents();
        c.change(window_a, +bank);
        settle();
        EXPECT_EQ(pc_window_presents() - before, c.presented ? 1 : 0) << c.why;
    }
    setenv("VK_PC_DISPLAY", "none", 1);
    pc_window_start();
}

// While a program the client started runs, the window is that program's: what is typed or
// clicked in it reaches the client neither then nor after, a button the client saw go down
// before still comes up, and a close is told once the program has ended.
TEST(Window, WhileAProgramRunsItsInputIsNotTheClients) {
    if (!openWindow()) GTEST_SKIP() << "no SDL video driver";
    pc_input_reset();
    pc_mouse_move_to(200, 100);
    pc_mouse_set_buttons(kMouseLeft); // held when the program starts
    RealModeRegs read{};
    read.eax = 0x03;
    pc_soft_int(0x33, read);
    ASSERT_EQ(pc_mouse_buttons(), kMouseLeft);

    const std::string dir = ::testing::TempDir() + "vk_window_game_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string hold = dir + "/hold";
    ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
    const std::string game = VK_BINARY_DIR "/peers/vk_testgame", held = "hold=" + hold;
    const char* args[] = {game.c_str(), held.c_str(), nullptr};
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    // The player's input comes while the program waits on its pipe; the pipe opened lets it end.
    std::thread player([&] {
        std::vector<SDL_Event> events = {key_event(SDLK_a), key_event(SDLK_RETURN),
                                         text_event("abc"), motion_event(351, 427)};
        for (Uint8 button : {SDL_BUTTON_RIGHT, SDL_BUTTON_LEFT})
            for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
                events.push_back(button_event(type, button, 351, 427));
        events.push_back(quit_event());
        events.push_back(quit_event()); // asked twice, passed on once
        for (SDL_Event& e : events) SDL_PushEvent(&e);
        const int fd = ::open(hold.c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    });
    PcSpawnReason reason = kSpawnOther;
    const int status = pc_spawn_wait(args, &reason);
    player.join();
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reason, kSpawnRan);
    // The client goes on: what the window still holds is taken as at any time.
    EXPECT_TRUE(poll_until([] {
        SDL_PumpEvents();
        return !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }));

    std::vector<int> keys;
    while (pc_key_queued() > 0) keys.push_back(pc_read_key());
    EXPECT_EQ(keys, std::vector<int>{}) << "nothing typed";
    EXPECT_EQ(g_closes, 1) << "the close told, once";
    std::vector<int> buttons;
    while (pc_mouse_buttons_pending()) {
        RealModeRegs r{};
        r.eax = 0x03;
        pc_soft_int(0x33, r);
        buttons.push_back(int(uint16_t(r.ebx)));
    }
    EXPECT_EQ(buttons, std::vector<int>{0}) << "the held button up, and no click";
    EXPECT_EQ(pc_mouse_x(), 200);
    EXPECT_EQ(pc_mouse_y(), 100);

    setenv("VK_PC_DISPLAY", "none", 1);
    pc_window_start();
}
