/*
 * Checks how an image in memory answers and changes: lookups by section, key and value index,
 * setters, removal and the key cursor. Apart from the cursor and number-writing tests, each parses
 * a literal text and runs a table of rows over it. The lookup codes follow one scheme: 0 for a
 * hit, 1 for no such section, 2 for no such key, 3 for no such value; the setters return the same
 * number for what they had to add. No test here calls read() or write().
 */
#include "config/IniFile.h"
#include "config/TextStream.h"
#include "support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
// An image read from text, as the programs see a file.
struct Image {
    // The stream is gone once the constructor has run, and so is the text where a test builds it
    // on the spot, so the tests also rely on the parsed image needing neither.
    explicit Image(const std::string& text) : ini("x.ini") {
        Diagnostics quiet;
        TextStream stream(text.data(), text.size());
        ini.parse(&stream);
    }
    IniFile ini;
};

// The blank at the end of 'port ' and the missing newline after 'last=x' both matter: rows below
// depend on them, so tidying this text breaks those rows.
const char* sample = "[comms]\n"
                     "  port =COM1\n"
                     "  speed=9600,fast\n"
                     "  empty=\n"
                     "  dup=first\n"
                     "  dup=second\n"
                     "  last=x";
} // namespace

TEST(IniAccess, GetStringCodes) {
    Image image(sample);
    struct Row {
        const char* section;
        const char* key;
        int index;
        int result;
        const char* out;
        const char* why;
    } rows[] = {
        {"comms", "speed", 0, 0, "9600", "value 0"},
        {"comms", "speed", 1, 0, "fast", "value 1"},
        {"comms", "speed", 2, 3, "", "no such value"},
        {"comms", "speed", -1, -1, "", "a negative index"},
        {"comms", "port", 0, 2, "", "the key's name ends in a blank"},
        {"comms", "port ", 0, 0, "COM1", "named with its blank"},
        {"comms", "empty", 0, 0, "", "one empty value"},
        {"comms", "last", 0, 0, "x", "the last line, without its newline, keeps its value"},
        {"comms", "dup", 0, 0, "first", "the first of two keys"},
        {"Comms", "speed", 0, 1, "", "section names match case"},
        {"comms", "Speed", 0, 2, "", "key names match case"},
        {"modem", "init", 0, 1, "", "no such section"},
    };
    for (const Row& r : rows) {
        // Failing rows expect an empty string, so starting from other text shows that getString
        // clears its output even when it returns 1, 2, 3 or -1.
        String out("stale");
        EXPECT_EQ(image.ini.getString(r.section, r.key, r.index, out), r.result) << r.why;
        EXPECT_STREQ(out.c_str(), r.out) << r.why;
    }
}

TEST(IniAccess, GetLongAndGetDouble) {
    // For 0x3f8 the long conversion stops at the x and gives 0, while the real one gives 3*256 +
    // 15*16 + 8 = 1016. The clamped rows have 23 digits, more than a 64-bit long can hold.
    struct Row {
        const char* value;
        long number;
        double real;
        const char* why;
    } rows[] = {
        {"42", 42, 42.0, "plain"},
        {"  42x", 42, 42.0, "leading blanks, then digits up to another character"},
        {"-7", -7, -7.0, "a sign"},
        {"+3", 3, 3.0, "a plus sign"},
        {"abc", 0, 0.0, "no digits"},
        {"0x3f8", 0, 1016.0, "a decimal number only; the real conversion takes hexadecimal"},
        {"2.5", 2, 2.5, "the number stops at the point"},
        {"99999999999999999999999", LONG_MAX, 1e23, "too large: clamped, never wrapped"},
        {"-99999999999999999999999", LONG_MIN, -1e23, "too small: clamped"},
    };
    for (const Row& r : rows) {
        Image image(std::string("[s]\nk=\"") + r.value + "\"\n");
        // No row expects 123, so an output that a call leaves untouched fails the comparison.
        long number = 123;
        double real = 123;
        EXPECT_EQ(image.ini.getLong("s", "k", number), 0) << r.why;
        EXPECT_EQ(number, r.number) << r.why;
        EXPECT_EQ(image.ini.getDouble("s", "k", real), 0) << r.why;
        EXPECT_DOUBLE_EQ(real, r.real) << r.why;
    }
    Image image(sample);
    long number = 5;
    double real = 5;
    EXPECT_EQ(image.ini.getLong("comms", "none", number), 2);
    EXPECT_EQ(number, 0) << "the number is 0 whenever the code is not";
    EXPECT_EQ(image.ini.getDouble("comms", "speed", 4, real), 3);
    EXPECT_EQ(real, 0.0);
}

