/*
 * Turns a message into one piece of trace text. operator<< writes the name and the addresses, then
 * either lets the hook set by setPacketPrinter describe a packet kind or falls through to
 * printBody. printBody walks the body fields with FieldPrinter, except for Mkey, whose key code
 * goes through printKey.
 */
#include "message/MessagePrinter.h"

#include "message/Messages.h"

#include <cstring>
#include <ostream>
#include <sstream>

namespace {

PacketPrinter g_packetPrinter = nullptr;

// Keeps first across the fields of one body, since visitFields passes the same object along: a
// comma goes before each field but the first, so 5 and 1024 print as 5,1024.
struct FieldPrinter {
    std::ostream& out;
    bool first = true;
    void separate() {
        if (!first) out << ',';
        first = false;
    }
    void operator()(const int16_t& value, const char*) {
        separate();
        out << value;
    }
    void operator()(const int32_t& value, const char*) {
        separate();
        out << value;
    }
    void operator()(const String& text, const char* name) {
        separate();
        // A password keeps its place between the commas but never shows.
        if (std::strcmp(name, "password") != 0) out << text;
    }
    void operator()(const Block& block, const char*) {
        separate();
        out << block;
    }
};

// A typed character would reach the log whenever keys are traced, password fields included:
// printable codes show as '*', control and extended keys as their numbers.
void printKey(std::ostream& out, const Mkey& key) {
    const int code = key.key;
    // 'A' (65) prints as [*] and Escape (27) as [27]; 127 also shows as a number, while 128 to 255
    // are masked.
    const bool printable = (code >= 32 && code < 127) || (code >= 128 && code < 256);
    out << '[';
    if (printable)
        out << '*';
    else
        out << code;
    out << ']';
}

template <class Packet> void printPacket(std::ostream& out, const Packet& message) {
    // Collected apart from the trace, so whatever the hook wrote before it returned -1 is dropped.
    std::ostringstream text;
    const bool decoded = g_packetPrinter(text, message.packet, message.length) == 0;
    out << '[' << (decoded ? text.str() : std::string("Unrecognised NB message")) << ']';
}

} // namespace

void setPacketPrinter(PacketPrinter printer) {
    g_packetPrinter = printer;
}

std::ostream& printBody(std::ostream& out, const Message& message) {
    if (const Mkey* key = message_cast<Mkey>(&message)) {
        printKey(out, *key);
        return out;
    }
    if (!messageName(message.kind())) return out;
    out << '[';
    visitFields(message, FieldPrinter{out});
    out << ']';
    return out;
}

std::ostream& operator<<(std::ostream& out, const Message& message) {
    const char* name = messageName(message.kind());
    if (!name) {
        // The signed cast shows a kind above 32767 as a negative number, 65535 as -1.
        return out << "An unrecognised message - "
                   << "m.kind = " << int16_t(message.kind()) << " --- ";
    }
    // Printed unsigned, so an address of -1 shows as 4294967295.
    out << name << '[' << uint32_t(message.target().value()) << ','
        << uint32_t(message.origin().value()) << ']';
    if (g_packetPrinter) {
        if (const V2A* packet = message_cast<V2A>(&message)) {
            printPacket(out, *packet);
            return out;
        }
        if (const A2V* packet = message_cast<A2V>(&message)) {
            printPacket(out, *packet);
            return out;
        }
    }
    return printBody(out, message);
}
