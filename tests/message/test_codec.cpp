/*
 * Fixes the wire form of messages and the catalogue of kinds behind it. encodeHeader writes kind,
 * origin and target as 16-bit values and encodeBody appends the fields; on the way back
 * decodeHeader creates an object of the kind it reads, and decodeBody then fills it from the same
 * buffer, so the header must be decoded first. Some tests compare with bytes written out by hand,
 * others loop over messageKinds. Those loops reach the fields through visitFields, which calls the
 * visitor's overload for each field's type, so a kind added to the list is covered without new
 * test code.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

// The error check belongs to the helper: an encoding cut short by a full buffer fails here and is
// not mistaken for a wrong byte.
std::string encoded(const Message& message) {
    ErrorList errors;
    Buffer buffer(4096, &errors);
    encodeHeader(message, buffer);
    encodeBody(buffer, message);
    EXPECT_EQ(errors.lastResult(), 0);
    return hexOf(buffer);
}

// The values count up from first and wrap at 8 bits, so bytes(2, 0xFE) gives FE FF and covers
// bytes with the high bit set.
Block bytes(int n, uint8_t first) {
    Block block;
    EXPECT_TRUE(block.resize(n));
    for (int i = 0; i < n; ++i) block.data()[i] = uint8_t(first + i);
    return block;
}

// Takes ownership of a freshly allocated message. The row's lambda can then set the addresses and
// return the message in one expression.
template <class M> MessagePtr addressed(M* message, int origin, int target) {
    message->setOrigin(origin);
    message->setTarget(target);
    return MessagePtr(message);
}

// Whole encoded messages, header and body, written out by hand from the catalogue.
TEST(Codec, GoldenBytes) {
    struct Row {
        const char* what;
        std::function<MessagePtr()> make;
        // The first six bytes are the header. In 03 F1 00 03 00 00 the kind is 1009, the origin 3
        // and the target 0; then 00 64 and 00 C8 are the coordinates 100 and 200. The packet of 12
        // bytes shows its length twice, once as the block's own 16-bit prefix, 00 0C, and once as
        // a separate int32 field, 00 00 00 0C.
        const char* bytes;
    } rows[] = {
        {"mouse move header, origin 3", [] { return addressed(new Mmouse_move(100, 200), 3, 0); },
         "03 F1 00 03 00 00 00 64 00 C8"},
        {"key -1", [] { return addressed(new Mkey(-1), 0, 2); }, "03 ED 00 00 00 02 FF FF"},
        {"no body", [] { return MessagePtr(new Udisconnect()); }, "08 08 00 00 00 00"},
        {"screen event without body", [] { return addressed(new Mshow(), 1, 1); },
         "13 8B 00 01 00 01"},
        {"log-on strings as the client sends them",
         [] { return MessagePtr(new Clogin_begin("", "", "7", "")); },
         "05 DF 00 00 00 00 00 00 00 00 00 01 37 00 00"},
        {"connect repeats them", [] { return MessagePtr(new Uconnect("", "", "7", "")); },
         "08 07 00 00 00 00 00 00 00 00 00 01 37 00 00"},
        {"hello", [] { return MessagePtr(new Phello(1, "abc")); },
         "08 05 00 00 00 00 00 01 00 03 61 62 63"},
        {"disconnect answer with its empty text", [] { return MessagePtr(new Adisconnect("")); },
         "08 06 00 00 00 00 00 00"},
        {"log-on ack", [] { return MessagePtr(new Plogin_ack(1, 900)); },
         "05 E0 00 00 00 00 00 00 00 01 00 00 03 84"},
        {"registry packet of 12 bytes", [] { return MessagePtr(new A2V(bytes(12, 1), 12)); },
         "07 FA 00 00 00 00 00 0C 01 02 03 04 05 06 07 08 09 0A 0B 0C 00 00 00 0C"},
        {"last chunk: empty block and length 0",
         [] { return MessagePtr(new PloadChunk(9, Block(), 0)); },
         "0B BB 00 00 00 00 00 00 00 09 00 00 00 00 00 00"},
        {"file piece", [] { return MessagePtr(new AloadFile("a", bytes(2, 0xFE), 2)); },
         "0B C1 00 00 00 00 00 01 61 00 02 FE FF 00 00 00 02"},
        {"time filter, seven int32",
         [] { return MessagePtr(new Mfilter_time_ok(0, 0, 1, 24, 10, 3, 0)); },
         "13 BF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 18 00 00 00 0A 00 00 00 "
         "03 00 00 00 00"},
        {"error notice",
         [] { return MessagePtr(new Mdisperror("You must enter all values", 5, 1)); },
         "13 D2 00 00 00 00 00 19 59 6F 75 20 6D 75 73 74 20 65 6E 74 65 72 20 61 6C 6C 20 76 61 "
         "6C 75 65 73 00 00 00 05 00 00 00 01"},
        {"kind nothing builds", [] { return MessagePtr(new Mboard_join(7)); },
         "13 A9 00 00 00 00 00 00 00 07"},
        {"int32 then string", [] { return MessagePtr(new Aoffer(-2, "Al")); },
         "08 9A 00 00 00 00 FF FF FF FE 00 02 41 6C"},
        {"room end", [] { return MessagePtr(new Mroom_end(1)); }, "07 E9 00 00 00 00 00 01"},
        {"play: int32, int32, int16", [] { return MessagePtr(new Cplay(3, 70000, 'x')); },
         "0A 2C 00 00 00 00 00 00 00 03 00 01 11 70 00 78"},
        {"address 70000 keeps its low bits", [] { return addressed(new Malarm(), 70000, 40000); },
         "03 EB 11 70 9C 40"},
    };
    // The temporary that make returns lives until the end of the whole expression, so encoded can
    // safely work on a reference to it.
    for (const Row& row : rows) EXPECT_EQ(encoded(*row.make()), row.bytes) << row.what;
}

TEST(Codec, HeaderDecodesAddressesAsSigned16Bits) {
    struct Row {
        int32_t sent;
        // The header keeps the low 16 bits and reads them back as signed. 40000 becomes 40000 -
        // 65536 = -25536, and 70000 becomes 70000 - 65536 = 4464. An id above 32767 therefore does
        // not survive the trip.
        int32_t received;
    } rows[] = {{3, 3}, {32767, 32767}, {40000, -25536}, {70000, 4464}, {-1, -1}};
    for (const Row& row : rows) {
        ErrorList errors;
        Buffer buffer(16, &errors);
        Malarm alarm;
        alarm.setOrigin(row.sent);
        alarm.setTarget(row.sent);
        encodeHeader(alarm, buffer);
        MessagePtr back(decodeHeader(buffer, &errors));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->origin().value(), row.received) << row.sent;
        EXPECT_EQ(back->target().value(), row.received) << row.sent;
    }
}

TEST(Codec, HeaderCutShort) {
    ErrorList errors;
    Buffer buffer(16, &errors);
    const auto one = bytesOf("03");
    // One byte is not even a whole kind. The result is a null pointer, unlike the placeholder
    // object an unknown kind gives, so callers have to test for it.
    ASSERT_EQ(buffer.write(one.data(), 1), 1);
    EXPECT_EQ(decodeHeader(buffer, &errors), nullptr);
    EXPECT_EQ(errors.lastResult(), -6);
}

TEST(Codec, UnknownKindsGiveMunknownAndAReport) {
    // Besides the extremes 0 and 65535, the list holds numbers right next to real kinds: 1012,
    // 2043 and 5123 each follow the last name of a group, where a lookup that is off by one would
    // show.
    for (int number : {0, 1000, 1012, 1500, 2043, 5000, 5123, 65535}) {
        ErrorList errors;
        MessagePtr message(newMessage(uint16_t(number), &errors));
        ASSERT_TRUE(message) << number;
        EXPECT_EQ(message->kind(), kind::Munknown) << number;
        EXPECT_EQ(errors.lastResult(), -7) << number;
        String text;
        ASSERT_TRUE(errors.popMessage(text));
        EXPECT_NE(std::string(text.c_str()).find("unknown message"), std::string::npos);
    }
    ErrorList errors;
    MessagePtr placeholder(newMessage(1001, &errors));
    // Asking for 1001 by its own number is valid and reports nothing, so the kind alone does not
    // tell a failed lookup from a real placeholder; the error list does.
    EXPECT_EQ(placeholder->kind(), 1001);
    EXPECT_EQ(errors.lastResult(), 0);
}

TEST(Codec, UnknownKindInAHeaderKeepsTheAddresses) {
    ErrorList errors;
    Buffer buffer(16, &errors);
    // 07 FB is 2043, a number without a kind. Origin 5 and target 6 follow, and then two body
    // bytes. The placeholder has no field to put those in, so they stay unread and a reader cannot
    // tell where the next message begins.
    const auto bytes = bytesOf("07 FB 00 05 00 06 12 34");
    ASSERT_EQ(buffer.write(bytes.data(), 8), 8);
    MessagePtr message(decodeHeader(buffer, &errors));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind(), kind::Munknown);
    EXPECT_EQ(message->origin().value(), 5);
    EXPECT_EQ(message->target().value(), 6);
    EXPECT_EQ(errors.lastResult(), -7);
    decodeBody(buffer, *message);
    EXPECT_EQ(buffer.unread(), 2); // an unknown body cannot be skipped
}

TEST(Codec, StringCutAtItsFirstZeroByte) {
    ErrorList errors;
    Buffer buffer(32, &errors);
    // Two messages back to back: a note whose length 3 covers 41 00 42, then a key with the value
    // 7. The text ends at the zero byte, but all three bytes must be consumed, or the second
    // header would be read from the wrong place.
    const auto bytes = bytesOf("03 EE 00 00 00 00 00 03 41 00 42 03 ED 00 00 00 00 00 07");
    ASSERT_EQ(buffer.write(bytes.data(), int(bytes.size())), int(bytes.size()));
    MessagePtr note(decodeHeader(buffer, &errors));
    decodeBody(buffer, *note);
    EXPECT_STREQ(message_cast<Mnote>(note.get())->text.c_str(), "A");
    MessagePtr key(decodeHeader(buffer, &errors));
    decodeBody(buffer, *key);
    EXPECT_EQ(message_cast<Mkey>(key.get())->key, 7);
    EXPECT_EQ(errors.lastResult(), 0);
}

// Writes every field with its type and raw value, password and keys included, so two
// messages compare field for field.
struct FieldDump {
    std::string out;
    // The type goes into the text next to the value, so two fields with equal numbers but
    // different widths do not compare as equal.
    void operator()(const int16_t& v, const char* name) {
        out += std::string(name) + ":i16=" + std::to_string(v) + ";";
    }
    void operator()(const int32_t& v, const char* name) {
        out += std::string(name) + ":i32=" + std::to_string(v) + ";";
    }
    void operator()(const String& v, const char* name) {
        out += std::string(name) + ":str=" + v.c_str() + ";";
    }
    void operator()(const Block& v, const char* name) {
        // Printed as hex over the full length because a block may contain zero bytes, at which a C
        // string would stop.
        out += std::string(name) + ":blk=" + hexBytes(v.data(), v.length()) + ";";
    }
};

// Fills every field with a value that tells the fields apart and tests the signs and widths.
struct FieldFill {
    int n = 0;
    // The counter goes up with each field, so neighbours differ: a first int16 becomes -1007 and a
    // second -1014. Two fields swapped between encoder and decoder then show in the dump.
    void operator()(int16_t& v, const char*) { v = int16_t(-1000 - 7 * ++n); }
    // A first value of -100007 does not fit in 16 bits, so a field that loses its upper half on
    // the way is noticed.
    void operator()(int32_t& v, const char*) { v = -100000 - 7 * ++n; }
    void operator()(String& v, const char*) { v = ("text" + std::to_string(++n)).c_str(); }
    void operator()(Block& v, const char*) {
        ++n;
        // The zero byte in front shows that blocks are copied by length and not as text, and FF
        // checks a byte with the high bit set.
        v.set("\x00\xFF\x10", 3);
    }
};

std::string dump(const Message& message) {
    // Passed as a named object because the visitor collects its text in itself, and the result is
    // read from it after the visit.
    FieldDump d;
    visitFields(message, d);
    return d.out;
}

TEST(Codec, EveryKindRoundTripsThroughFactoryAndCodec) {
    std::set<uint16_t> seen;
    for (uint16_t number : messageKinds) {
        EXPECT_TRUE(seen.insert(number).second) << "kind listed twice: " << number;
        ErrorList errors;
        MessagePtr sent(newMessage(number, &errors));
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->kind(), number);
        EXPECT_EQ(errors.lastResult(), 0) << number;
        EXPECT_EQ(sent->origin().value(), 0);
        EXPECT_EQ(sent->target().value(), 0);
        // This has to stop the test and not just note the failure: the checks below stream the
        // name into their messages, and a null pointer is not valid there.
        ASSERT_NE(messageName(number), nullptr) << number;

        FieldFill fill;
        visitFields(*sent, fill);
        sent->setOrigin(12);
        // A negative target checks that the sign survives the 16 bits of the header.
        sent->setTarget(-3);

        Buffer buffer(1024, &errors);
        encodeHeader(*sent, buffer);
        encodeBody(buffer, *sent);
        // encodedBodySize works out the size separately from the encoder, so the two have to be
        // changed together; this catches one that was forgotten.
        EXPECT_EQ(buffer.size(), messageHeaderSize + encodedBodySize(*sent)) << number;
        MessagePtr received(decodeHeader(buffer, &errors));
        ASSERT_TRUE(received);
        decodeBody(buffer, *received);
        // The decoder must use up exactly what the encoder wrote. Bytes left over would be taken
        // for the next header on a real connection.
        EXPECT_TRUE(buffer.isEmpty()) << messageName(number);
        EXPECT_EQ(errors.lastResult(), 0) << messageName(number);
        EXPECT_EQ(received->kind(), number);
        EXPECT_EQ(received->origin().value(), 12);
        EXPECT_EQ(received->target().value(), -3);
        EXPECT_EQ(dump(*received), dump(*sent)) << messageName(number);
    }
}

TEST(Codec, DefaultMessagesHaveEmptyTextsAndBlocks) {
    for (uint16_t number : messageKinds) {
        // No error list is needed because a listed kind gives the factory nothing to report.
        MessagePtr message(newMessage(number, nullptr));
        struct Check {
            uint16_t number;
            void operator()(const int16_t&, const char*) {}
            void operator()(const int32_t&, const char*) {}
            void operator()(const String& v, const char* name) {
                // EXPECT_STREQ tells a null pointer from "", so this also shows that a default
                // text points at real characters. It matters because a String without text is
                // refused by the encoder.
                EXPECT_STREQ(v.c_str(), "") << number << " " << name;
                EXPECT_EQ(v.length(), 0);
            }
            void operator()(const Block& v, const char* name) {
                EXPECT_EQ(v.length(), 0) << number << " " << name;
            }
        };
        visitFields(*message, Check{number});
    }
}

// The catalogue's shape as the tables give it: a mistyped row changes these figures.
TEST(Codec, CatalogueShape) {
    EXPECT_EQ(messageKindCount, 207);
    std::map<int, int> byFieldCount;
    int withBlock = 0;
    int maxStrings = 0;
    for (uint16_t number : messageKinds) {
        MessagePtr message(newMessage(number, nullptr));
        // Built anew for each message, so the figures belong to one kind; the totals are gathered
        // outside the loop.
        struct Count {
            int fields = 0, strings = 0, blocks = 0;
            void operator()(const int16_t&, const char*) { ++fields; }
            void operator()(const int32_t&, const char*) { ++fields; }
            void operator()(const String&, const char*) { ++fields, ++strings; }
            void operator()(const Block&, const char*) { ++fields, ++blocks; }
        } count;
        visitFields(*message, count);
        ++byFieldCount[count.fields];
        // Counts the kinds that carry a block, not the blocks, so a kind with two would still add
        // one.
        withBlock += count.blocks > 0;
        maxStrings = std::max(maxStrings, count.strings);
    }
    const std::map<int, int> expected = {{0, 118}, {1, 38}, {2, 35}, {3, 10},
                                         {4, 2},   {6, 3},  {7, 1}};
    // Compares the keys as well as the counts, so a kind with five fields, which no row expects,
    // fails too. The expected counts add up to the 207 kinds checked above.
    EXPECT_EQ(byFieldCount, expected);
    EXPECT_EQ(withBlock, 5);
    EXPECT_EQ(maxStrings, 6);
}

TEST(Codec, KindGroupsAndNames) {
    struct Row {
        uint16_t number;
        const char* name;
    } rows[] = {
        {1001, "Munknown"},   {1011, "Mmouse_lup"},      {1501, "Cdisconnect"},
        {1506, "Clogin_end"}, {2025, "Mroom_end"},       {2041, "V2A"},
        {2042, "A2V"},        {2060, "Clogin"},          {2107, "Adelete"},
        {2211, "Adeselect"},  {2407, "Awithdrawn"},      {2502, "Asetparam"},
        {2607, "Aendplay"},   {2701, "Aerror"},          {2802, "Aarrived"},
        {2902, "Amessage"},   {3001, "UrequestChunk"},   {3010, "AsubmitForm"},
        {5001, "Mgrey"},      {5055, "Mfilter_time_ok"}, {5122, "Msetup_cancel"},
    };
    for (const Row& row : rows) EXPECT_STREQ(messageName(row.number), row.name);
    // Numbers just outside a group must give null and not the name of a neighbour.
    for (int number : {0, 1000, 1012, 2043, 5123})
        EXPECT_EQ(messageName(uint16_t(number)), nullptr);
    EXPECT_EQ(Mfilter_time_ok::Kind, 5055);
    EXPECT_EQ(kind::PloadChunk, 3003);
}

TEST(Codec, MessageCastChecksTheKind) {
    Mkey key(27);
    Message* base = &key;
    EXPECT_EQ(message_cast<Mkey>(base), &key);
    EXPECT_EQ(message_cast<Mshow>(base), nullptr);
    // A null message gives null back, so a process can cast first and test the result once, for a
    // missing message and a wrong kind alike.
    EXPECT_EQ(message_cast<Mkey>(static_cast<Message*>(nullptr)), nullptr);
}

TEST(Codec, FieldsThatDoNotFitAreReportedAndTheRestWritten) {
    ErrorList errors;
    // Of the 8 bytes the id takes 4 and the length 2, which leaves 2 for a text of 15. The text is
    // refused as a whole, and the buffer ends with a length that nothing follows, so what it holds
    // must not be sent without looking at the error list.
    Buffer buffer(8, &errors);
    Aoffer offer(5, "a long nickname");
    encodeBody(buffer, offer);
    EXPECT_EQ(errors.lastResult(), -6);
    EXPECT_EQ(buffer.size(), 6); // the id and the length went in, the text did not
}

} // namespace
