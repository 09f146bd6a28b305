/*
 * Feeds byte strings through a TextStream into CsvRecord and compares fields, result codes, line
 * counter and diagnostics with expected text. A read gives 0 for a whole record, 1 for one in
 * error and -1 at the end, and the caller's line number moves along with it. Messages go to
 * whichever Diagnostics object is alive, so it has to exist before the read it observes. The
 * closing tests call the shared message functions and skipWhitespace directly, since the readers'
 * line numbers and error texts rest on them.
 */
#include "config/CsvRecord.h"
#include "config/TextStream.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {
// Reads records until the end, showing each as "result:<field><field>" and the line counter
// after it, joined by " | ".
std::string readAll(const std::string& input) {
    TextStream stream(input.data(), input.size());
    CsvRecord record;
    int line = 1;
    std::string out;
    // The bound keeps a reader that never reports the end from hanging the test: after 100 reads
    // the text comes back without its final "-1:" and the comparison fails.
    for (int guard = 0; guard < 100; ++guard) {
        int result = record.read(&stream, line);
        // Appended piece by piece: GCC's optimiser misreads a chain of temporaries here.
        if (!out.empty()) out += " | ";
        out += std::to_string(result);
        out += ':';
        // Fields are shown for a failed record too, because those finished before the error stay
        // in it: x,a",b gives "1:<x>".
        for (int i = 0; i < record.count(); ++i) {
            out += '<';
            out += record.at(i)->c_str();
            out += '>';
        }
        out += " @";
        out += std::to_string(line);
        // read() appends, so without this each record would be shown with the fields of all
        // earlier ones in front.
        record.clear();
        // Checked only after the result is written, so a complete run ends in "-1:" and the line
        // number the end left behind.
        if (result == -1) break;
    }
    return out;
}

// Parentheses pick the count-and-character constructor; braces would be taken as a list of
// characters.
std::string repeat(char c, size_t n) {
    return std::string(n, c);
}
} // namespace

