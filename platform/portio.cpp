/*
 * Routes port accesses to the device whose range holds the port, and keeps the processor's
 * interrupt flag and the protected-mode vectors. An access first sees that the built-in devices
 * are installed, then polls, then looks up its device; a write ends by letting the interrupt
 * controller deliver. The controller in turn reads the flag and vectors kept here.
 */
#include "platform/portio.h"
#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/serial.h"

namespace {
struct PortDevice {
    uint16_t first;
    uint16_t count;
    PortRead read;
    PortWrite write;
    void* device;
};
constexpr int kMaxDevices = 32;
PortDevice g_devices[kMaxDevices];
int g_device_count = 0;
bool g_interrupts = true;
PmVector g_vectors[256];
bool g_ready = false;

void ensure_devices() {
    if (!g_ready) pc_devices_init();
}

PortDevice* find(uint16_t port) {
    for (int i = 0; i < g_device_count; ++i) {
        PortDevice& d = g_devices[i];
        if (port >= d.first && port < d.first + d.count) return &d;
    }
    return nullptr;
}
} // namespace

uint8_t inp(uint16_t port) {
    ensure_devices();
    pc_poll();
    PortDevice* d = find(port);
    return d && d->read ? d->read(d->device, port) : 0xFF;
}

void outp(uint16_t port, uint8_t value) {
    ensure_devices();
    pc_poll();
    PortDevice* d = find(port);
    if (d && d->write) d->write(d->device, port, value);
    // An interrupt the write raised is taken right after the instruction.
    pic_deliver();
}

uint16_t inpw(uint16_t port) {
    uint8_t low = inp(port);
    return uint16_t(low | (inp(uint16_t(port + 1)) << 8));
}

void outpw(uint16_t port, uint16_t value) {
    outp(port, uint8_t(value));
    outp(uint16_t(port + 1), uint8_t(value >> 8));
}

void pc_devices_init() {
    if (g_ready) return;
    // Set before the installs, so that an access made while they run does not start them again.
    g_ready = true;
    pic_install();
    pc_serial_setup();
}

void pc_disable_interrupts() {
    g_interrupts = false;
}

void pc_enable_interrupts() {
    g_interrupts = true;
    // The devices catch up on what they held back while interrupts were off.
    pc_poll();
    // Inside a poller the poll above returns at once, so delivery needs its own call.
    pic_deliver();
}

void pc_set_interrupt_flag(bool on) {
    g_interrupts = on;
}

bool pc_interrupts_enabled() {
    return g_interrupts;
}

PmVector pc_get_pm_vector(uint8_t vector) {
    ensure_devices();
    return g_vectors[vector];
}

void pc_set_pm_vector(uint8_t vector, PmVector handler) {
    ensure_devices();
    g_vectors[vector] = handler;
}

int pc_add_port_device(uint16_t first, uint16_t count, PortRead read, PortWrite write,
                       void* device) {
    for (int i = 0; i < g_device_count; ++i) {
        const PortDevice& d = g_devices[i];
        // Two ranges overlap when each starts before the other ends: with 0x20-0x21 taken, 0x21 is
        // refused (0x21 < 0x22 and 0x20 < 0x22), while 0x22 passes.
        if (first < d.first + d.count && d.first < first + count) return -1;
    }
    if (g_device_count == kMaxDevices) return -1;
    g_devices[g_device_count++] = {first, count, read, write, device};
    return 0;
}

void pc_remove_port_device(uint16_t first) {
    for (int i = 0; i < g_device_count; ++i) {
        if (g_devices[i].first == first) {
            // Closing the gap keeps the used entries at 0 to count - 1, which the lookups scan.
            for (int j = i + 1; j < g_device_count; ++j) g_devices[j - 1] = g_devices[j];
            --g_device_count;
            return;
        }
    }
}
