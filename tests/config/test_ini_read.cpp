/*
 * Checks what the reader makes of text: which lines become sections, keys and values, which
 * messages the others give, and under which line number. Short inputs are parsed from memory; the
 * rest go through files in a scratch directory, where the size limit, failed opens and reading
 * ahead come in. Either way the bytes pass through a TextStream, which turns line ends into one
 * form and decides where the text ends. After an error in a key line the reader drops what follows
 * until the next header, so one bad line may lead to several messages.
 */
#include "config/IniFile.h"
#include "config/TextStream.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {
// Diagnostics gathers messages while it exists and is passed to nobody, so it must be made before
// the parse and asked for its text before it goes out of scope.
std::string parsed(const std::string& input, std::string* diagnosticsOut = nullptr) {
    Diagnostics diagnostics;
    IniFile ini("test.ini");
    TextStream stream(input.data(), input.size());
    ini.parse(&stream);
    if (diagnosticsOut) *diagnosticsOut = diagnostics.text();
    return dump(ini);
}
} // namespace

TEST(IniRead, TextFormat) {
    using namespace std::string_literals;
    // The comment runs well past 100 characters and ends in something shaped like a key, so a
    // reader that skipped only a first piece of it would add port=<COM9> to the image.
    const std::string longComment = "; " + std::string(120, 'c') + " port=COM9\n";
    // input is a std::string so that the row with the s suffix keeps its NUL bytes; a plain C
    // string would end at the first one.
    struct Row {
        std::string input;
        std::string image;
        std::string diagnostics;
        const char* why;
    } rows[] = {
        {"[comms]\n  port=COM1\n  speed=9600\n", "[comms] port=<COM1> speed=<9600>\n", "",
         "a section with two indented keys"},
        {"[c]\nport =COM1\n", "[c] port =<COM1>\n", "", "blanks belong to the key name"},
        {"[c]\nport\t=x\n", "[c] port=<x>\n", "", "a TAB ends the name and may stand before '='"},
        {"[c]\nport= COM1\n", "[c] port=< COM1>\n", "", "the value is taken literally"},
        {"[c]\nk&_ 9=v\n", "[c] k&_ 9=<v>\n", "", "every character a key name may hold"},
        {"[c]\nk=a,\"b,c\",d\"\"e\n", "[c] k=<a><b,c><d\"e>\n", "", "a value list of three"},
        {"[c]\nk=\n", "[c] k=<>\n", "", "a key line ending in '=' has one empty value"},
        {"[c]\nk=v", "[c] k=<v>\n", "", "a last line without newline is a whole line"},
        {"[c]\nk=v\x1a", "[c] k=<v>\n", "", "and so is one that a Ctrl-Z ends"},
        {"[c]\nk=a,\"b c\"", "[c] k=<a><b c>\n", "", "its quoted last value closed by the end"},
        {"[c]\nk=", "[c] k=<>\n", "", "'k=' at the very end has its one empty value"},
        {"[c]\nk=\"v", "[c]\n", "Error, line 2: missing closing string quote\n",
         "a quote the end leaves open"},
        {"[c", "[c]\n", "", "a header that the end closes"},
        {"[c]\nk", "[c]\n", "Error, line 2: expected '=', got(EOF)\n", "a name and the end"},
        {"", "", "", "an empty file"},
        {"\n\n  \t\n[a]\n\n\n  x=1\n\n[b]\n", "[a] x=<1>\n[b]\n", "",
         "blank lines before headers and keys"},
        {"[a]\r\n  x=1\r\n", "[a] x=<1>\n", "", "CR LF line ends"},
        {"[a]\nx=1\n\x1a[b]\ny=2\n", "[a] x=<1>\n", "", "a Ctrl-Z ends the file"},
        {"[a] ; note\nx=1\n", "[a] x=<1>\n", "", "a comment after the header"},
        {"[a] x=1\ny=2\n", "[a] x=<1> y=<2>\n", "", "a key after the header on its line"},
        {"[abc\nx=1\n", "[abc] x=<1>\n", "", "a header ended by its newline"},
        {"[a\tb\x01]\n", "[ab]\n", "", "unprintable characters drop out of a header"},
        {"[ a b ]\n", "[ a b ]\n", "", "blanks belong to a section name"},
        {"[s\0x]\nk=a\0b\n"s, "[sx] k=<ab>\n", "", "NUL bytes in a header and in a value"},
        {"[a]\nx=1\nx=2\n[a]\ny=3\n", "[a] x=<1> x=<2>\n[a] y=<3>\n", "",
         "duplicates are kept as further entries"},
        {"[a]\n; one\nx=1\n  ; two\n\ty=2\n", "[a] x=<1> y=<2>\n", "",
         "comment lines after a header are skipped"},
        {"[a]\n" + longComment + "y=2\n", "[a] y=<2>\n", "",
         "a long comment is skipped whole; none of it becomes a key"},
        {"; note\n[a]\n", "[a]\n", "Error, line 1: expected section name, got(; note)\n",
         "a comment before the first header is a stray line"},
        {"x=1\n[a]\n", "[a]\n", "Error, line 1: expected section name, got(x=1)\n",
         "a key before the first header"},
        {std::string(150, 'z') + "\n[a]\n]\n", "[a]\n",
         "Error, line 1: expected section name, got(" + std::string(99, 'z') +
             ")\nError, line 3: expected value name, got(])\n",
         "a long stray line is quoted in part and counted once"},
        {"[a]\n\x01x=1\n", "[a] x=<1>\n", "Warning, line 2: unprintable character in whitespace\n",
         "an unprintable character before a key"},
        {"[]\nx=1\n[b]\ny=2\n", "[b] y=<2>\n",
         "Error, line 1: null section name\nError, line 2: expected section name, got(x=1)\n",
         "an empty header drops its section and key lines"},
        {"[\n[b]\n", "[b]\n", "Error, line 1: null section name\n", "a header of '[' alone"},
        {"[a]\nx=1\n9=2\ny=3\n[b]\nz=4\n", "[a] x=<1>\n[b] z=<4>\n",
         "Error, line 3: expected value name, got(9=2)\n"
         "Error, line 4: expected section name, got(y=3)\n",
         "a key line in error keeps the keys before it and loses those after"},
        {"[a]\nk-x=1\n", "[a]\n",
         "Error, line 2: expected '=', got(-)\nError, line 2: expected section name, got(-x=1)\n",
         "a character that ends the name is left for the next line's reader"},
        {"[a]\nk\n", "[a]\n", "Error, line 2: expected '=', got(NEWLINE)\n", "a name alone"},
        {"[a]\nk=\"v\nl=2\n", "[a]\n",
         "Error, line 2: missing closing string quote\n"
         "Error, line 3: expected section name, got(l=2)\n",
         "a value in error drops its key"},
        {"[ab]]\n", "[ab]\n", "Error, line 1: expected value name, got(])\n",
         "whatever follows the ']' is read as a new line"},
        {"[a]\n; c\n; c\n9\n", "[a]\n", "Error, line 4: expected value name, got(9)\n",
         "comment lines count in the line numbers"},
        {"[" + std::string(100, 'n') + "]\n", "[" + std::string(100, 'n') + "]\n", "",
         "a section name of 100 characters"},
        {"[" + std::string(101, 'n') + "]\nx=1\n", "",
         "Error, line 1: section name longer than 100 characters\n"
         "Error, line 2: expected section name, got(x=1)\n",
         "a longer section name drops the section"},
        {"[a]\n" + std::string(100, 'k') + "=1\n", "[a] " + std::string(100, 'k') + "=<1>\n", "",
         "a key name of 100 characters"},
        {"[a]\n" + std::string(101, 'k') + "=1\ny=2\n", "[a]\n",
         "Error, line 2: value name longer than 100 characters\n"
         "Error, line 3: expected section name, got(y=2)\n",
         "a longer key name"},
    };
    for (const Row& r : rows) {
        std::string diagnostics;
        EXPECT_EQ(parsed(r.input, &diagnostics), r.image) << r.why;
        EXPECT_EQ(diagnostics, r.diagnostics) << r.why;
    }
}

