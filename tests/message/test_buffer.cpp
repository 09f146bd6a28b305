/*
 * Checks the byte buffer under the message codec, and the int32 array that travels through it.
 * Tables of hex strings fix the wire form: integers are big-endian, and strings, blocks and arrays
 * start with a 16-bit length or count. The remaining tests follow the write end and the read
 * position through writing, reading, peeking, compacting and cutting. Failures show up in two
 * places, the return value or state of the buffer and a report on the ErrorList it was given, and
 * the tests look at both.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads the text of the oldest report, as the list formats it.
std::string oldestReport(ErrorList& errors) {
    String text;
    // popMessage takes the report off the list, so a second call gives the next one. With no
    // report left the result is empty, and a search for any expected text in it fails.
    return errors.popMessage(text) ? std::string(text.c_str()) : std::string();
}

TEST(Buffer, WritesIntegersBigEndian) {
    struct Row {
        const char* what;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything.
        void (*put)(Buffer&);
        const char* bytes;
    } rows[] = {
        {"short magic", [](Buffer& b) { b.outshort(0x7EAF); }, "7E AF"},
        {"short keeps low 16 bits", [](Buffer& b) { b.outshort(0x11170); }, "11 70"},
        {"negative short", [](Buffer& b) { b.outshort(-1); }, "FF FF"},
        {"negative long", [](Buffer& b) { b.outlong(-2); }, "FF FF FF FE"},
        {"long", [](Buffer& b) { b.outlong(0x01020304); }, "01 02 03 04"},
        {"string", [](Buffer& b) { b.outstring(String("abc")); }, "00 03 61 62 63"},
        {"empty string", [](Buffer& b) { b.outstring(String("")); }, "00 00"},
        {"empty block", [](Buffer& b) { b.outblock(Block()); }, "00 00"},
        {"block with a zero byte", [](Buffer& b) { b.outblock(Block("\x01\x00\x02", 3)); },
         "00 03 01 00 02"},
    };
    for (const Row& row : rows) {
        // A new list and buffer for each row keep one row's bytes or error from showing up in the
        // next.
        ErrorList errors;
        Buffer buffer(32, &errors);
        row.put(buffer);
        EXPECT_EQ(hexOf(buffer), row.bytes) << row.what;
        EXPECT_EQ(errors.lastResult(), 0) << row.what;
    }
}

TEST(Buffer, ReadsIntegersBack) {
    ErrorList errors;
    Buffer buffer(16, &errors);
    const auto bytes = bytesOf("80 00 FF FF FF FE 7F FF");
    ASSERT_EQ(buffer.write(bytes.data(), int(bytes.size())), 8);
    // The cast makes 80 00 come out as -32768 whether inshort hands the value back signed or
    // unsigned.
    EXPECT_EQ(int16_t(buffer.inshort()), -32768);
    EXPECT_EQ(buffer.inlong(), -2);
    EXPECT_EQ(buffer.inshort(), 0x7FFF);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(errors.lastResult(), 0);
}

TEST(Buffer, StringReading) {
    struct Row {
        const char* what;
        const char* bytes;
        const char* text;   // what the String holds afterwards
        // Tells how far a failed read got. A bad or too large length is itself consumed: FF FF 41
        // leaves one byte, and 00 04 41 42 leaves two. A length cut to a single byte is not
        // consumed at all. In the NUL row the length 3 takes 61 00 63, so the text is "a" and just
        // the 09 is left.
        int32_t left;       // unread bytes afterwards
        const char* report; // expected report, or "" for none
    } rows[] = {
        {"plain", "00 03 61 62 63", "abc", 0, ""},
        {"stops at NUL but passes all bytes", "00 03 61 00 63 09", "a", 1, ""},
        {"empty", "00 00 41", "", 1, ""},
        {"negative length", "FF FF 41", "", 1, "instring overflow"},
        {"longer than the storage", "00 40 41", "", 1, "instring overflow"},
        {"longer than written", "00 04 41 42", "", 2, "instring underflow"},
        {"length cut short", "00", "", 1, "read underflow"},
    };
    for (const Row& row : rows) {
        ErrorList errors;
        Buffer buffer(16, &errors);
        const auto bytes = bytesOf(row.bytes);
        ASSERT_EQ(buffer.write(bytes.data(), int(bytes.size())), int(bytes.size()));
        String text("");
        buffer.instring(text);
        EXPECT_STREQ(text.c_str(), row.text) << row.what;
        EXPECT_EQ(buffer.unread(), row.left) << row.what;
        if (*row.report) {
            EXPECT_EQ(errors.lastResult(), -6) << row.what;
            EXPECT_NE(oldestReport(errors).find(row.report), std::string::npos) << row.what;
        } else {
            EXPECT_EQ(errors.lastResult(), 0) << row.what;
        }
    }
}

TEST(Buffer, BlockReading) {
    struct Row {
        const char* what;
        const char* bytes;
        // The length alone does not prove that the data arrived. For 00 05 01 02 the block is
        // resized to 5 before the read finds two bytes, and it keeps that size. FF FE is -2, which
        // no block can have, so the old two bytes stay. A length of 0 does not empty the block
        // either.
        int length; // block length afterwards (it starts with 2 bytes "zz")
        const char* report;
    } rows[] = {
        {"zero length leaves the block alone", "00 00", 2, ""},
        {"three bytes", "00 03 01 02 03", 3, ""},
        {"negative length", "FF FE", 2, "malloc() in Block failed"},
        {"short of bytes keeps the new size", "00 05 01 02", 5, "read underflow"},
    };
    for (const Row& row : rows) {
        ErrorList errors;
        Buffer buffer(16, &errors);
        const auto bytes = bytesOf(row.bytes);
        ASSERT_EQ(buffer.write(bytes.data(), int(bytes.size())), int(bytes.size()));
        Block block("zz", 2);
        buffer.inblock(block);
        EXPECT_EQ(block.length(), row.length) << row.what;
        if (*row.report) {
            EXPECT_NE(oldestReport(errors).find(row.report), std::string::npos) << row.what;
        } else {
            EXPECT_EQ(errors.lastResult(), 0) << row.what;
        }
    }
}

TEST(Buffer, OverflowWritesNothingAndLaterWritesGoOn) {
    ErrorList errors;
    Buffer buffer(10, &errors);
    const char ten[10] = {};
    ASSERT_EQ(buffer.write(ten, 1), 1);
    // One of the 10 bytes is in use, so 10 more do not fit and not even the 9 that would are
    // written. The failure does not block the buffer: a shorter write afterwards succeeds.
    EXPECT_EQ(buffer.write(ten, 10), -1);
    EXPECT_EQ(buffer.size(), 1);
    EXPECT_EQ(errors.lastResult(), -6);
    EXPECT_NE(oldestReport(errors).find("write overflow"), std::string::npos);
    EXPECT_EQ(buffer.write(ten, 2), 2);
    EXPECT_EQ(buffer.size(), 3);
    EXPECT_EQ(buffer.writeto(8), nullptr);
    EXPECT_NE(oldestReport(errors).find("writeto overflow"), std::string::npos);
    // writeto hands out a pointer to the write end and counts the bytes as written at once. With 3
    // of 10 in use, 8 is refused and 7 uses up the room exactly.
    uint8_t* reserved = buffer.writeto(7);
    EXPECT_EQ(reserved, buffer.start() + 3);
    EXPECT_EQ(buffer.room(), 0);
}

TEST(Buffer, UnderflowMovesNothing) {
    ErrorList errors;
    Buffer buffer(8, &errors);
    ASSERT_EQ(buffer.write("a", 1), 1);
    char out[2];
    EXPECT_EQ(buffer.read(out, 1), 1);
    EXPECT_EQ(buffer.read(out, 1), -1);
    EXPECT_NE(oldestReport(errors).find("read underflow"), std::string::npos);
    // The single byte has already been read, yet peeking at one byte still works below. peek
    // measures against what was written, not against what is unread, so it is the request for two
    // that fails.
    EXPECT_EQ(buffer.peek(out, 2), -1);
    EXPECT_NE(oldestReport(errors).find("peek underflow"), std::string::npos);
    EXPECT_EQ(buffer.peek(out, 1), 1);
    EXPECT_EQ(out[0], 'a');
}

TEST(Buffer, NullStringIsRefused) {
    ErrorList errors;
    Buffer buffer(8, &errors);
    String nothing;
    // A released String is not the same as an empty one. The empty one encodes as 00 00, while
    // this one is refused before even a length is written.
    nothing.release();
    EXPECT_EQ(buffer.outstring(nothing), -6);
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_NE(oldestReport(errors).find("bad outstring"), std::string::npos);
}

TEST(Buffer, PatchShortWritesInPlace) {
    ErrorList errors;
    Buffer buffer(8, &errors);
    buffer.outshort(0);
    buffer.outshort(0x1234);
    buffer.patchShort(0x00E2, 0);
    buffer.patchShort(0xAAAA, 3); // would reach past what was written: ignored
    EXPECT_EQ(hexOf(buffer), "00 E2 12 34");
}

TEST(Buffer, CompactAndCut) {
    ErrorList errors;
    Buffer buffer(6, &errors);
    ASSERT_EQ(buffer.write("abcdef", 6), 6);
    char out[4];
    ASSERT_EQ(buffer.read(out, 4), 4);
    // Bytes that were read still occupy their place, so the buffer stays full until compact moves
    // the unread "ef" to the front and frees 4 bytes.
    EXPECT_EQ(buffer.room(), 0);
    buffer.compact();
    EXPECT_EQ(buffer.unread(), 2);
    EXPECT_EQ(buffer.room(), 4);
    ASSERT_EQ(buffer.write("gh", 2), 2);
    // The unread bytes are now "efgh"; cut(3) keeps the first three and drops the "h" from the
    // end.
    buffer.cut(3);
    ASSERT_EQ(buffer.read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "efg");
    EXPECT_EQ(errors.lastResult(), 0);
}

TEST(LongArray, CodecAndLimits) {
    ErrorList errors;
    Buffer buffer(12, &errors);
    const int32_t items[] = {1, -1};
    buffer.outlongarray(LongArray(items, 2));
    EXPECT_EQ(hexOf(buffer), "00 02 00 00 00 01 FF FF FF FF");
    LongArray back;
    buffer.inlongarray(back);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.at(1), -1);
    std::ostringstream text;
    text << back;
    EXPECT_EQ(text.str(), "1 -1");

    buffer.rewind();
    buffer.outlongarray(LongArray(3)); // 2 + 12 bytes do not fit in 12
    // The count was written before the items were refused and it stays in the buffer. After such
    // an overflow the contents are not a complete array, so the report has to be checked.
    EXPECT_EQ(buffer.size(), 2);
    EXPECT_NE(oldestReport(errors).find("write overflow (outlongarray)"), std::string::npos);

    buffer.rewind();
    // Two items need 8 bytes and 4 are there. They would fit in the storage, so this is an
    // underflow. The count of 3 further down needs 12 bytes after its own 2, more than the 12-byte
    // storage can hold, and is reported as an overflow.
    buffer.outshort(2);
    buffer.outlong(5);
    buffer.inlongarray(back);
    EXPECT_NE(oldestReport(errors).find("inlongarray underflow"), std::string::npos);
    buffer.rewind();
    buffer.outshort(3);
    buffer.inlongarray(back);
    EXPECT_NE(oldestReport(errors).find("inlongarray overflow"), std::string::npos);
}

TEST(LongArray, ResizeKeepsAndZeroes) {
    const int32_t items[] = {7, 8, 9};
    LongArray array(items, 3);
    ASSERT_TRUE(array.resize(2));
    // Growing again must give zeros: the 9 cut off by the step to 2 may not reappear at index 2.
    ASSERT_TRUE(array.resize(4));
    EXPECT_EQ(array.at(0), 7);
    EXPECT_EQ(array.at(1), 8);
    EXPECT_EQ(array.at(2), 0);
    EXPECT_EQ(array.at(3), 0);
    LongArray copy(array);
    // Changing the copy must leave the original at 7, which shows that the two do not share
    // storage.
    copy.at(0) = 1;
    EXPECT_EQ(array.at(0), 7);
    ASSERT_TRUE(array.resize(0));
    EXPECT_EQ(array.count(), 0);
}

} // namespace
