/*
 * Loads HTML pages through the PageTest fixture and compares the result with text that the
 * fixture's helpers make from it. A Page is a linked chain of stripes, bands with a top and a
 * height, and a stripe holds a chain of patches placed from left to right. Tables of cases cover
 * wrapping, positions and fonts; oversized or malformed pages then check that a load either
 * succeeds or gives null, with the global state reset. A real help page is laid out last, at two
 * widths.
 */
#include "tests/html/page_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using Layout = PageTest;

// In lines, a | closes a stripe that holds something and # marks the submit input; empty stripes,
// such as the gap at the top, do not show. A word carries its following space, so a piece broken
// off inside a word has none.
struct LinesCase {
    const char* page;
    int width;
    const char* lines;
    const char* why;
};

TEST_F(Layout, WordWrapping) {
    // A glyph is 6 wide here, so a page of 60 holds nine letters: nine take 54, while ten take 60
    // and the room must stay larger. The space after a word is left out of that test. In a list
    // the text starts at 24, which leaves 36 and so five letters, 30 wide.
    const LinesCase cases[] = {
        {"abc def", 300, "abc def |", "one line"},
        {"aaaa bbbb cccc", 60, "aaaa |bbbb |cccc |", "a line must stay narrower than the room"},
        {"aaaa bbb", 60, "aaaa bbb |", "48 of 60"},
        {"x aaaaaaaaaaaaaaa y", 60, "x |aaaaaaaaa|aaaaaa y |",
         "a word wider than the page is broken where the room ends, and nothing of it is lost"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 60,
         "aaaaaaaaa|aaaaaaaaa|aaaaaaaaa|aaaaaaaaa|aaaaaaaaa|aa |",
         "over as many lines as it needs"},
        {"aaaaaaaaaa", 60, "aaaaaaaaa|a |", "one letter too wide: the room must stay larger"},
        {"aaaa aaaaaaaaa", 60, "aaaa |aaaaaaaaa |",
         "a word that fits a line but for its space is not broken"},
        {"x", 3, "x |", "a page narrower than a glyph still shows each letter"},
        {"  a \n\t b  ", 300, "a b |", "white space only separates words"},
        {"a&nbsp;b c", 300,
         "a\xA0"
         "b c |",
         "a no-break space does not split a word"},
        {"<B>aaaa</B>bbbbbbbbb", 60, "aaaa |bbbbbbbbb |",
         "a run that is one line that does not fit goes to a new stripe"},
        {"<B>aaaa</B>bbbbbbbbb cc", 60, "aaaa |bbbbbbbbb |cc |",
         "a first word that does not fit the rest of a stripe goes whole to the next"},
        {"<B>aaaa</B>b cc", 60, "aaaa b |cc |", "one that fits stays on it"},
        {"<B>aa</B>bbbbbbbbbbbbbbbbbbbb", 60, "aa |bbbbbbbbb|bbbbbbbbb|bb |",
         "one wider than the page starts on a line of its own"},
        {"some text. <FORM>Release notes: <INPUT type=submit name=n></FORM>", 108,
         "some text. |Release notes: |#|", "the news page's line: no letter runs off the edge"},
        {"<UL><LI>aaaaaaaaaaaaaaa</UL>", 60, "*  aaaaa|aaaaa|aaaaa |",
         "a broken word keeps to the list's indent"},
        {"<UL><LI>one<LI>two</UL>after", 300, "*  one |*  two after |",
         "text after a list continues the last item's stripe"},
        {"<OL><LI>a<LI>b<LI>c</OL>", 300, "1.a |2.b |3.c |", ""},
        {"<MENU><LI>a</MENU>", 300, "a |", "a menu item has an empty marker"},
        {"<HEAD><TITLE>t</TITLE></HEAD>body", 300, "body |", "the head is never laid out"},
        {"<A name=x>anchor</A><FONT>f</FONT>", 300, "anchor f |", ""},
    };
    for (const auto& c : cases) {
        Page* page = load(c.page, c.width);
        ASSERT_NE(page, nullptr) << c.page;
        EXPECT_EQ(lines(page), c.lines) << c.page << ": " << c.why;
    }
}

