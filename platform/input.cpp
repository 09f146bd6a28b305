#include "platform/input.h"
#include "platform/clock.h"
#include "platform/dpmi.h"
#include "platform/poll.h"
#include "platform/script.h"
#include "platform/window.h"

#include <cstdlib>
#include <cstring>
#include <deque>

// The devices, divided as: the mouse driver; the console keyboard and the keyboard BIOS; asks
// and the idle wait; start-up.

namespace {

struct Mouse {
    bool present = true;
    int x = kMouseWidth / 2, y = kMouseHeight / 2;
    int buttons = 0;
    int motion_x = 0, motion_y = 0; // counts since the program last read them
    bool motion_pending = false;
    bool buttons_pending = false;
};
Mouse g_mouse;

std::deque<uint8_t> g_keys;
int g_typematic_delay = -1, g_typematic_rate = -1;

long g_idle_asks = 0;
long g_idle_waits = 0;
int g_quiet = 0; // quiet asks in a row

// The program may still be working through what it holds inside (messages its screens wrote
// to each other, answers it hands out one a turn) while it asks with nothing queued here; none
// of that shows from below. So the wait comes only after a run of quiet asks, and every
// wake-up starts the run again. Such work runs on for some tens of asks (a search's rows, a
// form's answers); fewer made those screens wait for the clock's next second at each step.
// A run costs well under a millisecond, once or twice a second while nothing happens.
constexpr int kQuietAsks = 128;
PcIdleWait g_idle_wait = nullptr;

int clamp(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

int16_t counts(int v) {
    return int16_t(clamp(v, -32768, 32767));
}

void set16(uint32_t& reg, uint16_t v) {
    reg = (reg & 0xFFFF0000u) | v;
}

// ---- mouse driver ----------------------------------------------------------------------------

void int33(RealModeRegs& r, void*) {
    uint16_t function = uint16_t(r.eax);
    switch (function) {
    case 0x00: // reset: is a mouse there, and how many buttons
        if (!g_mouse.present) {
            set16(r.eax, 0);
            break;
        }
        g_mouse.x = kMouseWidth / 2;
        g_mouse.y = kMouseHeight / 2;
        g_mouse.motion_x = g_mouse.motion_y = 0;
        g_mouse.motion_pending = false;
        set16(r.eax, 0xFFFF);
        set16(r.ebx, 2);
        break;
    case 0x03: // button status and the driver's position
        pc_input_ask(false);
        set16(r.ebx, uint16_t(g_mouse.buttons));
        g_mouse.buttons_pending = false;
        set16(r.ecx, uint16_t(g_mouse.x));
        set16(r.edx, uint16_t(g_mouse.y));
        break;
    case 0x0B: // motion since the last call, which the read resets
        pc_input_ask(true);
        set16(r.ecx, uint16_t(counts(g_mouse.motion_x)));
        set16(r.edx, uint16_t(counts(g_mouse.motion_y)));
        g_mouse.motion_x = g_mouse.motion_y = 0;
        g_mouse.motion_pending = false;
        break;
    default:
        break; // show, hide and the rest change nothing: the client draws its own cursor
    }
}

// ---- keyboard BIOS ---------------------------------------------------------------------------

void int16(RealModeRegs& r, void*) {
    if (uint16_t(r.eax) == 0x0305) {
        g_typematic_delay = uint8_t(r.ebx >> 8);
        g_typematic_rate = uint8_t(r.ebx) & 0x1F;
    }
}

bool nothing_queued() {
    return g_keys.empty() && !g_mouse.motion_pending && !g_mouse.buttons_pending;
}

} // namespace

void pc_mouse_move(int dx, int dy) {
    g_mouse.motion_x += dx;
    g_mouse.motion_y += dy;
    g_mouse.x = clamp(g_mouse.x + dx, 0, kMouseWidth - 1);
    g_mouse.y = clamp(g_mouse.y + dy, 0, kMouseHeight - 1);
    if (dx || dy) g_mouse.motion_pending = true;
}

void pc_mouse_move_to(int x, int y) {
    x = clamp(x, 0, kMouseWidth - 1);
    y = clamp(y, 0, kMouseHeight - 1);
    pc_mouse_move(x - g_mouse.x, y - g_mouse.y);
}

void pc_mouse_set_buttons(int bits) {
    g_mouse.buttons = bits & 7;
    g_mouse.buttons_pending = true;
}
int pc_mouse_x() {
    return g_mouse.x;
}
int pc_mouse_y() {
    return g_mouse.y;
}
int pc_mouse_buttons() {
    return g_mouse.buttons;
}
bool pc_mouse_motion_pending() {
    return g_mouse.motion_pending;
}
bool pc_mouse_buttons_pending() {
    return g_mouse.buttons_pending;
}
void pc_mouse_set_present(bool present) {
    g_mouse.present = present;
}

// ---- console keyboard ------------------------------------------------------------------------

int pc_key_ready() {
    pc_input_ask(false);
    return g_keys.empty() ? 0 : 1;
}

int pc_read_key() {
    // The console waits for a key. Here only the window or a script can bring one, so without
    // either nobody can type and the read gives 0 rather than hang. The wait is a loop of asks,
    // so a script moves on and the window's events come in.
    while (g_keys.empty()) {
        pc_input_ask(true);
        if (g_keys.empty() && !pc_script_active() && !pc_window_open()) return 0;
    }
    uint8_t b = g_keys.front();
    g_keys.pop_front();
    return b;
}

void pc_key_push(uint8_t byte) {
    g_keys.push_back(byte);
}
void pc_key_push_extended(uint8_t scan) {
    g_keys.push_back(0);
    g_keys.push_back(scan);
}
int pc_key_queued() {
    return int(g_keys.size());
}
int pc_typematic_delay() {
    return g_typematic_delay;
}
int pc_typematic_rate() {
    return g_typematic_rate;
}

// ---- asks --------------------------------------------------------------------------------------

void pc_input_ask(bool may_wait) {
    pc_poll(); // window events come in here
    if (pc_script_active()) pc_script_step();
    if (!nothing_queued()) {
        pc_poll_busy(); // input for the program: it will have work, and draw
        g_quiet = 0;
        return;
    }
    ++g_idle_asks;
    // Blocked only when the layer's whole poll moved nothing (no line activity, no window
    // event) and nothing is queued for the program; what else could wake it, the script's
    // next step included, the wait itself asks of the devices.
    if (!may_wait) return;
    if (!pc_idle_pass()) {
        g_quiet = 0;
        return;
    }
    if (++g_quiet < kQuietAsks) return;
    const int woke = g_idle_wait ? g_idle_wait() : pc_wait();
    if (woke) {
        ++g_idle_waits;
        g_quiet = 0;
    }
}

long pc_input_idle_asks() {
    return g_idle_asks;
}
void pc_set_idle_wait(PcIdleWait wait) {
    g_idle_wait = wait;
}
long pc_idle_waits() {
    return g_idle_waits;
}

void pc_input_reset() {
    g_keys.clear();
    g_quiet = 0;
    g_mouse = Mouse{};
}

// ---- start-up ----------------------------------------------------------------------------------

void pc_input_start() {
    pc_set_rm_handler(0x33, int33, nullptr);
    pc_set_rm_handler(0x16, int16, nullptr);
    const char* mouse = std::getenv("VK_PC_MOUSE");
    if (mouse && std::strcmp(mouse, "none") == 0) g_mouse.present = false;
}
