// The client's frame, apart from main itself: the program-wide objects, the main loop, the
// idle routine of the stack's waits, the binding of the stack description, the break handler
// and what the display's loss does.
#include "screens/client.h"

#include "base/Error.h"
#include "base/ErrorList.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/pump.h"
#include "platform/spawn.h"
#include "service/api.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/KeyboardBus.h"
#include "ui/MouseBus.h"
#include "ui/mouse.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

Param* param = nullptr;
KeyboardBus* keyboardBus = nullptr;
// mouseBus, the "M" endpoint, is the toolkit's own (ui/MouseBus).
QueueBus* localBus = nullptr;
ErrorList* screenErrors = nullptr;
int lineLost = 0;
int serviceUnavailable = 0;
Button* dialCancelButton = nullptr;
Address boardAddress;
DialParams dialParams{0, nullptr, 0, 0, 0, 0, 10, "", "atdt", ""};

namespace {
// The copies dialParams points at, made afresh at every binding.
std::string g_init;
std::string g_number;
} // namespace

void runMainLoop() {
    Bus* const sources[2] = {keyboardBus, mouseBus};
    for (int turn = 0;; turn ^= 1) {
        const int bits = vkPoll();
        if (bits & 1) lineLost = 1;
        if (bits & 4) serviceUnavailable = 1;
        vkDispatch();
        mouse_poll();
        // What a process writes to "L" while serving is delivered in this same pass.
        while (localBus->ready() > 0 && screenErrors->lastResult() == 0) pump(localBus);
        if (screenErrors->lastResult() != 0 || errorObject->exitRequested()) return;
        pump(sources[turn]);
    }
}

int dialIdlePump() {
    // After Ctrl-C no wait goes on: not the dial, not a reply, not the hang-up's drain of a
    // link whose far end has gone quiet.
    if (vkAbortFlag.load()) return -1;
    if (!mouseBus) return 0;
    mouse_poll();
    while (mouseBus->ready() > 0) {
        const std::unique_ptr<Message> message(mouseBus->read());
        if (!message) continue;
        if (auto* move = message_cast<Mmouse_move>(message.get())) {
            if (displaySet && displaySet->display)
                (void)displaySet->display->MoveCursor(Point(move->x, move->y));
        } else if (auto* down = message_cast<Mmouse_ldown>(message.get())) {
            // Taken on the press: the release may never come while the wait goes on.
            if (dialCancelButton && dialCancelButton->HitTest(Point(down->x, down->y))) return -1;
        }
    }
    return 0;
}

int bindDialStack(int argc, char** argv) {
    dial_idle_routine = dialIdlePump;
    if (argc != 0) dialParams.argc = argc;
    if (argv) dialParams.argv = argv;
    dialParams.port = int16_t(param->port - 1);
    dialParams.irq = uint16_t(param->irq);
    dialParams.base = uint16_t(param->addr);
    dialParams.speed = param->speed;
    dialParams.timeout = 10;
    g_init = param->modemInit.c_str();
    g_number = std::string(param->dialPrefix.c_str()) + param->dialNumber.c_str();
    dialParams.init = g_init.c_str();
    dialParams.dial = "atdt";
    dialParams.number = g_number.c_str();
    return build_comm_stack(&dialParams) != 0 ? -1 : 0;
}

namespace {
// Every wait ends, and the main loop with the code; also from the break handler.
void endEveryWait(int32_t code) {
    vkAbort();
    if (errorObject)
        errorObject->quit(code);
    else
        std::_Exit(code); // nothing is built yet, so nothing to hang up
}
} // namespace

void onBreakSignal(int signal) {
    std::signal(signal, onBreakSignal);
    // A game running now was the program the key reached on the PC: it is stopped too, and
    // the program ends once it has.
    (void)pc_spawn_pass_stop(signal);
    endEveryWait(2);
}

void onStopSignal(int signal) {
    if (pc_spawn_pass_stop(signal) == 0) {
        // No game: the signal ends the program at once, as it always has.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    std::signal(signal, onStopSignal);
    // The game has it; once the game has ended, the call is hung up and the program ends with
    // the code a shell gives for the signal.
    endEveryWait(128 + signal);
}

void onDisplayLost() {
    endEveryWait(1);
}

void onWindowClose() {
    endEveryWait(0);
}

Param* rebuildParam() {
    auto* fresh = new Param;
    // The options given at start hold for the whole run; the files still win over them.
    fresh->parseArgs(dialParams.argc, dialParams.argv);
    (void)fresh->read();
    (void)fresh->readUsers();
    return fresh;
}