// The width of 2000 keeps wrapping out of the test: 126 letters take 756, so z fits on the same
// stripe. The other 74 letters are dropped, not moved to a second line.
TEST_F(Layout, WordsKeepTheirFirst126Characters) {
    Page* page = load(std::string(200, 'w') + " z", 2000);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(lines(page), std::string(126, 'w') + " z |");
}

// In stripes, a row is top+height and then x,width for each patch, with its text in brackets. So
// 4+10: 0,12[a ] runs from 4 to 14 and holds a patch 12 wide, because the trailing space counts as
// a glyph.
struct StripesCase {
    const char* page;
    int width;
    const char* stripes;
    const char* why;
};

TEST_F(Layout, StripesAndPatches) {
    // The centred row works out as (100 - 18) / 2 = 41, where 18 is the width of ab and its space.
    // A list's marker stands at 12 times its depth and the text 12 further on. The image after ab
    // would end at 18 + 290 = 308, past 300, so it opens a new stripe.
    const StripesCase cases[] = {
        {"a", 300, "0+4:\n4+10: 0,12[a ]\n", "the page starts with a gap of 4"},
        {"a<BR><BR>b", 300, "0+4:\n4+10: 0,12[a ]\n14+0:\n14+10: 0,12[b ]\n",
         "two breaks give an empty stripe of height 0"},
        {"a<P>b", 300, "0+4:\n4+10: 0,12[a ]\n14+10:\n24+10: 0,12[b ]\n",
         "a paragraph is a line of space"},
        {"<H1>T</H1>x", 300, "0+4:\n4+0:\n4+16:\n20+16: 0,20[T ]\n36+16:\n52+10: 0,12[x ]\n",
         "a heading sits between gaps of 16, in the big font"},
        {"<HR>", 300, "0+4:\n4+0:\n4+10:\n14+10: 0,300\n24+10:\n34+0:\n", "a rule spans the page"},
        {"<CENTER>ab</CENTER>c", 100, "0+4:\n4+0:\n4+10: 41,18[ab ]\n14+10: 0,12[c ]\n",
         "a centred block's stripes are centred when the next begins"},
        {"<UL><LI>one</UL>", 300, "0+4:\n4+0:\n4+0:\n4+10: 12,12[*  ] 24,24[one ]\n",
         "the marker stands at the list's indent, the text one step further"},
        {"<UL><LI>a<UL><LI>b</UL></UL>", 300,
         "0+4:\n4+0:\n4+0:\n4+10: 12,12[*  ] 24,12[a ]\n14+0:\n14+10: 24,12[*  ] 36,12[b ]\n",
         "a nested list indents once more"},
        {"<IMG width=50 height=20>x", 300, "0+4:\n4+20: 0,50 50,12[x ]\n", "an image with a size"},
        {"<IMG>x", 300, "0+4:\n4+10: 0,0 0,12[x ]\n", "an image without sizes takes no room"},
        {"ab<IMG width=290 height=5>", 300, "0+4:\n4+10: 0,18[ab ]\n14+5: 0,290\n",
         "an image that does not fit starts a new line"},
        {"<IMG width=-5 height=-1>", 300, "0+4:\n4+0: 0,0\n", "negative sizes take no room"},
        {"<IMG width=2147483648 height=9>", 300, "0+4:\n4+9: 0,0\n", "2^31 is no number"},
        {"<IMG width=99999 height=99999>", 300, "0+4:\n4+0:\n4+2048: 0,2048\n",
         "huge sizes are held to the bound"},
    };
    for (const auto& c : cases) {
        Page* page = load(c.page, c.width);
        ASSERT_NE(page, nullptr) << c.page;
        EXPECT_EQ(stripes(page), c.stripes) << c.page << ": " << c.why;
    }
}