// Each line end replaced by the given one.
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

TEST(IniRead, EveryLineEndReadsAlike) {
    // Keys, a comment, a value list and a key line in error: the same image and the same
    // line numbers whatever ends the lines.
    const std::string text = "[users]\n  ALF=ALFPASS\n; note\n  list=a,\"b c\"\n9\n[default]\n"
                             "  nickname=ALF\n";
    const std::string image = "[users] ALF=<ALFPASS> list=<a><b c>\n[default] nickname=<ALF>\n";
    const std::string errors = "Error, line 5: expected value name, got(9)\n";
    struct Row {
        std::string input;
        const char* why;
    } rows[] = {
        {text, "LF"},
        {withLineEnds(text, "\r\n"), "CR LF"},
        {withLineEnds(text, "\r"), "CR alone, as an old Mac writes"},
        {"[users]\r\n  ALF=ALFPASS\r; note\n  list=a,\"b c\"\r\n9\r[default]\n  nickname=ALF\r",
         "all three mixed"},
    };
    for (const Row& r : rows) {
        std::string diagnostics;
        EXPECT_EQ(parsed(r.input, &diagnostics), image) << r.why;
        EXPECT_EQ(diagnostics, errors) << r.why;
    }
    // A CR is a line end inside a quoted value too, not a character of it.
    std::string diagnostics;
    EXPECT_EQ(parsed("[a]\rk=\"x\ry\"\rz=1\r", &diagnostics), "[a]\n");
    EXPECT_EQ(diagnostics, "Error, line 2: missing closing string quote\n"
                           "Error, line 3: expected section name, got(y\")\n"
                           "Error, line 4: expected section name, got(z=1)\n");
    // CR and then the end of the text: the last line is ended.
    EXPECT_EQ(parsed("[a]\rk=v\r"), "[a] k=<v>\n");
    // Telling CR from CR LF takes a look at the byte after it. Here that byte is Ctrl-Z, which
    // must still end the text, so junk is not parsed.
    EXPECT_EQ(parsed("[a]\rk=v\r\x1ajunk"), "[a] k=<v>\n");
}

