// Software interrupts issued in protected mode with registers only. The extender passes them to
// the real-mode handler of the vector: the general registers and the flags go across and come
// back; segment registers do not, so a call that needs a buffer goes through
// dpmi_simulate_rm_int with a conventional-memory block instead.
#pragma once
#include "platform/dpmi.h"

#include <cstdint>

// Issues interrupt `vector` with the registers in `regs` and leaves the answer there. Returns 0;
// an interrupt nobody answers sets the carry flag, as dpmi_simulate_rm_int does.
int pc_soft_int(uint8_t vector, RealModeRegs& regs);

// DOS's release of the time slice (int 2Fh, function 1680h): a loop that polls calls it on a
// turn that found nothing, so that the machine may let time pass until something can come.
inline void dos_release_time_slice() {
    RealModeRegs r{};
    r.eax = 0x1680;
    (void)pc_soft_int(0x2F, r);
}
