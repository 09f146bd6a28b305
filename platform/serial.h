// The PC's serial side: four COM ports, each an emulated UART at its usual address and
// interrupt line with a line side behind it (by default a Hayes modem whose calls reach the
// terminal server), and the real-mode serial handler. Built from the VK_PC_* settings on the
// first port access; tests rebuild and rearrange it through the calls below.
#pragma once
#include "platform/line.h"
#include "platform/uart.h"

constexpr int kComPorts = 4;
constexpr uint16_t kComBase[kComPorts] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kComIrq[kComPorts] = {4, 3, 4, 3};

// Builds the ports and the real-mode handler from the settings (once; later calls do nothing).
void pc_serial_setup();
// Rebuilds everything from the settings: fresh chips and modems, handler reinstalled, the
// interrupt controller reset. For tests.
void pc_serial_reset();

// Puts a chip of that kind on COM index+1 (UartKind::None takes it away); the port gets the
// settings' line side.
void pc_com_install(int index, UartKind kind);
Uart* pc_com_uart(int index); // null when the port has no chip
// The line side of a port: the default one, or the one a test attached (not owned; null goes
// back to the default).
LineSide* pc_com_line(int index);
void pc_com_attach(int index, LineSide* line);
// A call a spawned program may take over: the first port whose driver has let it go
// (interrupts off at the chip, DTR still up) while its line has a call up. The line's host
// descriptor, with *index set to the port, or -1.
int pc_com_lent_line(int* index);
// The line of COM index+1 lets go of a call lent to a program that is no longer waited for.
void pc_com_let_go(int index);
// Paces every port's line at its programmed speed.
void pc_serial_set_paced(bool paced);
