// The trace form of a message: its name, "[target,origin]", then the body fields between
// brackets, e.g. Mkey[3,0][27] or PloadChunk[0,0][5,<block size=1024>,1024]. No line end.
#pragma once
#include <cstdint>
#include <iosfwd>

class Block;
class Message;

std::ostream& operator<<(std::ostream& out, const Message& message);
std::ostream& printBody(std::ostream& out, const Message& message);

// The registry codec prints the packets inside A2V and V2A through this hook: it writes the
// packet's text for the given length and returns 0, or returns -1 when the bytes are not a
// packet (the trace then says so). Until a hook is set, those kinds print like any other.
using PacketPrinter = int (*)(std::ostream& out, const Block& packet, int32_t length);
void setPacketPrinter(PacketPrinter printer);
