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
    int buttons = 0;                // what button status reports now
    std::deque<int> button_changes; // states the program has not been shown yet, oldest first
    int motion_x = 0, motion_y = 0; // counts since the program last read them
    bool motion_pending = false;
};
Mouse g_mouse;

std::deque<uint8_t> g_keys;
int g_typematic_delay = -1, g_typematic_rate = -1;

long g_idle_asks = 0;
long g_idle_waits = 0;

// Whether the program has work of its own. What came from below (bytes, events, a wake) and
// what it served itself (messages between its processes, which the pump reports) both count.
// Some of its work shows neither way for a few turns of its loop: the mouse's events wait in
// the toolkit's own queue for the mouse's turn, and a long message is read from the driver's
// ring a piece a turn before it is handed on. So the program has done its work once the spells
// between its last idle asks held nothing new for a few turns of its loop (two turns of the
// main loop hold three idle asks, a turn of a wait for the service three); measured on the
// log-on over a paced line, fewer spells than kPcSettledSpells made it wait with work in hand.
struct Settling {
    long seen = -1;       // activity and the program's work at the last idle ask
    int quiet_spells = 0; // spells in a row, up to that ask, that held nothing new
};
Settling g_settling;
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
        // One change a call: a press and its release that came together are both seen.
        if (!g_mouse.button_changes.empty()) {
            g_mouse.buttons = g_mouse.button_changes.front();
            g_mouse.button_changes.pop_front();
            pc_poll_busy(); // the program has a press or a release to act on
        }
        set16(r.ebx, uint16_t(g_mouse.buttons));
        set16(r.ecx, uint16_t(g_mouse.x));
        set16(r.edx, uint16_t(g_mouse.y));
        break;
    case 0x0B: // motion since the last call, which the read resets
        pc_input_ask(true);
        set16(r.ecx, uint16_t(counts(g_mouse.motion_x)));
        set16(r.edx, uint16_t(counts(g_mouse.motion_y)));
        if (g_mouse.motion_pending) pc_poll_busy(); // the pointer is drawn where it went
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
    return g_keys.empty() && !g_mouse.motion_pending && g_mouse.button_changes.empty();
}

// At an idle ask: true once the program has gone round its loop with nothing new.
bool settled() {
    Settling& s = g_settling;
    const long now = pc_activity() + pc_program_works();
    s.quiet_spells = now == s.seen ? s.quiet_spells + 1 : 0;
    s.seen = now;
    return s.quiet_spells >= kPcSettledSpells;
}

void unsettle() {
    g_settling.quiet_spells = 0;
}

// DOS's release of the time slice (int 2Fh, 1680h), which a loop that polls calls on a turn
// that found nothing: an idle ask like the main loop's motion read. AL 0 says it is supported.
void int2f(RealModeRegs& r, void*) {
    if (uint16_t(r.eax) != 0x1680) return;
    pc_input_ask(true);
    r.eax &= 0xFFFFFF00u;
}

} // namespace

void pc_mouse_move(int dx, int dy) {
    g_mouse.motion_x += dx;
    g_mouse.motion_y += dy;
    g_mouse.x = clamp(g_mouse.x + dx, 0, kMouseWidth - 1);
    g_mouse.y = clamp(g_mouse.y + dy, 0, kMouseHeight - 1);
    if (dx || dy) {
        g_mouse.motion_pending = true;
        pc_poll_busy();
    }
}

void pc_mouse_move_to(int x, int y) {
    x = clamp(x, 0, kMouseWidth - 1);
    y = clamp(y, 0, kMouseHeight - 1);
    pc_mouse_move(x - g_mouse.x, y - g_mouse.y);
}

void pc_mouse_set_buttons(int bits) {
    g_mouse.button_changes.push_back(bits & 7);
    pc_poll_busy();
}
int pc_mouse_x() {
    return g_mouse.x;
}
int pc_mouse_y() {
    return g_mouse.y;
}
int pc_mouse_buttons() {
    return g_mouse.button_changes.empty() ? g_mouse.buttons : g_mouse.button_changes.back();
}
bool pc_mouse_motion_pending() {
    return g_mouse.motion_pending;
}
bool pc_mouse_buttons_pending() {
    return !g_mouse.button_changes.empty();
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
    pc_poll_busy(); // a key for the program to act on
    return b;
}

void pc_key_push(uint8_t byte) {
    g_keys.push_back(byte);
    pc_poll_busy();
}
void pc_key_push_extended(uint8_t scan) {
    g_keys.push_back(0);
    g_keys.push_back(scan);
    pc_poll_busy();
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
    if (nothing_queued()) ++g_idle_asks;
    // Blocked only once the program has nothing of its own left to do. Input that comes, and
    // input the program takes, is work (each counts as activity); input it leaves queued, as
    // keys typed while it waits for the service, is not. What else could wake it (a line byte
    // at its time, a timer, the script's next step, a window event) the wait asks of the
    // devices.
    if (!may_wait || !settled()) return;
    // The program has done what the script's last step gave it: a script's wait is over.
    if (pc_script_active() && pc_script_settled()) {
        unsettle();
        return;
    }
    const int woke = g_idle_wait ? g_idle_wait() : pc_wait();
    if (woke) ++g_idle_waits;
    // What the wake brought, the program takes on its next turns: the spell starts again.
    g_settling.seen = pc_activity() + pc_program_works();
    unsettle();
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
    g_settling = Settling{};
    g_mouse = Mouse{};
}

// ---- start-up ----------------------------------------------------------------------------------

void pc_input_start() {
    pc_set_rm_handler(0x33, int33, nullptr);
    pc_set_rm_handler(0x16, int16, nullptr);
    pc_set_rm_handler(0x2F, int2f, nullptr);
    const char* mouse = std::getenv("VK_PC_MOUSE");
    if (mouse && std::strcmp(mouse, "none") == 0) g_mouse.present = false;
}