TEST(IniRead, AFileWithCarriageReturnsAloneIsRewrittenWithoutABackup) {
    // Read whole, such a file holds nothing the reader could not make out.
    ScratchDir dir;
    dir.put("users.ini", "[users]\r  ALF=ALFPASS\r");
    IniFile ini(dir.path("users.ini").c_str());
    ASSERT_EQ(ini.read(), 0);
    // A count above 0 goes with a .bak file at the next write(), as the write tests show, so this
    // 0 belongs with the single name in the listing below.
    EXPECT_EQ(ini.diagnostics(), 0);
    ASSERT_EQ(ini.write(), 0) << ini.message();
    EXPECT_EQ(dir.get("users.ini"), "[users]\n  ALF=ALFPASS\n");
    EXPECT_EQ(dir.listing(), "users.ini");
}

TEST(IniRead, FromFile) {
    ScratchDir dir;
    dir.put("a.ini", "[s]\n  k=v\n");
    IniFile ini(dir.path("a.ini").c_str());
    EXPECT_EQ(ini.read(), 0);
    EXPECT_EQ(dump(ini), "[s] k=<v>\n");
}

TEST(IniRead, FilesThatCannotBeReadChangeNothing) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path("folder.ini"));
    struct Row {
        std::string name;
        const char* message;
    } rows[] = {
        {dir.path("missing.ini"), "cannot open"},
        {dir.path("folder.ini"), "not a regular file"},
        {dir.path("huge.ini"), "8388609 bytes, more than the 8 MB a settings file may hold"},
    };
    // One byte past the bound; the bound itself is read (below).
    dir.put("huge.ini", "[a]\n");
    // Growing the file this way fills it with zero bytes without building 8 MB in memory. The
    // limit is 8 * 1024 * 1024 = 8388608, so the size is the 8388609 that the message names.
    std::filesystem::resize_file(dir.path("huge.ini"), TextStream::Limit + 1);
    for (const Row& r : rows) {
        IniFile ini(r.name.c_str());
        // An image that already holds something shows that a failed read neither clears it nor
        // adds to it. The 1 says that the section was new.
        ASSERT_EQ(ini.setString("kept", "k", "v"), 1);
        EXPECT_EQ(ini.read(), 1) << r.name;
        EXPECT_EQ(dump(ini), "[kept] k=<v>\n") << r.name;
        EXPECT_NE(std::string(ini.message()).find(r.message), std::string::npos) << ini.message();
    }
}