TEST(CsvRecord, ReadsRecordsAndReportsErrors) {
    using namespace std::string_literals;
    struct Row {
        // A std::string carries its own length, so "a\0b\n"s brings its NUL into the stream; a
        // plain literal would be cut off at the a.
        std::string input;
        // The number after @ is the counter once the read is over. For "a\nb" the first record
        // moves it from 1 to 2, the unfinished last line still counts and moves it to 3, and the
        // read that finds the end leaves it at 3.
        std::string records;
        std::string diagnostics;
        const char* why;
    } rows[] = {
        {"a,b,c\n", "0:<a><b><c> @2 | -1: @2", "", "plain fields"},
        {"\n", "0:<> @2 | -1: @2", "", "a blank line is one empty field"},
        {"a,,\n", "0:<a><><> @2 | -1: @2", "", "nothing between commas is an empty field"},
        {" a , b\n", "0:< a >< b> @2 | -1: @2", "", "fields are not trimmed"},
        {"\"x, y\",z\n", "0:<x, y><z> @2 | -1: @2", "", "a quoted field keeps commas and blanks"},
        {"\"a\"\"b\"\n", "0:<a\"b> @2 | -1: @2", "", "a doubled quote inside quotes"},
        {"a\"\"b\n", "0:<a\"b> @2 | -1: @2", "", "a doubled quote in an unquoted field"},
        {"\"\"\n", "0:<> @2 | -1: @2", "", "an empty quoted field"},
        {"\"\",x\n", "0:<><x> @2 | -1: @2", "", "an empty quoted field before a comma"},
        {"\"\"\"x\"\n", "0:<\"x> @2 | -1: @2", "", "a quoted field that begins with a quote"},
        {"\"a,b\"\"\",c\n", "0:<a,b\"><c> @2 | -1: @2", "",
         "a quoted field that ends with a quote"},
        {"a\r\nb\r\n", "0:<a> @2 | 0:<b> @3 | -1: @3", "", "CR LF line ends read as LF"},
        {"a\0b\n"s, "0:<ab> @2 | -1: @2", "", "a NUL byte is dropped, the field keeps the rest"},
        {"\xe9t\xe9\n", "0:<\xe9t\xe9> @2 | -1: @2", "", "bytes from 128 up are kept"},
        {"", "-1: @1", "", "an empty text has no record"},
        {"a,b", "0:<a><b> @2 | -1: @2", "", "no final newline: the end ends the last line"},
        {"a\nb", "0:<a> @2 | 0:<b> @3 | -1: @3", "", "a last line after a whole one"},
        {"a\x1a,b\nc\n", "0:<a> @2 | -1: @2", "", "a Ctrl-Z ends the text and the line"},
        {"a\n\x1a", "0:<a> @2 | -1: @2", "", "a Ctrl-Z after the last newline is no record"},
        {"\"x, y\"", "0:<x, y> @2 | -1: @2", "", "a quoted field closed by the end"},
        {"\"x", "1: @2 | -1: @2", "Error, line 1: missing closing string quote\n",
         "a quote the end leaves open"},
        {" \"a\"\nb\n", "1: @2 | 0:<b> @3 | -1: @3", "Error, line 1: missing quoted quote\n",
         "a blank before an opening quote makes the quote an error"},
        {"a\"b\nc\n", "1: @2 | 0:<c> @3 | -1: @3", "Error, line 1: missing quoted quote\n",
         "a single quote in an unquoted field; the rest of the line is skipped"},
        {"x,a\",b\nc\n", "1:<x> @1 | 0:<b> @2 | 0:<c> @3 | -1: @3",
         "Error, line 1: missing quoted quote\n",
         "a single quote before a comma: the comma goes with the error, the read goes on after it"
         " and the line number does not run ahead"},
        {"a\",b\"\nc\"d\n", "1: @1 | 1: @2 | 1: @3 | -1: @3",
         "Error, line 1: missing quoted quote\nError, line 1: missing quoted quote\n"
         "Error, line 2: missing quoted quote\n",
         "errors in the rest of a line keep that line's number"},
        {"\"abc\nd\n", "1: @2 | 0:<d> @3 | -1: @3", "Error, line 1: missing closing string quote\n",
         "a newline inside quotes"},
        {"\"ab\"c,d\ne\n", "1: @2 | 0:<e> @3 | -1: @3",
         "Error, line 1: missing closing string quote\n", "a closing quote followed by a letter"},
        {"\"a\"\"\n", "1: @2 | -1: @2", "Error, line 1: missing closing string quote\n",
         "a doubled quote, then the line ends inside quotes"},
        {"\"\"x\ny\n", "1: @2 | 0:<y> @3 | -1: @3", "Error, line 1: missing quoted quote\n",
         "an empty quoted field followed by a letter"},
        {"\"\"", "0:<> @2 | -1: @2", "", "an empty quoted field at the very end"},
        {"a\"", "1: @2 | -1: @2", "Error, line 1: missing quoted quote\n",
         "a single quote at the very end"},
        {"x\n\"y\n", "0:<x> @2 | 1: @3 | -1: @3", "Error, line 2: missing closing string quote\n",
         "line numbers count the records before"},
        {repeat('f', 100) + "\n", "0:<" + repeat('f', 100) + "> @2 | -1: @2", "",
         "a field of 100 characters is the longest"},
        {repeat('f', 101) + ",g\nh\n", "1: @2 | 0:<h> @3 | -1: @3",
         "Error, line 1: field longer than 100 characters\n", "a longer field skips its line"},
        {"\"" + repeat('q', 150) + "\"\n", "1: @2 | -1: @2",
         "Error, line 1: field longer than 100 characters\n", "the limit holds inside quotes"},
    };
    for (const Row& r : rows) {
        // A new collector for each row, made before the reading starts, so messages of one row
        // can't turn up in the next.
        Diagnostics diagnostics;
        EXPECT_EQ(readAll(r.input), r.records) << r.why;
        EXPECT_EQ(diagnostics.text(), r.diagnostics) << r.why;
    }
}

// Two reads with no clear() between them: a and b from the first, c from the second, so c sits at
// index 2. Callers that want one record at a time must clear it themselves.
TEST(CsvRecord, ReadAppendsToTheFieldsAlreadyThere) {
    std::string input = "a,b\nc\n";
    TextStream stream(input.data(), input.size());
    CsvRecord record;
    int line = 1;
    ASSERT_EQ(record.read(&stream, line), 0);
    ASSERT_EQ(record.read(&stream, line), 0);
    ASSERT_EQ(record.count(), 3);
    EXPECT_STREQ(record.at(2)->c_str(), "c");
    EXPECT_EQ(line, 3);
}

