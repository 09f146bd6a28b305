// Port I/O and interrupt control as the driver code sees the PC: byte and word reads and
// writes of I/O ports, the processor's interrupt flag, and the protected-mode interrupt
// vectors. Every port access polls the layer first, so devices move along as the driver
// talks to them; an access to a port no device answers reads 0xFF, as an empty bus does.
#pragma once
#include <cstdint>

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);

// The interrupt flag. While it is clear no device interrupt is delivered; setting it again
// delivers what became pending meanwhile.
void pc_disable_interrupts();
void pc_enable_interrupts();
bool pc_interrupts_enabled();

// Protected-mode interrupt vectors (what DPMI functions 0204h and 0205h get and set). A
// hardware interrupt is delivered by calling the handler of vector irq + 8 with interrupts
// off; the handler does its own end-of-interrupt at the controller.
using PmHandler = void (*)();
struct PmVector {
    PmHandler offset;  // the handler's address
    uint16_t selector; // its code selector
};
constexpr uint16_t kPmCodeSelector = 0x0008;
PmVector pc_get_pm_vector(uint8_t vector);
void pc_set_pm_vector(uint8_t vector, PmVector handler);

// Installs the PC's own devices (interrupt controller, serial ports); the first port access
// does it, so a booted machine is there before the program looks.
void pc_devices_init();

// Device side. The controller restores the flag after a handler without delivering again.
void pc_set_interrupt_flag(bool on);

// A range of ports answered by one device.
using PortRead = uint8_t (*)(void* device, uint16_t port);
using PortWrite = void (*)(void* device, uint16_t port, uint8_t value);
int pc_add_port_device(
    uint16_t first, uint16_t count, PortRead read, PortWrite write,
    void* device); // 0, or -1 when the range overlaps another or the table is full
void pc_remove_port_device(uint16_t first);
