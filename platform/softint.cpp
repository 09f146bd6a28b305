#include "platform/softint.h"

int pc_soft_int(uint8_t vector, RealModeRegs& regs) {
    // Segment registers are protected-mode selectors here and mean nothing in real mode: the
    // handler sees them as zero and the caller's values are kept.
    RealModeRegs rm = regs;
    rm.es = rm.ds = rm.fs = rm.gs = 0;
    rm.ss = rm.sp = 0;
    rm.cs = rm.ip = 0;
    int result = dpmi_simulate_rm_int(vector, rm);
    regs.edi = rm.edi;
    regs.esi = rm.esi;
    regs.ebp = rm.ebp;
    regs.ebx = rm.ebx;
    regs.edx = rm.edx;
    regs.ecx = rm.ecx;
    regs.eax = rm.eax;
    regs.flags = rm.flags;
    return result;
}
