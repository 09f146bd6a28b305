#include "message/pump.h"

#include "base/ErrorList.h"
#include "base/log.h"
#include "message/Bus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/Process.h"
#include "platform/poll.h"

#include <ostream>

namespace {
const Process* g_serving = nullptr;
} // namespace

void pumpServe(Process* process, Message* message) {
    const Process* outer = g_serving;
    g_serving = process;
    process->service(message);
    g_serving = outer;
}

const Process* pumpServing() {
    return g_serving;
}

void pump(Bus* bus) {
    if (!bus || bus->ready() <= 0) return;
    Message* message = bus->read();
    if (!message) return;
    // The mouse's source has a move at every turn, moved or not: that one is work only with
    // more behind it (a press or a release waiting its turn); a real move the driver tells.
    if (message->kind() != kind::Mmouse_move || bus->ready() > 0) pc_program_work();
    Process* process = bus->route(*message);
    if (traceStream && message->kind() != kind::Mmouse_move) {
        *traceStream << *message;
        if (process && process->name().length() > 0) *traceStream << '(' << process->name() << ')';
        *traceStream << '\n';
    }
    if (process) pumpServe(process, message);
    delete message;
}

int loopExitCode(int requestedCode, const ErrorList& endpointErrors) {
    if (requestedCode == 0 && endpointErrors.lastResult() != 0) return 1;
    return requestedCode;
}
