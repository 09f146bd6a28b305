// The registry packets in the message trace: A2V and V2A show the packet they carry, as
// reg_dump writes it, in place of their raw block.
#pragma once

#include <cstdint>
#include <iosfwd>

class Block;

// Writes the text of the packet held in the first length bytes of packet and returns 0, or
// returns -1 (writing nothing) when those bytes are not one packet. Leaves the client's decode
// packet alone, so tracing a message never disturbs the process that then serves it.
int reg_trace(std::ostream& out, const Block& packet, int32_t length);

// Hooks reg_trace into the message printer.
void reg_trace_install();
