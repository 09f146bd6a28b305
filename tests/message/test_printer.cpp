/*
 * Checks the text that messages leave in the trace: the kind's name, target and origin in
 * brackets, then the body's fields separated by commas. Tables pair a message with its expected
 * line, including values that must stay hidden, such as passwords and typed characters. Registry
 * packets can be printed by an installable hook, which is shared state: the test that sets it has
 * to clear it again, or later output would change.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Byte i holds i modulo 256, so a block of 1024 repeats the pattern four times.
Block filled(int n) {
    Block block;
    EXPECT_TRUE(block.resize(n));
    for (int i = 0; i < n; ++i) block.data()[i] = uint8_t(i);
    return block;
}

// Sets the addresses through the concrete type and wraps the message, so a table row can do it all
// in one expression. The order is target, then origin, as in the printed form.
template <class M> MessagePtr at(M* message, int target, int origin) {
    message->setTarget(target);
    message->setOrigin(origin);
    return MessagePtr(message);
}

TEST(Printer, TraceForms) {
    // Each row holds a function, so its message is built only when the row is checked. Two rows
    // turn on signedness: a target of -25536 prints as 4294967296 - 25536 = 4294941760, while kind
    // 65535 prints as a signed 16-bit -1.
    struct Row {
        const char* what;
        std::function<MessagePtr()> make;
        const char* text;
    } rows[] = {
        {"escape key, target first", [] { return at(new Mkey(27), 3, 0); }, "Mkey[3,0][27]"},
        {"two int32", [] { return MessagePtr(new Plogin_ack(1, 900)); }, "Plogin_ack[0,0][1,900]"},
        {"block shown by its size",
         [] { return MessagePtr(new PloadChunk(5, filled(1024), 1024)); },
         "PloadChunk[0,0][5,<block size=1024>,1024]"},
        {"no body", [] { return MessagePtr(new Udisconnect()); }, "Udisconnect[0,0][]"},
        {"one empty text", [] { return MessagePtr(new Adisconnect("")); }, "Adisconnect[0,0][]"},
        {"placeholder kind", [] { return MessagePtr(new Munknown()); }, "Munknown[0,0][]"},
        {"negative int16", [] { return MessagePtr(new Mmouse_move(-5, 10)); },
         "Mmouse_move[0,0][-5,10]"},
        {"empty texts between commas", [] { return MessagePtr(new Clogin_begin("", "", "7", "")); },
         "Clogin_begin[0,0][,,7,]"},
        {"password never shown", [] { return MessagePtr(new Ulogin("ABC", "s3cret", 42)); },
         "Ulogin[0,0][ABC,,42]"},
        {"address decoded negative prints unsigned", [] { return at(new Malarm(), -25536, 1); },
         "Malarm[4294941760,1][]"},
        {"kind nothing builds", [] { return MessagePtr(new Mboard_join(7)); },
         "Mboard_join[0,0][7]"},
        {"texts unquoted", [] { return MessagePtr(new Aleft(3, "Bo b", "went,away")); },
         "Aleft[0,0][3,Bo b,went,away]"},
        {"outside the catalogue", [] { return MessagePtr(new Message(2043)); },
         "An unrecognised message - m.kind = 2043 --- "},
        {"outside the catalogue, signed", [] { return MessagePtr(new Message(65535)); },
         "An unrecognised message - m.kind = -1 --- "},
    };
    // The temporary message lives until the end of the full expression, long enough to be printed.
    for (const Row& row : rows) EXPECT_EQ(printed(*row.make()), row.text) << row.what;
}

// Keys typed into a password field must not reach the trace: printable codes are masked.
TEST(Printer, KeysRevealNoTypedCharacter) {
    // The rows sit on the edges of the masked range: space and '~' (126) are hidden, 127 is shown.
    // 0xE9 is hidden as well, whereas control codes and values from 256 up stay readable.
    struct Row {
        int key;
        const char* body;
    } rows[] = {
        {'a', "[*]"},   {'Z', "[*]"}, {'7', "[*]"},   {' ', "[*]"},   {'~', "[*]"},
        {0xE9, "[*]"},  {27, "[27]"}, {13, "[13]"},   {8, "[8]"},     {9, "[9]"},
        {127, "[127]"}, {0, "[0]"},   {256, "[256]"}, {266, "[266]"}, {-1, "[-1]"},
    };
    for (const Row& row : rows) {
        Mkey key(int16_t(row.key));
        EXPECT_EQ(printed(key), std::string("Mkey[0,0]") + row.body) << row.key;
    }
}

// Counts calls of the hook, so a test can prove that it was not used.
int g_printerCalls = 0;

int fakePacketPrinter(std::ostream& out, const Block& packet, int32_t length) {
    ++g_printerCalls;
    // Refuses a packet whose stated length differs from its block; the printer then writes its own
    // "Unrecognised" text.
    if (length != packet.length()) return -1;
    // Without the cast the byte would be written as a character and not as a number.
    out << "Pfind kind=" << int(packet.data()[0]);
    return 0;
}

TEST(Printer, RegistryPacketsGoThroughTheHook) {
    Block packet = filled(12);
    packet.data()[0] = 4;
    A2V good(packet, 12);
    // Claims 13 bytes for a block of 12, which makes the hook return -1.
    A2V bad(packet, 13);
    V2A reply(packet, 12);

    EXPECT_EQ(printed(good), "A2V[0,0][<block size=12>,12]"); // before the hook is set

    setPacketPrinter(fakePacketPrinter);
    EXPECT_EQ(printed(good), "A2V[0,0][Pfind kind=4]");
    EXPECT_EQ(printed(bad), "A2V[0,0][Unrecognised NB message]");
    EXPECT_EQ(printed(reply), "V2A[0,0][Pfind kind=4]");
    Aoffer other(1, "x");
    // Taken after the registry messages, so the comparison covers the Aoffer alone.
    const int before = g_printerCalls;
    EXPECT_EQ(printed(other), "Aoffer[0,0][1,x]");
    EXPECT_EQ(g_printerCalls, before);
    // The hook outlives this test, so it is removed; the line after it shows that the plain form
    // is back.
    setPacketPrinter(nullptr);
    EXPECT_EQ(printed(good), "A2V[0,0][<block size=12>,12]");
}

TEST(Printer, PrintBodyAlone) {
    std::ostringstream out;
    printBody(out, Mfilter_time_ok(0, 0, 1, 24, 10, 3, 0));
    EXPECT_EQ(out.str(), "[0,0,1,24,10,3,0]");
    std::ostringstream none;
    // A kind outside the catalogue prints nothing at all, not even the brackets of an empty body.
    printBody(none, Message(2043));
    EXPECT_EQ(none.str(), "");
}

} // namespace
