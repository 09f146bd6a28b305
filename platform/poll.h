// The layer's poll: every port access and clock read of the main flow calls pc_poll(), which
// lets the emulated devices move time along (deliver interrupts, pass bytes over the line,
// pump window events). Devices register a poller; the poll never re-enters itself.
#pragma once

using PcPoller = void (*)(void* context);

void pc_poll();
int pc_add_poller(PcPoller poller, void* context); // 0, or -1 when the table is full
void pc_remove_poller(PcPoller poller, void* context);

// Idle accounting: a poller that found work calls pc_poll_busy(); pc_idle_pass() tells whether
// the last full poll found none, so the main loop may sleep a little.
void pc_poll_busy();
bool pc_idle_pass();
