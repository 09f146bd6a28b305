// The PC's input devices: the mouse driver behind int 33h and the keyboard as the DOS console
// reads it. A person drives them through the window, a test through a script or the calls
// below. Every read the program makes is an "ask" for input: the layer polls its devices there,
// lets a script take its next step, and, when nothing at all is happening, blocks in the
// layer's wait until something can have work for the program (a line byte, a window event,
// the script's next step, a timer), so that an idle client uses almost no processor.
#pragma once
#include <cstdint>

// ---- mouse driver (int 33h: 0 reset, 3 button status, 0Bh motion counters) ------------------
// The driver keeps its own position on a 640x480 screen, which is what the client clamps to, so
// that a move to a point gives the client the motion that takes its pointer there.
constexpr int kMouseWidth = 640;
constexpr int kMouseHeight = 480;
constexpr int kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 4;

void pc_mouse_move(int dx, int dy);  // raw motion counts
void pc_mouse_move_to(int x, int y); // to a screen point (kept on the screen)
void pc_mouse_set_buttons(int bits); // the buttons now held
int pc_mouse_x();
int pc_mouse_y();
int pc_mouse_buttons();
bool pc_mouse_motion_pending();          // motion the program has not read yet
bool pc_mouse_buttons_pending();         // a button change the program has not read yet
void pc_mouse_set_present(bool present); // false: reset reports no mouse (VK_PC_MOUSE=none)

// ---- console keyboard ------------------------------------------------------------------------
int pc_key_ready();                      // DOS 0Bh: 1 when a byte is waiting
int pc_read_key();                       // DOS 08h: waits for a byte and reads it, no echo
void pc_key_push(uint8_t byte);          // an ordinary key
void pc_key_push_extended(uint8_t scan); // an extended key: a zero byte, then its scan code
int pc_key_queued();                     // bytes waiting

// ---- the keyboard BIOS (int 16h 0305h: repeat delay and rate) --------------------------------
int pc_typematic_delay(); // last delay code set, -1 before any
int pc_typematic_rate();

// ---- asks and the idle wait -------------------------------------------------------------------
// Called by every read of a device: polls the layer, steps the script and, for the reads that
// come once per turn of the main loop (may_wait), waits when several turns in a row found
// nothing to do.
void pc_input_ask(bool may_wait);
// Idle asks in a row, each with nothing new since the last, after which the program has done
// its work and an ask may wait.
constexpr int kPcSettledSpells = 8;
long pc_input_idle_asks(); // asks that found nothing queued, since start
// The wait of an idle ask: pc_wait() unless a test puts its own in, to see when the layer
// would wait. Gives 1 when it waited, 0 when it did not. Null restores pc_wait().
using PcIdleWait = int (*)();
void pc_set_idle_wait(PcIdleWait wait);
long pc_idle_waits(); // idle asks that waited, since start

void pc_input_reset(); // empties the queues, centres the mouse, releases the buttons
// Fits the mouse driver (int 33h) and the keyboard BIOS (int 16h); VK_PC_MOUSE=none leaves the
// mouse out. Called by pc_start.
void pc_input_start();