TEST_F(Layout, FontsByElement) {
    const struct {
        const char* page;
        // A pointer to member names the font slot without reading it; the slot's value is fetched
        // from html_renderer only at the comparison.
        Font* PageRenderer::*font;
        const char* why;
    } rows[] = {
        {"t", &PageRenderer::normal, ""},
        {"<B>t</B>", &PageRenderer::high, "bold styles"},
        {"<STRONG>t</STRONG>", &PageRenderer::high, ""},
        {"<I>t</I>", &PageRenderer::hot, "the other styles"},
        {"<TT>t</TT>", &PageRenderer::hot, ""},
        {"<H1>t</H1>", &PageRenderer::big, ""},
        {"<H2>t</H2>", &PageRenderer::hot, ""},
        {"<H3>t</H3>", &PageRenderer::normal, ""},
        {"<A href=x.htm>t</A>", &PageRenderer::link, "a link"},
        {"<A href=\"#f\">t</A>", &PageRenderer::link, "a link within the page"},
        {"<A name=n>t</A>", &PageRenderer::normal, "an anchor without an address"},
        {"<B><I>t</I></B>", &PageRenderer::hot, "the inner style wins"},
        {"<B>x</B>t", &PageRenderer::normal, "a style ends with its element"},
    };
    for (const auto& r : rows) {
        Page* page = load(r.page);
        ASSERT_NE(page, nullptr) << r.page;
        const Patch* last = nullptr;
        // Keeps the last patch of the last stripe that has one, so in the row where t follows a
        // closed B it is t's font that is checked, not x's.
        for (const Stripe* s = page->first_stripe; s; s = s->next)
            if (s->last) last = s->last;
        ASSERT_NE(last, nullptr) << r.page;
        EXPECT_EQ(last->font, html_renderer.*r.font) << r.page << ": " << r.why;
    }
}

TEST_F(Layout, AnchorsNameTheirStripesAndLinksTheirPatches) {
    Page* page = load("<A name=top>a</A><BR><A href=\"b.htm\">link</A><BR><A name=end></A>");
    ASSERT_NE(page, nullptr);
    std::vector<std::string> names;
    const Patch* link = nullptr;
    for (const Stripe* s = page->first_stripe; s; s = s->next) {
        // A stripe without an anchor is listed as -, which here means the opening gap and the
        // link's line. The anchor named end has no text after it and still gets a stripe, so its
        // name has a place on the page.
        names.push_back(s->anchor ? s->anchor : "-");
        for (const Patch* p = s->first; p; p = p->next)
            if (p->link) link = p;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"-", "top", "-", "end"}));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->hit, html_link_hit);
    EXPECT_STREQ(link->link->object->path, "b.htm");
}

} // namespace

namespace {

using HostilePages = PageTest;

// The deep page is 300,000 bytes, shorter than the pages of 1 MB that load, so its refusal comes
// from nesting and not from length. A page of exactly kMaxPageBytes still loads, which makes that
// bound inclusive.
TEST_F(HostilePages, LoadOrAreRefusedWithoutHarm) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<B>";
    std::string huge_attribute = "<A href=\"" + std::string(1 << 20, 'h') + "\">x</A>";
    std::string long_run = "<P>" + std::string(1 << 20, 'w') + " end";
    const struct {
        std::string page;
        bool loads;
        const char* why;
    } rows[] = {
        {deep, false, "100,000 open tags: deeper than the nesting bound"},
        {std::string(10 << 20, 'x'), false, "10 MB: longer than a page may be"},
        {std::string(kMaxPageBytes, '<'), true, "only < characters: text"},
        {huge_attribute, true, "an attribute of 1 MB"},
        {long_run, true, "a word of 1 MB is cut to 126 characters"},
        {"<IMG width=2147483648 height=-2147483648>", true, "sizes beyond 32 bits"},
        {"<IMG width=-1 height=-9999>", true, "negative sizes"},
        {"text<!-- never closed", true, "an unterminated comment"},
        {"<A href=\"never closed", true, "an unterminated quote"},
        {"<A href='x", true, "an unterminated single quote"},
        {std::string(200000, '&'), true, "ampersands"},
    };
    for (const auto& r : rows) {
        Page* page = load(r.page);
        EXPECT_EQ(page != nullptr, r.loads) << r.why;
        // Loaded or refused, the call must leave both globals reset, or one page's state would
        // carry over into the next load.
        EXPECT_EQ(current_page, nullptr) << r.why;
        EXPECT_EQ(arena_nesting, 0) << r.why;
    }
}

