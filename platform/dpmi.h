// The extender's DPMI host as the program sees it: memory locking, DOS memory and the
// simulation of real-mode interrupts. Real-mode interrupts are answered by emulated devices
// (video BIOS, mouse driver, the real-mode serial handler) that register a handler per vector.
#pragma once
#include <cstdint>

// The DPMI real-mode call structure: 32-bit EDI..EAX, then 16-bit flags and segments; 50 bytes.
#pragma pack(push, 1)
struct RealModeRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegs) == 50);

constexpr uint16_t kCarryFlag = 0x0001;

using RealModeHandler = void (*)(RealModeRegs& regs, void* context);

// Device side: claim a real-mode interrupt vector (null handler releases it).
void pc_set_rm_handler(uint8_t vector, RealModeHandler handler, void* context);

// DPMI 0300h: simulate a real-mode interrupt. Returns 0; an interrupt with no handler sets
// the carry flag and logs once, as an unanswered call should be loud rather than guessed.
int dpmi_simulate_rm_int(uint8_t vector, RealModeRegs& regs);

// DPMI 0100h: allocate DOS memory. Returns 0 with the segment, or -1 (carry set on the PC).
int dpmi_alloc_dos(uint16_t paragraphs, uint16_t* segment);
int dpmi_free_dos(uint16_t segment);

// DPMI 0600h / 0601h: lock and unlock a linear region. Always granted unless a test injects a
// failure; every call is recorded so tests can check what a driver locked.
int dpmi_lock_linear(const void* address, uint32_t length);
int dpmi_unlock_linear(const void* address, uint32_t length);

struct DpmiLockCall {
    bool lock; // true for 0600h, false for 0601h
    const void* address;
    uint32_t length;
};
int dpmi_lock_call_count();
const DpmiLockCall& dpmi_lock_call(int index);
void dpmi_clear_lock_calls();
void dpmi_fail_locks(int count); // the next count lock or unlock calls fail
