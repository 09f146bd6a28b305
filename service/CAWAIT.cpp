/*
 * Blocks on the link vkC, taking at most one message a turn. A matching kind ends the wait, other
 * kinds go to the caller's callback, and an empty turn checks for link failure, abort and the
 * deadline before polling. The message that ended a wait stays in g_kept until the next wait on a
 * live link frees it, so a caller has to finish with it first.
 */
#include "service/CAWAIT.h"

#include "base/ErrorList.h"
#include "base/log.h"
#include "message/FramedBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "platform/clock.h"
#include "platform/softint.h"
#include "service/api.h"

#include <ostream>

namespace {
Message* g_kept = nullptr;
bool g_timedOut = false;
} // namespace

Message* cawait_message() {
    return g_kept;
}

bool cawait_timed_out() {
    return g_timedOut;
}

int32_t CAWAIT(uint16_t kind, Process* process, CawaitPoll poll, CawaitService aservice) {
    g_timedOut = false;
    if (!vkC) return -1;
    delete g_kept;
    g_kept = nullptr;
    // Fixed once at the start, so messages of other kinds do not extend it.
    const std::time_t deadline = pc_time() + vkWaitLimits.reply;
    for (;;) {
        Message* message = vkC->wait(0);
        const bool errors = vkC->errors() && vkC->errors()->lastResult() != 0;
        if (!message || errors) {
            if (message || errors) {
                delete message;
                return -1;
            }
            if (vkC->failed()) return -1;
            if (vkAbortFlag.load()) return -1;
            if (pc_time() >= deadline) {
                g_timedOut = true;
                vkErrorText = vkTextTimedOut;
                logStream << "CAWAIT timed out waiting for " << messageName(kind) << std::endl;
                return -1;
            }
            if (poll) {
                int32_t result = poll(process);
                if (result != 0) return result;
            }
            // Nothing came this turn: the machine may let time pass until something can.
            dos_release_time_slice();
            continue;
        }
        logStream << "CAWAIT got: " << *message << std::endl;
        if (message->kind() == kind) {
            g_kept = message;
            return 0;
        }
        // A nonzero result ends the wait and keeps the message for cawait_message. After zero the
        // message is deleted below, so the callback must not hold on to the pointer.
        if (aservice) {
            int32_t result = aservice(message, process);
            if (result != 0) {
                g_kept = message;
                return result;
            }
        }
        logStream << "CAWAIT saw unexpected message: " << *message << std::endl;
        delete message;
    }
}