// Each step adds 3 bytes while at least 4 are left, so the text ends 1 to 3 bytes under
// kMaxPageBytes and cannot be refused for its length. P takes no end tag and opens no level, which
// rules out the nesting bound too.
TEST_F(HostilePages, APageTooBigForItsMemoryIsRefused) {
    // Small elements, each a few dozen bytes of arena: past the page's memory bound.
    std::string page;
    while (page.size() + 4 <= size_t(kMaxPageBytes)) page += "<P>";
    EXPECT_EQ(load(page), nullptr);
    EXPECT_EQ(current_page, nullptr);
}

// The help page of the tests, laid out for the help frame's width and a narrow one.
class HelpPage : public PageTest {
  protected:
    // A file that cannot be opened gives an empty string here, not an error; the test's size check
    // catches that.
    std::string text() {
        std::ifstream in(std::string(VK_SOURCE_DIR) + "/tests/html/pages/help.htm");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static int count(const Page* page) {
        int n = 0;
        for (const Stripe* s = page->first_stripe; s; s = s->next) ++n;
        return n;
    }
    // Stripes follow each other without gaps; patches stay inside their stripe, and no letter
    // of a line runs past the width (only the space after its last word may).
    static void check_shape(const Page* page, int width) {
        int32_t top = 0;
        for (const Stripe* s = page->first_stripe; s; s = s->next) {
            ASSERT_EQ(s->top, top);
            top += s->height;
            // Starting at -1 lets the first patch stand at 0. The comparison is strict, so two
            // patches at one x fail, as a sizeless image followed by text would.
            int32_t x = -1;
            for (const Patch* p = s->first; p; p = p->next) {
                EXPECT_LE(p->height, s->height);
                EXPECT_GT(p->x, x) << "patches go left to right";
                x = p->x;
                // A patch without a font is not text, and its object must not be read as a string,
                // so this check comes before the cast.
                if (!p->font) continue;
                std::string line = static_cast<char*>(p->object);
                while (!line.empty() && line.back() == ' ') line.pop_back();
                // On a page of 59, nine letters end at 54 but at 60 with their space, so the space
                // has to go before measuring.
                EXPECT_LE(p->x + p->font->Width(line.c_str()), width) << line;
            }
        }
    }
};

TEST_F(HelpPage, LaysOutForTwoWidths) {
    std::string page = text();
    ASSERT_GT(page.size(), 19000u);
    // These totals are exact, so an edit of help.htm can change them even when the layout is
    // right; check_shape holds for whatever text the page has.
    const struct {
        int width;
        int stripes;
        int32_t height;
        int32_t clubs;
    } rows[] = {{495, 600, 5780, 1150}, {250, 845, 8230, 1610}};
    std::vector<int> counts;
    std::vector<int32_t> heights;
    for (const auto& r : rows) {
        Page* p = load(page, r.width);
        ASSERT_NE(p, nullptr) << r.width;
        check_shape(p, r.width);
        const Stripe* last = p->first_stripe;
        while (last->next) last = last->next;
        counts.push_back(count(p));
        heights.push_back(last->top + last->height);
        EXPECT_EQ(counts.back(), r.stripes) << r.width;
        EXPECT_EQ(heights.back(), r.height) << r.width;
        // No stripe has a top of -1, so a page that lost the anchor fails the comparison below.
        int32_t clubs = -1;
        for (const Stripe* st = p->first_stripe; st; st = st->next)
            if (st->anchor && std::string(st->anchor) == "clubs") clubs = st->top;
        EXPECT_EQ(clubs, r.clubs) << "where the fourth subject starts, at " << r.width;
    }
    EXPECT_GT(counts[1], counts[0]) << "a narrower page has more lines";
    EXPECT_GT(heights[1], heights[0]);
}

} // namespace