TEST(IniAccess, SetStringCodes) {
    // The code tells what was there before the call: 0 a value to replace, 3 a key without that
    // index, 2 a section without the key, 1 no section. Skipped indices are filled with empty
    // values: y holds only <3>, so setting index 2 gives <3><><9>.
    struct Row {
        const char* section;
        const char* key;
        int index;
        const char* value;
        int result;
        std::string image;
        const char* why;
    } rows[] = {
        {"a", "x", 0, "9", 0, "[a] x=<9><2>\n[b] y=<3>\n", "replaced"},
        {"a", "x", 1, "9", 0, "[a] x=<1><9>\n[b] y=<3>\n", "value 1 replaced"},
        {"a", "x", 2, "9", 3, "[a] x=<1><2><9>\n[b] y=<3>\n", "appended"},
        {"b", "y", 2, "9", 3, "[a] x=<1><2>\n[b] y=<3><><9>\n", "appended after a gap"},
        {"a", "z", 0, "9", 2, "[a] x=<1><2> z=<9>\n[b] y=<3>\n", "key added at the end"},
        {"a", "z", 2, "9", 2, "[a] x=<1><2> z=<><><9>\n[b] y=<3>\n", "key added after gaps"},
        {"c", "z", 0, "9", 1, "[a] x=<1><2>\n[b] y=<3>\n[c] z=<9>\n", "section added at the end"},
        {"c", "z", 1, "9", 1, "[a] x=<1><2>\n[b] y=<3>\n[c] z=<><9>\n", "new section, a gap"},
        {"a", "x", -1, "9", -1, "[a] x=<1><2>\n[b] y=<3>\n", "a negative index changes nothing"},
    };
    for (const Row& r : rows) {
        Image image("[a]\nx=1,2\n[b]\ny=3\n");
        EXPECT_EQ(image.ini.setString(r.section, r.key, r.index, r.value), r.result) << r.why;
        EXPECT_EQ(dump(image.ini), r.image) << r.why;
    }

    Image duplicates("[a]\nx=1\nx=2\n[a]\nx=3\n");
    EXPECT_EQ(duplicates.ini.setString("a", "x", "9"), 0);
    EXPECT_EQ(dump(duplicates.ini), "[a] x=<9> x=<2>\n[a] x=<3>\n") << "only the first is set";

    Image endsAtEquals("[a]\nx=");
    EXPECT_EQ(endsAtEquals.ini.setString("a", "x", "v"), 0)
        << "'x=' at the very end has its one empty value, as with a newline";
    EXPECT_EQ(dump(endsAtEquals.ini), "[a] x=<v>\n");
}

TEST(IniAccess, SetLongAndSetDoubleWriteTheirText) {
    IniFile ini("x.ini");
    ASSERT_EQ(ini.setLong("s", "n", -42L), 1);
    ASSERT_EQ(ini.setDouble("s", "d", 1.5), 2);
    ASSERT_EQ(ini.setDouble("s", "big", 1e300), 2);
    // The overload with four arguments takes the index before the value. n has one value, so index
    // 1 is appended and the code is 3. The text expected for LONG_MIN below assumes a 64-bit long.
    ASSERT_EQ(ini.setLong("s", "n", 1, LONG_MIN), 3);
    String out;
    ASSERT_EQ(ini.getString("s", "n", out), 0);
    EXPECT_STREQ(out.c_str(), "-42");
    ASSERT_EQ(ini.getString("s", "n", 1, out), 0);
    EXPECT_STREQ(out.c_str(), "-9223372036854775808");
    ASSERT_EQ(ini.getString("s", "d", out), 0);
    EXPECT_STREQ(out.c_str(), "1.500000");
    // A number whose six-decimal form would run to hundreds of characters keeps a form the
    // file can hold and that reads back as the same number.
    ASSERT_EQ(ini.getString("s", "big", out), 0);
    // With six decimals 1e300 takes 301 digits, a point and six more, 308 characters. A bound of
    // 24 is just enough for 17 significant digits with sign, point and three-digit exponent, as in
    // -1.7976931348623157e+308.
    EXPECT_LE(out.length(), 24);
    double big = 0;
    ASSERT_EQ(ini.getDouble("s", "big", big), 0);
    EXPECT_EQ(big, 1e300);
    EXPECT_EQ(ini.checkWritable(), 0);
}