TEST(IniRead, AFileOfTheBoundIsRead) {
    ScratchDir dir;
    std::string text = "[a]\n  k=v\n";
    // The text so far is 10 bytes, so 8388598 newlines bring it to the limit exactly. They are
    // blank lines and leave no trace in the image.
    text += std::string(size_t(TextStream::Limit) - text.size(), '\n');
    dir.put("big.ini", text);
    IniFile ini(dir.path("big.ini").c_str());
    EXPECT_EQ(ini.read(), 0) << ini.message();
    EXPECT_EQ(dump(ini), "[a] k=<v>\n");
}

TEST(IniRead, FurtherReadsAppendAndCarryTheLineCount) {
    ScratchDir dir;
    dir.put("a.ini", "[a]\nx=1\n");
    dir.put("b.ini", "[b]\n9\n");
    IniFile ini(dir.path("a.ini").c_str());
    ASSERT_EQ(ini.read(), 0);
    EXPECT_EQ(ini.line(), 3);
    // A second read of the same object goes on counting where the first stopped.
    IniFile other(dir.path("b.ini").c_str());
    Diagnostics diagnostics;
    ASSERT_EQ(other.read(), 0);
    ASSERT_EQ(other.read(), 0);
    EXPECT_EQ(dump(other), "[b]\n[b]\n");
    EXPECT_EQ(diagnostics.text(), "Error, line 2: expected value name, got(9)\n"
                                  "Error, line 4: expected value name, got(9)\n");
}

namespace {
// Every byte get() gives until the end, a line end as '\n'; the end must last.
std::string everyByte(TextStream& stream) {
    std::string out;
    for (int c = stream.get(); c != TextStream::End; c = stream.get()) out += char(c);
    // The marker makes a stream that goes on after its end differ from one that does not, and the
    // caller searches for it.
    if (stream.get() != TextStream::End) out += "<more after the end>";
    return out;
}
} // namespace

