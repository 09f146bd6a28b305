/*
 * Feeds short texts to the HTML lexer and compares the tokens, log messages and newline counts
 * that come out. Most tests go through lex_all, which turns the token stream back into readable
 * text, so a case is just a pair of strings. The newline counter is a global that runs on from
 * page to page, so tests that check it set it to 0 first. The last tests drive the StringBuffer
 * that holds attribute text: its growth, its cost and its end when memory fails.
 */
#include "tests/html/lex_helpers.h"

#include "base/log.h"
#include "html/html_log.h"

#include <fstream>
#include <sstream>

namespace {

// Every token of a text: characters as themselves, tags as <NAME a=v ...> and </NAME>.
std::string lex_all(const std::string& text) {
    ScratchPage scratch;
    FILE* f = text_stream(text);
    std::string out;
    char name[kTagNameBuffer];
    for (;;) {
        int32_t t = html_lex_token(f, name);
        if (t == kTokenEnd) break;
        if (t == kTokenEndTag) {
            out += "</" + std::string(name) + ">";
        } else if (t == kTokenStartTag) {
            out += "<" + std::string(name);
            Attribute a;
            // A start tag's attributes must be read until this returns 0, which also takes the
            // closing >; stopping earlier would let the rest of the tag come out as text. Name and
            // value can each be null, as in a bare checked or a lone quoted string.
            while (html_lex_attribute(f, &a)) {
                out += " ";
                out += a.name ? a.name : "";
                if (a.value) out += "=[" + std::string(a.value->text) + "]";
            }
            out += ">";
        } else {
            out += show_code(t);
        }
    }
    std::fclose(f);
    return out;
}

class LogFile {
  public:
    LogFile() { openLog("html_lexer.log"); }
    ~LogFile() { openLog("nul"); }
    std::string text() {
        // The log is read back through a second stream, so what is still buffered must be flushed
        // to the file first.
        logStream.flush();
        std::ifstream in("html_lexer.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

struct LexCase {
    const char* page;
    const char* tokens;
    const char* why;
};

TEST(HtmlLexer, TokensOfSmallPages) {
    // In tokens, =[] is a value that is present but empty, while no brackets at all means there is
    // no value. An unquoted /x.htm gives both an empty value and a new attribute x.htm, because
    // the slash ends the value and the rest reads as a name.
    const LexCase cases[] = {
        {"a < b", "a < b", "a lone < is a character"},
        {"x <3", "x <3", "< before a digit is no tag"},
        {"</ b", "< b", "an end tag without a name loses its slash"},
        {"<B>x</B>", "<B>x</B>", ""},
        {"<b\n>x", "<b>x", "white space inside the tag"},
        {"<P>\nx", "<P>x", "a newline right after a start tag is dropped"},
        {"</P>\nx", "</P>x", "and after an end tag"},
        {"</P  >y", "</P>y", "white space before the > of an end tag"},
        {"</P y", "</P>y", "an end tag without > ends at the first other character"},
        {"a\nb\tc", "a b c", "newlines and tabs read as spaces"},
        {"a\rb", "a{D}b", "a carriage return passes through"},
        {"<!-- a -- >b", "b", "a comment ends at -- and > with white space between"},
        {"<!-- a > b -->c", "c", "a > alone does not end a comment"},
        {"<!-- x -- y -->z", "z", "a -- not followed by > goes on"},
        {"<!---->q", "", "the name takes every hyphen: the comment runs on to the end"},
        {"<!-- open", "", "a comment open at the end of file"},
        {"<!DOCTYPE html>t", "<!DOCTYPE html>t", "<! without -- is a tag"},
        {"<A HREF=\"x.htm\">", "<A HREF=[x.htm]>", "double-quoted value"},
        {"<A HREF='x y'>", "<A HREF=[x y]>", "single-quoted value keeps its space"},
        {"<IMG width=20 height=10>", "<IMG width=[20] height=[10]>", "unquoted values"},
        {"<A href=/x.htm>", "<A href=[] x.htm>",
         "an unquoted value stops at its first non-name character"},
        {"<INPUT checked type=radio>", "<INPUT checked type=[radio]>", "a name without a value"},
        {"<X \"v\">", "<X =[v]>", "a value without a name"},
        {"<A b=\"c>d\">e", "<A b=[c]>d\">e", "a > inside quotes ends the value and the tag"},
        {"<A b=\"x&amp;y\">", "<A b=[x&y]>", "entities inside values"},
        {"<A b=\"open", "<A b=[open]>", "a quote open at the end of file"},
        {"<A b=<B>", "<A>B>", "a < where a value belongs ends the tag and is lost"},
        {"<A b=>x", "<A>x", "an empty unquoted value at the >"},
    };
    for (const auto& c : cases) EXPECT_EQ(lex_all(c.page), c.tokens) << c.page << ": " << c.why;
}

TEST(HtmlLexer, EntitiesAndReferences) {
    // A refused reference comes out as one space. Token codes share the number range with
    // characters: 4098 is 0x1002, the start-tag code, and 4099 is 0x1003, the end-tag code, so a
    // page could forge a tag by number if these two passed. Their neighbours 0x1001 and 0x1004 do
    // pass.
    const LexCase cases[] = {
        {"&amp;", "&", ""},
        {"&amp x", "& x", "the space that stops the name stays"},
        {"& x", "& x", "an ampersand before a space"},
        {"&bogus;", " ", "a name not in the table"},
        {"&lt;&gt;&quot;", "<>\"", ""},
        {"&nbsp;", "{A0}", ""},
        {"&#65;", "A", ""},
        {"&#0;", " ", "zero is refused"},
        {"&#65534;", "{FFFE}", "the largest reference"},
        {"&#65535;", " ", "one beyond"},
        {"&#;", " ", "no digits"},
        {"&#6a;", " ", "not every character a digit"},
        {"&#x41;", " ", "hexadecimal references are not read"},
        {"&#4098;", " ", "the start-tag code must not pass as a character"},
        {"&#4099;", " ", "nor the end-tag code"},
        {"&#4097;&#4100;", "{1001}{1004}", "their neighbours are characters"},
        {"&#99999999999999999999999999999999999999;", " ", "a long digit run does not overflow"},
        {"&#00000000000000000000000000000000000000065;", "A", "leading zeros are still the number"},
        {"&Eacute;&eacute;", "{C30089}{C300A9}", ""},
        {"&Iacute;", " ", "the table spells it Iaccute"},
        {"&Iaccute;", "{C3008D}", ""},
        {"&szlig;", "{C3009F}", ""},
        {"&AMP;", " ", "names are matched with their case"},
    };
    for (const auto& c : cases) EXPECT_EQ(lex_all(c.page), c.tokens) << c.page << ": " << c.why;
}

// The lookup reports an unknown name as a space and not as an error, so the lexer's output for
// such an entity is a plain space.
TEST(HtmlLexer, EntityTableCodes) {
    EXPECT_EQ(html_entity_lookup("Aacute"), 0xC30081);
    EXPECT_EQ(html_entity_lookup("Agrave"), 0xC30080);
    EXPECT_EQ(html_entity_lookup("yacute"), 0xC300BD);
    EXPECT_EQ(html_entity_lookup("thorn"), 0xC300BE);
    EXPECT_EQ(html_entity_lookup("aring"), ' ') << "no lower-case a with ring";
    EXPECT_EQ(html_entity_lookup("yuml"), ' ') << "no y with diaeresis";
    // Every row is found by the search, so the table is sorted as the search needs.
    for (const Entity& e : html_entity_table)
        EXPECT_EQ(html_entity_lookup(e.name), e.code) << e.name;
}

TEST(HtmlLexer, TagNamesKeepTheirFirst255Characters) {
    std::string long_name(300, 'q');
    ScratchPage scratch;
    std::string text = "<" + long_name + ">z";
    FILE* f = text_stream(text);
    char name[kTagNameBuffer];
    ASSERT_EQ(html_lex_token(f, name), kTokenStartTag);
    EXPECT_EQ(std::string(name), std::string(255, 'q'));
    Attribute a;
    // No attribute follows the name, yet this call is needed to take the >. That z comes next
    // shows the 45 letters beyond the limit were read and dropped.
    EXPECT_EQ(html_lex_attribute(f, &a), 0);
    EXPECT_EQ(html_lex_token(f, name), 'z');
    std::fclose(f);
}

TEST(HtmlLexer, DiagnosticsNameTheLine) {
    LogFile log;
    html_line_count = 0;
    (void)lex_all("one\ntwo\n</B x");
    (void)lex_all("\n<!-- never closed");
    (void)lex_all("<A b=\"open");
    (void)lex_all("<A b=<");
    std::string text = log.text();
    EXPECT_NE(text.find("2: missing > in end tag B\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EOF in comment at line 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("end-of-file in string\n"), std::string::npos) << text;
    EXPECT_NE(text.find("< in attribute: missing > delimiter?\n"), std::string::npos) << text;
}

TEST(HtmlLexer, LineCounterRunsOverPages) {
    // The first text adds 2. The second adds 5: one dropped after the P tag, one inside the quoted
    // value, one after that tag, one inside the comment and one after it.
    html_line_count = 0;
    (void)lex_all("a\nb\n");
    (void)lex_all("<P>\n<A x='1\n2'>\n<!--\n-->\n");
    EXPECT_EQ(html_line_count, 7) << "every newline read, swallowed ones included";
}

TEST(HtmlLexer, EveryNewlineIsCountedOnce) {
    const struct {
        const char* page;
        int32_t lines;
        const char* why;
    } rows[] = {
        {"a &\nb\n", 2, "an ampersand before a newline looks at it without reading it"},
        {"&\n&\n&\n", 3, "each of them"},
        {"<A href=\"x&\ny\">t</A>\n", 2, "an ampersand before a newline in a value"},
        {"&amp\n", 1, "a newline that stops an entity's name"},
        {"& \n&;\n", 2, "an ampersand before other characters"},
    };
    for (const auto& r : rows) {
        // Reset for each row, since the counter would otherwise carry the newlines of the rows
        // before.
        html_line_count = 0;
        (void)lex_all(r.page);
        EXPECT_EQ(html_line_count, r.lines) << r.why;
    }
}

TEST(HtmlLexer, StringBufferGrowsAndStaysTerminated) {
    ScratchPage scratch;
    StringBuffer* b = new_StringBuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 16);
    EXPECT_EQ(b->length, 0);
    EXPECT_STREQ(b->text, "");
    std::string expect;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(b->append('a' + i % 26 + 0x100), 1) << "only the low 8 bits are stored";
        expect += char('a' + i % 26);
    }
    EXPECT_EQ(b->length, 1000);
    // Capacity must exceed length, because the terminating zero needs a byte too: 1000 characters
    // take 1001.
    EXPECT_GT(b->capacity, 1000);
    EXPECT_EQ(std::string(b->text), expect);
}

TEST(HtmlLexer, LongRunsGrowInLinearTime) {
    // A run of a megabyte: a fixed growth step would copy it thousands of times over.
    ScratchPage scratch;
    StringBuffer* b = new_StringBuffer();
    for (int i = 0; i < (1 << 20); ++i) ASSERT_EQ(b->append('x'), 1);
    EXPECT_EQ(b->length, 1 << 20);
    // Doubling from 16 up to 2 MB, the first size that holds 1 MB and its terminator, takes just
    // under 4 MB in all, old texts included. A fixed step would go far beyond the 5 MB allowed.
    EXPECT_LT(scratch.page->taken, 5 << 20) << "old texts stay in the arena: growth must double";
}

TEST(HtmlLexerDeathTest, BufferOutOfMemoryEndsTheProgram) {
    EXPECT_EXIT(
        {
            gfx_fail_next_allocs(1);
            (void)new_StringBuffer();
        },
        ::testing::ExitedWithCode(1), "Unable to allocate string buffer");
    // Fifteen characters and the terminator fill the first 16 bytes, so the next append has to
    // grow. The failure is armed after them, or it would hit the buffer's creation instead.
    EXPECT_EXIT(
        {
            StringBuffer* b = new_StringBuffer();
            for (int i = 0; i < 15; ++i) (void)b->append('x');
            gfx_fail_next_allocs(1);
            (void)b->append('y');
        },
        ::testing::ExitedWithCode(1), "Failed to extend string buffer");
}

} // namespace