TEST(IniAccess, HasKey) {
    // The sense is the reverse of the getters' codes: 1 means present. A key with an empty value
    // counts, and a missing section gives the same 0 as a missing key.
    Image image(sample);
    struct Row {
        const char* section;
        const char* key;
        int result;
    } rows[] = {{"comms", "speed", 1},
                {"comms", "last", 1},
                {"comms", "empty", 1},
                {"comms", "none", 0},
                {"none", "speed", 0}};
    for (const Row& r : rows) EXPECT_EQ(image.ini.hasKey(r.section, r.key), r.result) << r.key;
}

TEST(IniAccess, Cursor) {
    // Two sections are named a. findSection takes the first, so the walk gives x and y and does
    // not go on to z.
    Image image("[a]\nx=1,2\ny=3\n[empty]\n[a]\nz=4\n");
    String name, value;
    EXPECT_EQ(image.ini.nextKey(name), 1) << "no current section yet";
    EXPECT_EQ(image.ini.keyValue(0, value), 1);

    ASSERT_EQ(image.ini.findSection("a"), 0);
    EXPECT_EQ(image.ini.keyValue(0, value), 2) << "before the first key";
    ASSERT_EQ(image.ini.nextKey(name), 0);
    EXPECT_STREQ(name.c_str(), "x");
    EXPECT_EQ(image.ini.keyValue(1, value), 0);
    EXPECT_STREQ(value.c_str(), "2");
    EXPECT_EQ(image.ini.keyValue(2, value), 3);
    EXPECT_EQ(image.ini.keyValue(-1, value), 3);
    EXPECT_STREQ(value.c_str(), "") << "emptied first";
    ASSERT_EQ(image.ini.nextKey(name), 0);
    EXPECT_STREQ(name.c_str(), "y");
    EXPECT_EQ(image.ini.nextKey(name), 2) << "after the last key";
    EXPECT_EQ(image.ini.nextKey(name), 2) << "and again";
    EXPECT_STREQ(name.c_str(), "");
    EXPECT_EQ(image.ini.keyValue(0, value), 0) << "the cursor stayed on the last key";
    EXPECT_STREQ(value.c_str(), "3");

    ASSERT_EQ(image.ini.findSection("empty"), 0);
    EXPECT_EQ(image.ini.nextKey(name), 2) << "a section without keys";
    // The section found before was 'empty', where nextKey gave 2; the 1 after this failed find
    // shows that it was dropped.
    EXPECT_EQ(image.ini.findSection("none"), 1);
    EXPECT_EQ(image.ini.nextKey(name), 1) << "a failed find leaves no current section";
}

TEST(IniAccess, Remove) {
    // Lookups stop at the first section of a name: z stands only in the second [a], so removing it
    // gives 2 and changes nothing. Removing x likewise takes x=<1> and leaves x=<9>.
    struct Row {
        const char* section;
        const char* key; // null: remove the section
        int result;
        std::string image;
    } rows[] = {
        {"a", nullptr, 0, "[b] y=<2>\n[a] z=<3>\n"},
        {"c", nullptr, 1, "[a] x=<1> x=<9>\n[b] y=<2>\n[a] z=<3>\n"},
        {"a", "x", 0, "[a] x=<9>\n[b] y=<2>\n[a] z=<3>\n"},
        {"a", "z", 2, "[a] x=<1> x=<9>\n[b] y=<2>\n[a] z=<3>\n"},
        {"c", "x", 1, "[a] x=<1> x=<9>\n[b] y=<2>\n[a] z=<3>\n"},
    };
    for (const Row& r : rows) {
        Image image("[a]\nx=1\nx=9\n[b]\ny=2\n[a]\nz=3\n");
        // The cursor is put on b, which no row removes, so a successful removal elsewhere must
        // still reset it: nextKey then gives 1, as if no section had been found.
        ASSERT_EQ(image.ini.findSection("b"), 0);
        int result =
            r.key ? image.ini.removeKey(r.section, r.key) : image.ini.removeSection(r.section);
        EXPECT_EQ(result, r.result) << r.section << " " << (r.key ? r.key : "");
        EXPECT_EQ(dump(image.ini), r.image) << r.section << " " << (r.key ? r.key : "");
        String name;
        if (result == 0) {
            EXPECT_EQ(image.ini.nextKey(name), 1) << "the cursor was let go";
        }
    }
}
