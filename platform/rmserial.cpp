/*
 * Answers calls to one real-mode interrupt vector: function 0 hands out the addresses of two
 * rings, functions 1 to 3 return 0 or an error queued beforehand, and other numbers fail with
 * carry set. Installing allocates the rings once and hooks the vector; each call handled is then
 * recorded with its input and answer. The state is shared, so rings, recorded calls and queued
 * errors outlive a removal.
 */
#include "platform/rmserial.h"
#include "platform/dpmi.h"
#include "platform/memory.h"

#include <cstring>
#include <vector>

namespace {
struct RmSerial {
    int vector = -1;
    uint16_t tx_segment = 0, rx_segment = 0; // the handler's own rings
    bool override_rings = false;
    uint32_t tx_linear = 0, rx_linear = 0;
    std::vector<RmSerialCall> calls;
    int fail_count[4] = {};
    uint16_t fail_error[4] = {};
} g_rm;

void set_size(uint32_t linear) {
    uint8_t* p = pc_linear_ptr(linear, 2);
    if (!p) return;
    int16_t size = kRmRingSize;
    std::memcpy(p, &size, 2);
}

void ensure_rings() {
    if (g_rm.tx_segment) return;
    // Adding 15 rounds up to whole paragraphs: a total of 100 bytes gives 115 / 16 = 7.
    uint16_t paragraphs = uint16_t((10 + kRmRingSize + 2 + 15) / 16);
    g_rm.tx_segment = pc_dos_alloc(paragraphs);
    g_rm.rx_segment = pc_dos_alloc(paragraphs);
    for (uint16_t seg : {g_rm.tx_segment, g_rm.rx_segment}) {
        if (!seg) continue;
        std::memset(pc_real_ptr(seg, 0), 0, size_t(paragraphs) * 16);
        set_size(pc_linear(seg, 0));
    }
}

void handler(RealModeRegs& regs, void*) {
    // Copied before the answers overwrite the registers.
    RmSerialCall call{uint16_t(regs.eax), uint16_t(regs.ebx), uint16_t(regs.ecx),
                      uint16_t(regs.edx), 0};
    regs.flags &= uint16_t(~kCarryFlag);
    int function = call.ax;
    uint16_t answer = 0;
    if (function == 0) {
        uint32_t tx = g_rm.tx_linear, rx = g_rm.rx_linear;
        if (!g_rm.override_rings) {
            tx = pc_linear(g_rm.tx_segment, 0);
            rx = pc_linear(g_rm.rx_segment, 0);
            // Written again at each such call, so a caller that overwrote the size still gets it
            // right; rings set from outside go out untouched.
            set_size(tx);
            set_size(rx);
        }
        // Splits a linear address into segment and offset: 0x12345 becomes 0x1234 and 5.
        regs.eax = tx >> 4;
        regs.ebx = tx & 15;
        regs.ecx = rx >> 4;
        regs.edx = rx & 15;
        answer = uint16_t(regs.eax);
    } else if (function >= 1 && function <= 3) {
        if (g_rm.fail_count[function] > 0) {
            // Each queued error serves one call; at 0 the function succeeds again.
            --g_rm.fail_count[function];
            answer = g_rm.fail_error[function];
        }
        regs.eax = answer;
    } else {
        answer = 0xFFFF;
        regs.eax = answer;
        regs.flags |= kCarryFlag;
    }
    call.answer = answer;
    g_rm.calls.push_back(call);
}
} // namespace

void rmserial_install(uint8_t vector) {
    // Only one vector is remembered, so the earlier one must be unhooked before its number is
    // lost.
    rmserial_remove();
    ensure_rings();
    g_rm.vector = vector;
    pc_set_rm_handler(vector, handler, nullptr);
}

void rmserial_remove() {
    if (g_rm.vector >= 0) pc_set_rm_handler(uint8_t(g_rm.vector), nullptr, nullptr);
    g_rm.vector = -1;
}

int rmserial_vector() {
    return g_rm.vector;
}
int rmserial_call_count() {
    return int(g_rm.calls.size());
}
const RmSerialCall& rmserial_call(int index) {
    // The index must be below the call count, and the reference holds only until another call is
    // recorded or the list is cleared.
    return g_rm.calls[size_t(index)];
}
void rmserial_clear_calls() {
    g_rm.calls.clear();
    for (int i = 0; i < 4; ++i) g_rm.fail_count[i] = 0;
}
void rmserial_fail(int function, uint16_t error, int count) {
    if (function < 1 || function > 3) return;
    g_rm.fail_count[function] = count;
    g_rm.fail_error[function] = error;
}
void rmserial_set_rings(uint32_t tx_linear, uint32_t rx_linear) {
    g_rm.override_rings = true;
    g_rm.tx_linear = tx_linear;
    g_rm.rx_linear = rx_linear;
}
void rmserial_reset_rings() {
    g_rm.override_rings = false;
}
uint32_t rmserial_tx_linear() {
    return pc_linear(g_rm.tx_segment, 0);
}
uint32_t rmserial_rx_linear() {
    return pc_linear(g_rm.rx_segment, 0);
}
