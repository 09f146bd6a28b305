#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/portio.h"

#include <cstdio>

namespace {
constexpr uint8_t kBiosMask = 0xB8; // timer, keyboard, cascade and line 6 open; COM lines shut

struct Pic {
    uint8_t mask = kBiosMask;
    uint8_t in_service = 0;
    uint32_t sources[8] = {};
    int eois = 0;
    long delivered[8] = {};
    bool delivering = false;
    bool warned[8] = {};
} g_pic;

uint8_t pic_read(void*, uint16_t port) {
    if (port == kPicMask) return g_pic.mask;
    uint8_t pending = 0;
    for (int i = 0; i < 8; ++i)
        if (g_pic.sources[i]) pending |= uint8_t(1u << i);
    return pending;
}

void pic_write(void*, uint16_t port, uint8_t value) {
    if (port == kPicMask) {
        g_pic.mask = value;
        return;
    }
    if (value == kPicEoi) {
        ++g_pic.eois;
        for (int i = 0; i < 8; ++i) {
            if (g_pic.in_service & (1u << i)) {
                g_pic.in_service &= uint8_t(~(1u << i));
                break;
            }
        }
    } else if ((value & 0xF8) == 0x60) {
        g_pic.in_service &= uint8_t(~(1u << (value & 7)));
    }
    // Initialisation words and OCW3 reads are not needed by anything the program does.
}

void pic_poller(void*) {
    pic_deliver();
}

int next_line() {
    for (int i = 0; i < 8; ++i) {
        uint8_t bit = uint8_t(1u << i);
        if (g_pic.in_service & bit) return -1; // a line in service holds back itself and lower ones
        if (g_pic.sources[i] && !(g_pic.mask & bit)) return i;
    }
    return -1;
}
} // namespace

void pic_request(int irq, uint32_t source, bool raised) {
    if (irq < 0 || irq > 7) return;
    if (raised)
        g_pic.sources[irq] |= source;
    else
        g_pic.sources[irq] &= ~source;
}

void pic_deliver() {
    if (g_pic.delivering) return;
    g_pic.delivering = true;
    // A handler that never quiets its device would hold the line up for ever; a bound keeps
    // the main flow running so the fault shows instead of a hang.
    for (int round = 0; round < 64 && pc_interrupts_enabled(); ++round) {
        int irq = next_line();
        if (irq < 0) break;
        g_pic.in_service |= uint8_t(1u << irq);
        ++g_pic.delivered[irq];
        PmVector vector = pc_get_pm_vector(uint8_t(irq + 8));
        pc_set_interrupt_flag(false);
        if (vector.offset) {
            vector.offset();
        } else {
            if (!g_pic.warned[irq]) {
                std::fprintf(stderr, "platform: interrupt line %d raised with no handler\n", irq);
                g_pic.warned[irq] = true;
            }
            g_pic.in_service &= uint8_t(~(1u << irq)); // what the BIOS default handler does
            g_pic.mask |= uint8_t(1u << irq);
        }
        pc_set_interrupt_flag(true); // the return from the handler
    }
    g_pic.delivering = false;
}

uint8_t pic_get_mask() {
    return g_pic.mask;
}
uint8_t pic_in_service() {
    return g_pic.in_service;
}
int pic_eoi_count() {
    return g_pic.eois;
}
long pic_delivered(int irq) {
    return irq >= 0 && irq < 8 ? g_pic.delivered[irq] : 0;
}

void pic_reset() {
    bool delivering = g_pic.delivering;
    uint32_t sources[8];
    for (int i = 0; i < 8; ++i) sources[i] = g_pic.sources[i];
    g_pic = Pic{};
    for (int i = 0; i < 8; ++i) g_pic.sources[i] = sources[i];
    g_pic.delivering = delivering;
}

void pic_install() {
    pc_add_port_device(kPicCommand, 2, pic_read, pic_write, nullptr);
    pc_add_poller(pic_poller, nullptr);
}