TEST(TextStream, AFileReadsAsItsBytesDoInMemory) {
    // A file is read ahead in large pieces; what falls on the edge between two pieces (a CR
    // LF split across it, a CR alone, a Ctrl-Z) must read as it does from memory.
    constexpr size_t piece = 64 * 1024;
    // middle starts at offset at: with at = 65535 its first byte is the last of the first piece
    // and its second byte opens the next one. The filler has a newline at every hundredth byte.
    // The rows hit the edge only while piece equals the amount the stream reads at once, so the
    // two must change together.
    auto around = [](size_t at, const std::string& middle, const std::string& tail) {
        std::string text(at, 'a');
        for (size_t i = 100; i < at; i += 100) text[i] = '\n';
        return text + middle + tail;
    };
    struct Row {
        std::string bytes;
        const char* why;
    } rows[] = {
        {around(piece - 1, "\r\n", "after\n"), "CR LF split across the edge"},
        {around(piece - 1, "\r", "x\n"), "a CR alone just before the edge"},
        {around(piece, "\r", "\n"), "a CR LF just after the edge"},
        {around(piece - 1, "\r", ""), "a CR as the very last byte"},
        {around(piece, "\x1a", "never seen\n"), "a Ctrl-Z on the edge"},
        {around(piece - 1, "\x1a", "never seen\n"), "a Ctrl-Z just before it"},
        {around(piece - 1, "z", ""), "exactly one piece"},
        {around(piece, "z", ""), "one byte more"},
        {around(3 * piece + 7, "\r\n", "end\n"), "several pieces"},
        {"[a]\r\nk=v\r\n", "a file far shorter than a piece"},
    };
    ScratchDir dir;
    for (const Row& r : rows) {
        // The memory stream sets the expectation, so this loop shows that both sources agree, not
        // that either is right; the parse tests above cover that.
        TextStream memory(r.bytes.data(), r.bytes.size());
        const std::string expected = everyByte(memory);
        dir.put("t.ini", r.bytes);
        auto file = TextStream::open(dir.path("t.ini").c_str());
        ASSERT_TRUE(file) << r.why;
        EXPECT_EQ(expected.find("<more after the end>"), std::string::npos) << r.why;
        EXPECT_EQ(everyByte(*file), expected) << r.why;
        // An early end caused by a read error would look like a short file, so the error flag is
        // checked as well.
        EXPECT_FALSE(file->failed()) << r.why;
        // After a rewind nothing of the first pass may remain, neither bytes read ahead nor an end
        // reached at a Ctrl-Z.
        ASSERT_EQ(file->rewind(), 0);
        EXPECT_EQ(everyByte(*file), expected) << "read again after a rewind: " << r.why;
    }
}

TEST(IniRead, ValuesOutliveTheFileTheyWereReadFrom) {
    // Enough keys for their texts to fill many shared blocks: the values taken out stay whole
    // once the file is gone, and changing one value leaves its neighbours alone.
    ScratchDir dir;
    std::string text = "[many]\n";
    char line[64];
    for (int i = 0; i < 5000; ++i) {
        snprintf(line, sizeof line, "  k%d=value%d,\"second, %d\"\n", i, i, i);
        text += line;
    }
    dir.put("many.ini", text);
    // Declared outside the block so that these strings are still there after ini has been
    // destroyed at its end.
    std::vector<String> kept;
    {
        IniFile ini(dir.path("many.ini").c_str());
        ASSERT_EQ(ini.read(), 0) << ini.message();
        // Every seventh key is taken, so kept[n] belongs to key n * 7; the check at the end counts
        // on this step.
        for (int i = 0; i < 5000; i += 7) {
            snprintf(line, sizeof line, "k%d", i);
            String value;
            ASSERT_EQ(ini.getString("many", line, 1, value), 0) << line;
            kept.push_back(value);
        }
        // The new text is one character longer than 'value8'. The second value of k8 and the first
        // value of k9 are the neighbours it must not overwrite.
        ASSERT_EQ(ini.setString("many", "k8", 0, "changed"), 0);
        String value;
        ASSERT_EQ(ini.getString("many", "k8", 1, value), 0);
        EXPECT_STREQ(value.c_str(), "second, 8");
        ASSERT_EQ(ini.getString("many", "k9", 0, value), 0);
        EXPECT_STREQ(value.c_str(), "value9");
        ASSERT_EQ(ini.getString("many", "k8", 0, value), 0);
        EXPECT_STREQ(value.c_str(), "changed");
    }
    for (size_t n = 0; n < kept.size(); ++n) {
        snprintf(line, sizeof line, "second, %d", int(n * 7));
        ASSERT_STREQ(kept[n].c_str(), line);
    }
}
