/*
 * Keeps one handler slot per real-mode vector and passes each simulated interrupt to its device
 * with the caller's registers, which the handler changes in place. DOS memory requests go on to
 * the platform's allocator. Locks and unlocks only enter a shared log and draw on one count of
 * injected failures.
 */
#include "platform/dpmi.h"
#include "platform/memory.h"
#include "platform/portio.h"

#include <cstdio>
#include <vector>

namespace {
struct HandlerSlot {
    RealModeHandler handler = nullptr;
    void* context = nullptr;
};
HandlerSlot g_handlers[256];
bool g_warned[256];
std::vector<DpmiLockCall> g_lock_calls;
int g_fail_locks = 0;

int record_lock(bool lock, const void* address, uint32_t length) {
    // Logged before the failure check, so refused calls count too.
    g_lock_calls.push_back({lock, address, length});
    if (g_fail_locks > 0) {
        --g_fail_locks;
        return -1;
    }
    return 0;
}
} // namespace

void pc_set_rm_handler(uint8_t vector, RealModeHandler handler, void* context) {
    g_handlers[vector] = {handler, context};
}

int dpmi_simulate_rm_int(uint8_t vector, RealModeRegs& regs) {
    // The real-mode serial handler belongs to the machine: a program whose first touch of the
    // serial side is this call (before any port access) finds it installed all the same.
    pc_devices_init();
    const HandlerSlot& slot = g_handlers[vector];
    if (!slot.handler) {
        if (!g_warned[vector]) {
            std::fprintf(stderr, "platform: unhandled real-mode interrupt %02Xh\n", vector);
            g_warned[vector] = true;
        }
        // The return value stays 0 here, so a caller learns of the missing handler only from the
        // carry flag. The warning comes once per vector, the carry every time.
        regs.flags |= kCarryFlag;
        return 0;
    }
    slot.handler(regs, slot.context);
    return 0;
}

int dpmi_alloc_dos(uint16_t paragraphs, uint16_t* segment) {
    uint16_t seg = pc_dos_alloc(paragraphs);
    // Segment 0 means that the allocation failed; *segment is then left as it was.
    if (seg == 0) return -1;
    *segment = seg;
    return 0;
}

int dpmi_free_dos(uint16_t segment) {
    return pc_dos_free(segment);
}

int dpmi_lock_linear(const void* address, uint32_t length) {
    return record_lock(true, address, length);
}
int dpmi_unlock_linear(const void* address, uint32_t length) {
    return record_lock(false, address, length);
}
int dpmi_lock_call_count() {
    return int(g_lock_calls.size());
}
const DpmiLockCall& dpmi_lock_call(int index) {
    // The index must be below dpmi_lock_call_count(). The reference lasts only until the log is
    // cleared or grows, as a further lock or unlock may move the entries.
    return g_lock_calls[size_t(index)];
}
void dpmi_clear_lock_calls() {
    g_lock_calls.clear();
}
void dpmi_fail_locks(int count) {
    g_fail_locks = count;
}
