#include "service/registry_trace.h"

#include <cstring>
#include <ostream>

#include "base/Block.h"
#include "message/MessagePrinter.h"
#include "service/registry.h"

int reg_trace(std::ostream& out, const Block& packet, int32_t length) {
    if (length <= 0 || length > packet.length()) return -1;
    RegPacket decoded;
    std::memset(&decoded, 0, sizeof decoded);
    if (reg_unpack(packet.data(), &decoded, length) != length) return -1;
    // Room for the longest text, so a full sign-on is traced whole rather than cut.
    char text[kRegDumpMax];
    reg_dump(&decoded, text, sizeof text);
    out << text;
    return 0;
}

void reg_trace_install() {
    setPacketPrinter(reg_trace);
}