// A null stream gives the error result 1, not the end result -1, and the message carries the
// caller's line number unchanged, here 7.
TEST(CsvRecord, NoStreamIsReported) {
    Diagnostics diagnostics;
    CsvRecord record;
    int line = 7;
    EXPECT_EQ(record.read(nullptr, line), 1);
    EXPECT_EQ(diagnostics.text(), "Error, line 7: cannot read csv source file\n");
}

TEST(CsvRecord, FieldCopiesOnlyExistingColumns) {
    std::string input = "zero,one\n";
    TextStream stream(input.data(), input.size());
    CsvRecord record;
    int line = 1;
    ASSERT_EQ(record.read(&stream, line), 0);
    // Indexes 0 and 1 exist in "zero,one"; 2 and -1 are the nearest ones outside on either side.
    struct Row {
        int index;
        int result;
        const char* out;
    } rows[] = {{0, 1, "zero"}, {1, 1, "one"}, {2, 0, "before"}, {-1, 0, "before"}};
    for (const Row& r : rows) {
        // Set afresh for each row, so a column that does not exist shows by "before" still
        // standing there, and not by a value left from the previous row.
        String out("before");
        EXPECT_EQ(record.field(r.index, out), r.result) << r.index;
        EXPECT_STREQ(out.c_str(), r.out) << r.index;
    }
}

TEST(Diagnostics, FormatsPutTheArgumentInOnlyWhereAsked) {
    Diagnostics diagnostics;
    // The argument holds a %s of its own. It must come out as plain text, which shows that the
    // argument is not read as a format in its turn.
    parseError(3, "expected section name, got(%s)", "100%s done");
    parseWarning(4, "unprintable character in whitespace");
    // With no argument given, a %s in the message is printed as it stands; nothing is fetched for
    // it.
    parseError(5, "odd %s text");
    EXPECT_EQ(diagnostics.text(), "Error, line 3: expected section name, got(100%s done)\n"
                                  "Warning, line 4: unprintable character in whitespace\n"
                                  "Error, line 5: odd %s text\n");
}

TEST(Diagnostics, SkipWhitespaceStopsAtTheSignificantCharacter) {
    using namespace std::string_literals;
    struct Row {
        std::string input;
        // With 1, newlines are skipped as blanks and added to the line number; with 0 a newline is
        // itself the character that stops the skipping, and the line number stays.
        int countNewlines;
        // An int, so that -1 for the end stays apart from every character value.
        int result;
        int line;
        const char* warnings;
        const char* why;
    } rows[] = {
        {"  \tx", 1, 'x', 1, "", "blanks and TABs are consumed"},
        {"\n\n x", 1, 'x', 3, "", "newlines are counted"},
        {" \nx", 0, '\n', 1, "", "a newline is significant when not counted"},
        {"\x01\x7f\xff\0x"s, 1, 'x', 1,
         "Warning, line 1: unprintable character in whitespace\n"
         "Warning, line 1: unprintable character in whitespace\n"
         "Warning, line 1: unprintable character in whitespace\n"
         "Warning, line 1: unprintable character in whitespace\n",
         "control characters, DEL, high bytes and NUL each draw a warning"},
        {"  ", 1, -1, 1, "", "the end"},
    };
    for (const Row& r : rows) {
        Diagnostics diagnostics;
        TextStream stream(r.input.data(), r.input.size());
        int line = 1;
        EXPECT_EQ(skipWhitespace(&stream, line, r.countNewlines), r.result) << r.why;
        EXPECT_EQ(line, r.line) << r.why;
        EXPECT_EQ(diagnostics.text(), r.warnings) << r.why;
        // The character returned has only been looked at, so the next get() must give it again; a
        // version that consumed it would cost the caller the first character of what follows. At
        // the end there is nothing to get back.
        if (r.result != -1) {
            EXPECT_EQ(stream.get(), r.result) << "left unread: " << r.why;
        }
    }
}
