/*
 * Checks the HTML viewer from its address functions up to whole browsing sessions. Most tests
 * write small pages with page_file, open one, drive the viewer by links, keys and clicks, then
 * read the outcome from the page history, screen pixels, cursor, focus globals or list of
 * requests. The expected pixels rest on a frame of 300 by 200 with its corner at (100, 50), so
 * page row y at position p is screen row 50 + y - p. Tests of remote pages call connected_api
 * first; the number after # in a request ties later chunks to it, and requests() empties the list
 * it returns.
 */
#include "tests/html/viewer_fixture.h"

#include "html/forms.h"
#include "ui/Field.h"
#include "ui/TextBox.h"
#include "ui/keyboard.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

TEST(HtmlAddress, Resolution) {
    const struct {
        const char* page;
        const char* address;
        const char* resolved;
        const char* why;
    } rows[] = {
        {"file:///~/help/a.htm", "b.htm", "file:///~/help/b.htm", "relative to the page's folder"},
        {"http:///news.htm", "b.htm", "http:///b.htm", "the page's scheme with three slashes"},
        {"file:///~/help/a.htm", "/x.htm", "file:/x.htm", "rooted: remote, not a local file"},
        {"file:///~/help/a.htm", "http:///v14c.htm", "http:///v14c.htm", "its own scheme"},
        {"file:///~/help/a.htm", "http:c.htm", "http:///~/help/c.htm", "a scheme without a path"},
        {"news.htm", "b.htm", "http:news.htmb.htm", "a page without scheme or slash"},
        {nullptr, "http:///news.htm", "http:///news.htm", "without a page: unchanged"},
    };
    for (const auto& r : rows) {
        char out[kAddressBuffer];
        EXPECT_TRUE(html_resolve_address(r.page, r.address, out)) << r.why;
        EXPECT_STREQ(out, r.resolved)
            << r.address << " on " << (r.page ? r.page : "none") << ": " << r.why;
    }
    const struct {
        const char* page;
        size_t length;
        bool fits;
        const char* why;
    } lengths[] = {
        {nullptr, 511, true, "the longest address"},
        {nullptr, 512, false, "one more is refused, not cut"},
        {"file:///~/a.htm", 511 - std::strlen("file:///~/"), true, "the longest with its page"},
        {"file:///~/a.htm", 512 - std::strlen("file:///~/"), false, "the page's part counts"},
    };
    for (const auto& r : lengths) {
        char out[kAddressBuffer];
        std::string address(r.length, 'x');
        EXPECT_EQ(html_resolve_address(r.page, address.c_str(), out), r.fits) << r.why;
        EXPECT_EQ(std::strlen(out), r.fits ? r.length + (r.page ? 10 : 0) : 0) << r.why;
    }
    char out[kAddressBuffer];
    // The folder alone is 10 + 600 + 1 = 611 characters here, so the copy of the page's part must
    // be bounded too, before the link is even looked at.
    std::string deep_page = "file:///~/" + std::string(600, 'p') + "/a.htm";
    EXPECT_FALSE(html_resolve_address(deep_page.c_str(), "b.htm", out))
        << "a short link on a page whose own address is too long";
}

TEST(HtmlAddress, LocalNamesStayInTheBaseDirectory) {
    const struct {
        const char* resolved;
        bool allowed;
    } rows[] = {
        {"file:///~/help/help.htm", true},
        {"FILE:///~/help/about.htm", true},
        {"file:///~/./a.htm", true},
        {"file:///~/../secret.htm", false},
        {"file:///~/help/../../x.htm", false},
        {"file:///~//etc/passwd", false},
        {"file:///~", false},
        {"file:///~/", false},
        {"file:///~/help/", false},
        {"file:///~\\a.htm", false},
        {"file:///~/a\\..\\b.htm", false},
        {"file:///~/c:/autoexec.bat", false},
        {"file:///etc/passwd", false},
        {"file:///~etc", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(html_local_name_allowed(r.resolved), r.allowed) << r.resolved;
}

using Viewer = ViewerTest;

TEST_F(Viewer, AFailedLoadLeavesTheViewerAsItWas) {
    page_file("help/a.htm", "<A name=x>page a</A>");
    page_file("secret.htm", "secret");
    // One byte over the bound, so the size check itself is tested and not some rough limit far
    // above it.
    page_file("help/big.htm", std::string(kMaxPageBytes + 1, 'x'));
    std::string deep;
    // A thousand open tags nest a thousand elements deep, which the load must refuse rather than
    // follow down.
    for (int i = 0; i < 1000; ++i) deep += "<B>";
    page_file("help/deep.htm", deep);
    open("file:///~/help/a.htm");
    ASSERT_EQ(address(), "file:///~/help/a.htm");
    // The pointer is compared after each link, so a page that was thrown away and loaded again
    // would fail the test even if it looked the same.
    Page* before = page();
    openLog("viewer.log");
    for (const char* link : {"missing.htm", "../../secret.htm", "file:///~/../secret.htm",
                             "big.htm", "deep.htm", "file:///etc/passwd"}) {
        viewer->FollowLink(before, nullptr, nullptr, link, nullptr);
        EXPECT_EQ(viewer->top, 0) << link;
        EXPECT_EQ(page(), before) << link;
        EXPECT_EQ(position(), 0) << link;
    }
    std::string log = log_text();
    EXPECT_NE(log.find("'file:///~/../secret.htm' refused"), std::string::npos) << log;
}

// The history holds five pages at indexes 0 to 4. Opening p0 and following six links makes seven,
// so p5 pushes out p0 and p6 pushes out p1, which leaves p2 at index 0 and p6 at index 4.
TEST_F(Viewer, HistoryOfFivePages) {
    for (int i = 0; i < 7; ++i)
        page_file("help/p" + std::to_string(i) + ".htm", "page " + std::to_string(i));
    open("file:///~/help/p0.htm");
    for (int i = 1; i < 7; ++i)
        viewer->FollowLink(page(), nullptr, nullptr, ("p" + std::to_string(i) + ".htm").c_str(),
                           nullptr);
    EXPECT_EQ(viewer->top, 4);
    EXPECT_STREQ(viewer->history[0]->address, "file:///~/help/p2.htm") << "the oldest went twice";
    EXPECT_EQ(address(), "file:///~/help/p6.htm");
    std::vector<std::string> seen;
    // Six clicks are two more than there are pages to go back to: four steps lead from p6 to p2,
    // and the last two must change nothing.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(click(kBack), 0);
        seen.push_back(address());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"file:///~/help/p5.htm", "file:///~/help/p4.htm",
                                              "file:///~/help/p3.htm", "file:///~/help/p2.htm",
                                              "file:///~/help/p2.htm", "file:///~/help/p2.htm"}))
        << "back stops at the oldest page kept";
    // State 2 is a greyed button here and below; 0 is one that can be pressed.
    EXPECT_EQ(buttons[kBack]->GetState(), 2) << "and greys";
}

// A page of 40 lines of 10 pixels, anchors every 50 pixels.
std::string tall_page() {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        if (i % 5 == 0) text += "<A name=a" + std::to_string(i / 5) + "></A>";
        text += "line" + std::to_string(i) + "<BR>";
    }
    return text;
}

// A page keeps its own stack of up to five scroll positions, and Back pops that stack before it
// leaves the page. Arriving at a2 fills index 0; a3 to a6 fill 1 to 4; a7 finds the stack full, so
// a2 drops out and the index stays at 4.
TEST_F(Viewer, AnchorJumpsKeepFivePositionsAndBackUndoesThemFirst) {
    page_file("help/first.htm", "<A href=\"tall.htm#a2\">to tall</A>");
    page_file("help/tall.htm", tall_page());
    open("file:///~/help/first.htm");
    viewer->FollowLink(page(), nullptr, nullptr, "tall.htm", "a2");
    ASSERT_EQ(address(), "file:///~/help/tall.htm");
    EXPECT_EQ(page()->scroll_index, 0) << "an anchor on arrival becomes the first position";
    int32_t a2 = position();
    EXPECT_GT(a2, 0);
    for (int i : {3, 4, 5, 6, 7})
        ASSERT_EQ(viewer->GotoAnchor(("a" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(page()->scroll_index, 4);
    EXPECT_NE(page()->scroll[0], a2) << "the fifth push dropped the first position";
    // An unknown anchor reports 0 and the viewer stays on the page.
    EXPECT_EQ(viewer->GotoAnchor("nowhere"), 0);
    std::vector<int> indexes;
    for (int i = 0; i < 5; ++i) {
        (void)click(kBack);
        // The value -1 marks that the tall page has been left. Four clicks go from index 4 down to
        // 0, and the fifth pops the page itself.
        indexes.push_back(page() && address() == "file:///~/help/tall.htm" ? page()->scroll_index
                                                                           : -1);
    }
    EXPECT_EQ(indexes, (std::vector<int>{3, 2, 1, 0, -1})) << "positions first, then the page";
    EXPECT_EQ(address(), "file:///~/help/first.htm");
}

TEST_F(Viewer, WithoutAPageOnlyCloseActs) {
    // The very first page fails to load, so the history is empty and top is -1. Buttons and keys
    // that would use the current page must cope with there being none; only the close button still
    // returns 1 to its caller.
    open("file:///~/help/missing.htm");
    EXPECT_EQ(viewer->top, -1);
    for (int b : {kPageUp, kPageDown, kBack, kLineUp, kLineDown}) EXPECT_EQ(click(b), 0) << b;
    viewer->NewChar(kKeyDown);
    EXPECT_EQ(viewer->top, -1);
    EXPECT_EQ(click(kClose), 1);
}

// The test font fills a glyph with its character code and makes it 6 pixels wide, so a pixel tells
// which letter was drawn. With "ab " taking 18 pixels, the link's x begins at 118; the text starts
// 4 rows below the frame's top, at row 54.
TEST_F(Viewer, DrawsTextLinksRulesAndScrolls) {
    page_file("help/d.htm", "ab <A href=\"x.htm\">xy</A><HR>" + tall_page());
    open("file:///~/help/d.htm");
    // Text at the top left of the frame, in its glyphs' codes; the link in the link colour.
    EXPECT_EQ(pc_video_pixel(100, 54), 'a');
    EXPECT_EQ(pc_video_pixel(106, 54), 'b');
    // The link colour is or-ed into the code: 120 | 252 gives 252, which differs from a plain x.
    EXPECT_EQ(pc_video_pixel(118, 54), 'x' | 252) << "the link font";
    EXPECT_EQ(pc_video_pixel(399, 49), 0) << "outside the frame nothing changes";
    EXPECT_EQ(pc_video_pixel(399, 60), 255) << "the frame is cleared white";
    EXPECT_EQ(pc_video_pixel(121, 50 + 24), 0) << "the rule's outline";
    EXPECT_EQ(viewer->can_scroll_up, 0);
    EXPECT_EQ(viewer->can_scroll_down, 1);
    // The arrow buttons have to agree with the scroll flags: grey at the end that is reached,
    // usable at the other.
    EXPECT_EQ(buttons[kLineUp]->GetState(), 2);
    EXPECT_EQ(buttons[kLineDown]->GetState(), 0);
    // A line down is 25 pixels: it snaps forward to the next stripe's top.
    viewer->NewChar(kKeyDown);
    int32_t p = position();
    EXPECT_GE(p, 25);
    // Finds the first stripe that begins at or below the position. If the viewer had stopped
    // inside a stripe, the next one's top would be greater than p and the comparison would fail.
    const Stripe* s = page()->first_stripe;
    while (s && s->top < p) s = s->next;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->top, p) << "the position is a stripe's top";
    EXPECT_EQ(viewer->can_scroll_up, 1);
    // A stripe can be without patches, as a gap is, so the search goes on to one that has
    // something to compare.
    const Stripe* shown = s;
    while (shown && !shown->first) shown = shown->next;
    ASSERT_NE(shown, nullptr);
    // The stripe's page row becomes a screen row by taking off the position and adding the frame's
    // 50. The further 4 rows put the sample inside the line, and the first character of the
    // patch's text is the expected pixel value.
    EXPECT_EQ(pc_video_pixel(100 + shown->first->x, 50 + shown->top - p + 4),
              static_cast<char*>(shown->first->object)[0])
        << "the frame shows the page from the new position";
    // Page down until the end: the last screen reports nothing below.
    for (int i = 0; i < 20; ++i) (void)click(kPageDown);
    EXPECT_EQ(viewer->can_scroll_down, 0);
    EXPECT_EQ(buttons[kPageDown]->GetState(), 2);
    // Far more steps than the page is long, in both directions, so the position has to stop at
    // each end and not run past it.
    for (int i = 0; i < 20; ++i) viewer->NewChar(kKeyPgUp);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(pc_video_pixel(100, 54), 'a');
}

// Steps down and as many back up return to the top with the up arrows grey, by keys and by
// buttons: a step down snaps forward to a stripe's top, and the step back up, as long, would
// stop under the page's opening gap. In the middle of a page an up step still snaps back to
// the stripe it lands in.
TEST_F(Viewer, StepsDownAndBackUpReturnToTheTop) {
    std::string lines;
    for (int i = 0; i < 60; ++i) lines += "row" + std::to_string(i) + "<BR>";
    std::ifstream in(std::string(VK_SOURCE_DIR) + "/assets/help/logon.htm");
    const std::string logon(std::istreambuf_iterator<char>(in), {});
    // Without this a help file that could not be read would give an empty page, and its row would
    // pass without testing anything.
    ASSERT_FALSE(logon.empty());
    // Lines of 10 pixels from 4 down; 175 pixels a page, 25 a line.
    const struct {
        // The line tops are 4, 14, 24 and so on. A page down from 0 aims at 175 and goes on to
        // 184; a page up from there aims at 9, which lies in the stripe at 4, and so becomes 0.
        // The six lines up from 184 stop at 154, 124, 94, 64, 34 and then 0.
        const char* why;
        std::string page;
        std::vector<int> keys;
        bool by_buttons;
        int32_t ends_at;
    } rows[] = {
        {"page down, page up", lines, {kKeyPgDn, kKeyPgUp}, false, 0},
        {"line down, line up", lines, {kKeyDown, kKeyUp}, false, 0},
        {"the page buttons", lines, {kKeyPgDn, kKeyPgUp}, true, 0},
        {"the line buttons", lines, {kKeyDown, kKeyUp}, true, 0},
        {"two pages down, two up", lines, {kKeyPgDn, kKeyPgDn, kKeyPgUp, kKeyPgUp}, false, 0},
        {"a page down, six lines up",
         lines,
         {kKeyPgDn, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp},
         false,
         0},
        {"under a heading's gap", "<H1>Head</H1>" + lines, {kKeyPgDn, kKeyPgUp}, false, 0},
        {"the log-on help page", logon, {kKeyPgDn, kKeyPgUp}, false, 0},
        // 184, then 364; back up to 189, in the stripe at 184.
        {"mid-page", lines, {kKeyPgDn, kKeyPgDn, kKeyPgUp}, false, 184},
    };
    for (const auto& r : rows) {
        page_file("help/steps.htm", r.page);
        open("file:///~/help/steps.htm");
        ASSERT_NE(page(), nullptr) << r.why;
        for (int key : r.keys) {
            // The same key list serves both ways of scrolling: a row marked by_buttons has each
            // key turned into a click on the matching button.
            if (!r.by_buttons) {
                viewer->NewChar(key);
                continue;
            }
            (void)click(key == kKeyPgDn   ? kPageDown
                        : key == kKeyPgUp ? kPageUp
                        : key == kKeyDown ? kLineDown
                                          : kLineUp);
        }
        EXPECT_EQ(position(), r.ends_at) << r.why;
        // At the top both up buttons must be grey, and in the middle of a page both must be
        // usable, in step with can_scroll_up.
        const int up = r.ends_at == 0 ? 2 : 0;
        EXPECT_EQ(viewer->can_scroll_up, r.ends_at != 0) << r.why;
        EXPECT_EQ(buttons[kPageUp]->GetState(), up) << r.why;
        EXPECT_EQ(buttons[kLineUp]->GetState(), up) << r.why;
    }
}

// The picture file is two little-endian 32-bit numbers, 54 and the length of the data, followed by
// the data. All 48 pixels are 77, so the picture is easily told from the white frame and from the
// letter after it.
TEST_F(Viewer, ALocalPictureIsDrawnInItsPatch) {
    Bytes img;
    Bytes data = stored_data(8, 6, Bytes(48, 77));
    put_le32(img, 8 * 6 + 6);
    put_le32(img, uint32_t(data.size()));
    img.insert(img.end(), data.begin(), data.end());
    write_file("help/pic.img", img);
    page_file("help/i.htm",
              "<IMG src=\"pic.img\" width=8 height=6>z<IMG src=\"none.img\" width=5 height=5>");
    open("file:///~/help/i.htm");
    // The two samples are opposite corners of the 8 by 6 picture: columns 100 to 107 and rows 54
    // to 59. The z at column 108 shows that the patch takes exactly its width.
    EXPECT_EQ(pc_video_pixel(100, 54), 77);
    EXPECT_EQ(pc_video_pixel(107, 59), 77);
    EXPECT_EQ(pc_video_pixel(108, 54), 'z');
    // The line of pictures is the second stripe, since the first is the gap at the top of the
    // page; the missing picture is the line's last patch.
    Patch* missing = page()->first_stripe->next->last;
    ASSERT_NE(missing->object, nullptr) << "a picture that cannot load is an empty one";
    EXPECT_EQ(static_cast<BitMap*>(missing->object)->Size().x, 0);
}

TEST_F(Viewer, LinksFollowAndTheCursorShowsThem) {
    page_file("help/l.htm", "<A href=\"m.htm\">go</A> <A href=\"#a1\">down</A>" + tall_page());
    page_file("help/m.htm", "arrived");
    open("file:///~/help/l.htm");
    // "go" and the space after it take 3 x 6 = 18 pixels, so this point is 2 pixels into the
    // second link, a row below the top of the text.
    Point on_down(100 + 18 + 2, 55);
    (void)viewer->Mouse(1, on_down);
    EXPECT_EQ(display->Cursor(), kCursorHand);
    (void)viewer->Mouse(1, Point(390, 240));
    EXPECT_EQ(display->Cursor(), kCursorPointer) << "off the link the pointer comes back";
    (void)click_at(on_down);
    EXPECT_EQ(address(), "file:///~/help/l.htm") << "a link within the page";
    // The jump pushes a position onto the page's own stack and loads no page. The Back click that
    // follows returns to the top, so that (102, 55) is over the first link again.
    EXPECT_EQ(page()->scroll_index, 1);
    (void)click(kBack);
    (void)click_at(Point(102, 55));
    EXPECT_EQ(address(), "file:///~/help/m.htm");
}

// A click must find a link only where the frame has drawn it. Stripes that are scrolled off keep
// their places in the page, so the hit test has to compare with the frame's edges and with what
// the drawing leaves out, not just with the stripe's rectangle.
TEST_F(Viewer, OnlyLinksTheFrameShowsCanBeHit) {
    std::string tall;
    // A picture as wide as the frame, in the two pages after this one, forces the link onto the
    // next line. In sliver.htm 4 + 190 leaves 6 of the frame's 200 rows, and those are left blank.
    // In out.htm 4 + 180 leaves 16 rows, so row 190 hits the link and row 205 is past the frame's
    // end.
    for (int i = 0; i < 40; ++i) tall += "<A href=\"m.htm\">line" + std::to_string(i) + "</A><BR>";
    page_file("help/tall.htm", tall);
    // Below a picture of 190 pixels and the 4 above it, only 6 rows of the link would show.
    page_file("help/sliver.htm", "<IMG width=300 height=190><A href=\"m.htm\">sliver</A>");
    // A link 30 pixels high whose first 16 rows show.
    page_file("help/out.htm",
              "<IMG width=300 height=180><A href=\"m.htm\">out<IMG width=10 height=30></A>");
    page_file("help/m.htm", "arrived");
    const struct {
        const char* page;
        int pages_down;
        Point at;
        bool hit;
        const char* why;
    } rows[] = {
        {"tall.htm", 1, Point(102, 45), false, "above the frame: a stripe scrolled out of view"},
        {"tall.htm", 1, Point(102, 55), true, "the first stripe shown"},
        {"sliver.htm", 0, Point(102, 50 + 197), false, "a sliver at the bottom is not drawn"},
        {"out.htm", 0, Point(102, 50 + 190), true, "the part of a stripe that shows"},
        {"out.htm", 0, Point(102, 50 + 205), false, "the part below the frame"},
    };
    for (const auto& r : rows) {
        open(("file:///~/help/" + std::string(r.page)).c_str());
        for (int i = 0; i < r.pages_down; ++i) (void)click(kPageDown);
        // The cursor is set back to the pointer first; otherwise a hand left by the row before
        // could pass for a hit.
        const std::string before = address();
        (void)display->SetCursor(kCursorPointer);
        (void)viewer->Mouse(1, r.at);
        EXPECT_EQ(display->Cursor(), r.hit ? kCursorHand : kCursorPointer) << r.why;
        (void)click_at(r.at);
        EXPECT_EQ(address(), r.hit ? "file:///~/help/m.htm" : before) << r.why;
    }
}

// ---- Forms ----

const Element* first_form(const Element* e) {
    // Looks at an element, then at its children, then at its siblings, which finds the first form
    // in page order. Recursion goes down only, and the loop goes along. A null start gives null.
    for (; e; e = e->next) {
        if (e->object && e->object->kind == kObjForm) return e;
        if (const Element* inside = first_form(e->first_child)) return inside;
    }
    return nullptr;
}

// The text of a form is one line of name=value for each control that has something to send, in
// page order. A text area puts a bar after each of its lines, so =, | and % and line breaks inside
// a name or value are written as % and two hex digits: a=b|c becomes a%3Db%7Cc. A control without
// a name, or with nothing chosen, adds no line at all.
TEST_F(Viewer, FormText) {
    const struct {
        const char* page;
        const char* text;
        const char* why;
    } rows[] = {
        {"<FORM action=a><INPUT type=text name=one><INPUT type=submit><INPUT type=text "
         "name=two></FORM>",
         "one=\ntwo=\n", "a submit button between two fields sends both"},
        {"<FORM action=a><TEXTAREA name=t rows=2 cols=5>a<B></B>b</TEXTAREA></FORM>", "t=a|b|\n",
         "a line per text child"},
        {"<FORM action=a><INPUT type=hidden name=h value=1></FORM>", "",
         "a hidden input is never sent"},
        {"<FORM action=a><SELECT size=2><OPTION>x</SELECT><TEXTAREA>y</TEXTAREA></FORM>", "",
         "a select or text area without a name is not there"},
        {"<FORM action=a><SELECT name=s><OPTION value=1>one<OPTION selected>two</SELECT></FORM>",
         "s=two\n", "an option without a value sends its text"},
        {"<FORM action=a><SELECT name=s><OPTION value=1 selected>one</SELECT></FORM>", "s=1\n", ""},
        {"<FORM action=a><SELECT name=s><OPTION>one</SELECT></FORM>", "", "nothing selected"},
        {"<FORM action=a><INPUT type=checkbox name=c value=v></FORM>", "", "a box that is off"},
        {"<FORM action=a><SELECT name=\"a=b|c\"><OPTION value=\"x%\ny\" selected>q</SELECT></FORM>",
         "a%3Db%7Cc=x%25%0Ay\n", "separators inside names and values are escaped"},
    };
    for (const auto& r : rows) {
        Page* p = load(r.page);
        ASSERT_NE(p, nullptr) << r.page;
        const Element* form = first_form(p->root);
        ASSERT_NE(form, nullptr) << r.page;
        char text[kFormText];
        // A return of 1 also covers a form with nothing to send; the text is then empty, which is
        // not the same as being refused.
        ASSERT_EQ(html_form_text(form, text), 1) << r.page;
        EXPECT_STREQ(text, r.text) << r.page << ": " << r.why;
    }
}

// Fills in a form by mouse and keys, then checks the one request that its submit button makes. The
// second form has a radio button of the same name, which must neither be switched by the first
// form's clicks nor be sent with it.
TEST_F(Viewer, FormsReactToTheMouseAndKeys) {
    page_file("help/f.htm",
              "<FORM action=\"send.htm\"><INPUT type=text name=n size=5>"
              "<INPUT type=radio name=r value=1><INPUT type=radio name=r value=2>"
              "<INPUT type=checkbox name=c value=on><INPUT type=submit name=go></FORM>"
              "<FORM action=other><INPUT type=radio name=r value=3></FORM>");
    connected_api();
    open("file:///~/help/f.htm");
    const Stripe* s = page()->first_stripe->next;
    std::vector<const Patch*> patches;
    for (const Patch* p = s->first; p; p = p->next) patches.push_back(p);
    // The patches are, in order, the text field, two radio buttons, the check box, the submit
    // button and the other form's radio. The indexes below depend on this count.
    ASSERT_EQ(patches.size(), 6u) << "both forms on one line";
    const Patch* other = patches[5];
    // Turns page coordinates into screen coordinates at the middle of a control. It leaves out the
    // scroll position, so it holds only while the page is at its top.
    auto middle = [&](const Patch* p, const Stripe* st) {
        return Point(100 + p->x + p->width / 2, 50 + st->top + p->height / 2);
    };
    (void)click_at(middle(patches[0], s));
    for (char c : std::string("ab=|")) viewer->NewChar(c);
    (void)click_at(middle(patches[1], s));
    (void)click_at(middle(patches[2], s));
    (void)click_at(middle(other, s));
    (void)click_at(middle(patches[3], s));
    EXPECT_EQ(static_cast<Button*>(patches[1]->object)->GetState(), 0)
        << "the other radio went off";
    EXPECT_EQ(static_cast<Button*>(patches[2]->object)->GetState(), 1);
    EXPECT_EQ(static_cast<Button*>(other->object)->GetState(), 1) << "another form's radio";
    (void)requests();
    (void)click_at(middle(patches[4], s));
    // The typed = and | arrive escaped, only the radio that is on is sent, and neither the
    // button's name go nor the other form's r is in the text. The list was emptied just before the
    // click, so it holds this request alone.
    EXPECT_EQ(requests(), (std::vector<std::string>{"form send.htm:n=ab%3D%7C\nr=2\nc=on\n"}));
}

TEST_F(Viewer, ARadioClickTurnsOffEveryButtonOfItsNameInItsForm) {
    page_file("help/r.htm",
              "<FORM action=a><INPUT type=checkbox name=r value=box>"
              "<INPUT type=checkbox name=R value=caps><INPUT type=checkbox name=q value=other>"
              "<INPUT type=radio name=r value=radio></FORM>"
              "<FORM action=b><INPUT type=checkbox name=r value=elsewhere></FORM>");
    open("file:///~/help/r.htm");
    const Stripe* s = page()->first_stripe->next;
    std::vector<const Patch*> patches;
    for (const Patch* p = s->first; p; p = p->next) patches.push_back(p);
    ASSERT_EQ(patches.size(), 5u);
    auto at = [&](const Patch* p) {
        return Point(100 + p->x + p->width / 2, 50 + s->top + p->height / 2);
    };
    // The four check boxes are switched on first, as one that was already off could not show that
    // the radio click turned it off.
    for (int box : {0, 1, 2, 4}) (void)click_at(at(patches[size_t(box)]));
    (void)click_at(at(patches[3]));
    const struct {
        size_t patch;
        int state;
        const char* why;
    } rows[] = {
        {0, 0, "a check box of the radio's name in its form goes off"},
        {1, 1, "names are compared with case counted"},
        {2, 1, "another name is left alone"},
        {3, 1, "the radio itself goes on"},
        {4, 1, "the same name in another form is left alone"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(static_cast<Button*>(patches[r.patch]->object)->GetState(), r.state) << r.why;
}

// The first patch on the current page whose element is of that kind, with its stripe.
const Patch* patch_of(const Page* page, ObjKind kind, const Stripe** on) {
    // The caller's stripe pointer is written only when a patch is found, so it must not be used
    // after a null return. Patches made from no element are passed over.
    for (const Stripe* s = page->first_stripe; s; s = s->next)
        for (const Patch* p = s->first; p; p = p->next)
            if (p->element && p->element->object && p->element->object->kind == kind) {
                *on = s;
                return p;
            }
    return nullptr;
}

// The frame's pixels, row by row.
std::vector<int> frame_pixels() {
    // Gives 300 x 200 = 60000 values. Comparing two such lists shows whether anything at all was
    // drawn between them.
    std::vector<int> out;
    for (int y = 50; y < 250; ++y)
        for (int x = 100; x < 400; ++x) out.push_back(pc_video_pixel(x, y));
    return out;
}

// The focus is held in globals, outside the pages, so it would outlive a change of page unless the
// viewer clears it. Leaving the page must drop it, and coming back must not restore it.
TEST_F(Viewer, TheFocusGoesWithItsPage) {
    page_file("help/f.htm", "<A href=\"g.htm\">next</A><BR><FORM action=a>"
                            "<INPUT type=text name=n><TEXTAREA name=t rows=2 cols=8>x</TEXTAREA>"
                            "</FORM>");
    page_file("help/g.htm", "g");
    const struct {
        ObjKind kind;
        const char* why;
    } rows[] = {
        {kObjInput, "a text field"},
        {kObjTextarea, "a text area"},
    };
    for (const auto& r : rows) {
        open("file:///~/help/f.htm");
        const Stripe* on = nullptr;
        // This pointer is still used after the viewer has gone on to g.htm. That works because
        // f.htm remains in the history below it, with its controls alive; a page pushed out of the
        // history would leave the pointer dangling.
        const Patch* control = patch_of(page(), r.kind, &on);
        ASSERT_NE(control, nullptr) << r.why;
        (void)click_at(Point(int16_t(100 + control->x + 3), int16_t(50 + on->top + 3)));
        ASSERT_TRUE(html_focus_field || html_focus_textbox) << r.why;
        viewer->NewChar('a');
        // Reads the control anew at each call, so it shows keys that reach it later, even while
        // its page is not on the screen.
        auto text = [&] {
            if (r.kind == kObjInput)
                return std::string(static_cast<Field*>(control->object)->GetText());
            return std::string(static_cast<TextBox*>(control->object)->GetField(0));
        };
        const std::string typed = text();
        ASSERT_NE(typed.find('a'), std::string::npos) << r.why << ": the click gave it the keys";
        (void)click_at(Point(102, 55));
        ASSERT_EQ(address(), "file:///~/help/g.htm") << r.why;
        EXPECT_EQ(html_focus_field, nullptr) << r.why;
        EXPECT_EQ(html_focus_textbox, nullptr) << r.why;
        // The picture is taken before the key, since a control that still had the focus would draw
        // itself in the frame over the new page.
        const std::vector<int> shown = frame_pixels();
        viewer->NewChar('b');
        EXPECT_EQ(text(), typed) << r.why << ": keys go to no field of the page left";
        EXPECT_TRUE(frame_pixels() == shown) << r.why << ": nothing drawn over the new page";
        (void)click(kBack);
        ASSERT_EQ(address(), "file:///~/help/f.htm") << r.why;
        viewer->NewChar('c');
        EXPECT_EQ(text(), typed) << r.why << ": back again, the field waits for a click";
    }
}

TEST_F(Viewer, AFormTooLongIsRefusedNotCut) {
    std::string form = "<FORM action=a>";
    // Each field gives a line of 28 to 30 characters, such as field0=, twenty v and a line break.
    // The 400 lines come to 11,890 characters, more than the buffer takes, while no single value
    // is long.
    for (int i = 0; i < 400; ++i)
        form += "<SELECT name=field" + std::to_string(i) + "><OPTION value=\"" +
                std::string(20, 'v') + "\" selected>o</SELECT>";
    form += "<INPUT type=submit></FORM>";
    Page* p = load(form, 60000);
    ASSERT_NE(p, nullptr);
    char text[kFormText];
    // The result is 0 rather than a text that stops partway, which would reach the service as a
    // complete form with fields missing.
    EXPECT_EQ(html_form_text(first_form(p->root), text), 0);
}

// The viewer's error is the text given, or none.
void expect_error(const Html& viewer, const char* error, const char* why) {
    // A row without an error needs a null pointer, not an empty string, because null is how the
    // viewer says that nothing went wrong.
    if (error)
        EXPECT_STREQ(viewer.error, error) << why;
    else
        EXPECT_EQ(viewer.error, nullptr) << why;
}

// The click's return value tells the screen that the form was refused, and viewer->error tells it
// why. Both rows use the same page layout, and only the length of the selected value differs.
TEST_F(Viewer, ASubmitThatCannotSendTellsTheScreenWhy) {
    connected_api();
    const struct {
        const char* why;
        std::string value;
        int answer;
        const char* error;
        size_t sent;
    } rows[] = {
        {"a form that fits is sent", "v", kHtmlNothing, nullptr, 1},
        {"one too long is not, and the screen hears of it", std::string(9000, 'v'), kHtmlRefused,
         "The form is too long to send", 0},
    };
    for (const auto& r : rows) {
        page_file("help/f.htm", "<FORM action=a><INPUT type=submit><SELECT name=s>"
                                "<OPTION selected value=\"" +
                                    r.value + "\">o</SELECT></FORM>");
        open("file:///~/help/f.htm");
        const Stripe* on = nullptr;
        const Patch* submit = patch_of(page(), kObjInput, &on);
        ASSERT_NE(submit, nullptr) << r.why;
        (void)requests();
        EXPECT_EQ(click_at(Point(int16_t(100 + submit->x + 5), int16_t(50 + on->top + 5))),
                  r.answer)
            << r.why;
        expect_error(*viewer, r.error, r.why);
        EXPECT_EQ(requests().size(), r.sent) << r.why;
        // A click on an empty spot must return kHtmlNothing, so the answer belongs to the one
        // click that caused it and isn't kept for later ones.
        EXPECT_EQ(click_at(Point(390, 240)), kHtmlNothing) << r.why << ": reported once";
    }
}

// The same limit is tested through two paths. A link's address is checked when it is clicked and a
// picture's when the page is drawn, so only the link has a click to answer; for a picture the
// error text is the sole sign.
TEST_F(Viewer, AnAddressTooLongIsRefusedNotCut) {
    connected_api();
    // "http:///" and 503 more: the longest address there is room for.
    const std::string longest = "http:///" + std::string(503, 'a');
    const std::string longer = longest + "b";
    const struct {
        const char* why;
        std::string page;
        bool link; // clicked; else a picture, asked for when drawn
        int answer;
        const char* error;
        // The number counts the requests that were made over all the rows. The link of 511 gets 0,
        // the refused one uses up none, and so the picture gets 1. A change in the order of the
        // rows changes these numbers.
        std::vector<std::string> sent;
    } rows[] = {
        {"a link of 511 characters is followed",
         "<A href=\"" + longest + "\">go</A>",
         true,
         kHtmlNothing,
         nullptr,
         {longest + "#0"}},
        {"one of 512 is refused, and the screen hears why",
         "<A href=\"" + longer + "\">go</A>",
         true,
         kHtmlRefused,
         kAddressTooLong,
         {}},
        {"a picture of 511 is asked for",
         "<IMG src=\"" + longest + "\" width=4 height=4>",
         false,
         kHtmlNothing,
         nullptr,
         {longest + "#1"}},
        {"one of 512 is not, and stays empty",
         "<IMG src=\"" + longer + "\" width=4 height=4>",
         false,
         kHtmlNothing,
         kAddressTooLong,
         {}},
    };
    page_file("help/start.htm", "start");
    for (const auto& r : rows) {
        page_file("help/long.htm", r.page);
        open("file:///~/help/start.htm");
        viewer->FollowLink(page(), nullptr, nullptr, "long.htm", nullptr);
        ASSERT_NE(page(), nullptr) << r.why;
        // The first stripe is the gap at the top, so the link or picture stands in the second.
        const Stripe* on = page()->first_stripe->next;
        ASSERT_TRUE(on && on->first) << r.why;
        if (r.link) {
            EXPECT_EQ(click_at(Point(int16_t(100 + on->first->x + 2), int16_t(50 + on->top + 2))),
                      r.answer)
                << r.why;
        }
        expect_error(*viewer, r.error, r.why);
        EXPECT_EQ(requests(), r.sent) << r.why;
        // The refused picture has an object, though one of width 0. Drawing the page again
        // therefore finds it already dealt with and doesn't try the address once more.
        if (!r.link && r.error) {
            ASSERT_NE(on->first->object, nullptr) << r.why;
            EXPECT_EQ(static_cast<BitMap*>(on->first->object)->Size().x, 0) << r.why;
            displaypage(viewer.get(), 1, 1, 0);
            EXPECT_EQ(requests().size(), 0u) << r.why << ": nor at the next draw";
        }
    }
}

// ---- Remote pages ----

TEST_F(Viewer, PendingRequestRules) {
    connected_api();
    page_file(
        "help/a.htm",
        "<IMG src=\"http:///p.img\" width=4 height=4><IMG src=\"http:///p.img\" width=4 height=4>");
    open("file:///~/help/a.htm");
    EXPECT_EQ(requests(), (std::vector<std::string>{"http:///p.img#0"}))
        << "the same picture twice is asked for once";
    viewer->FollowLink(page(), nullptr, nullptr, "http:///one.htm", nullptr);
    EXPECT_EQ(html_busy, 1);
    EXPECT_EQ(display->Cursor(), kCursorWait);
    viewer->FollowLink(page(), nullptr, nullptr, "http:///two.htm", "x");
    EXPECT_EQ(requests(), (std::vector<std::string>{"http:///one.htm#1", "http:///two.htm#2"}));
    EXPECT_EQ(viewer->LoadChunk(0, reinterpret_cast<const uint8_t*>("x"), 1), 0)
        << "a page request dropped the picture's";
    EXPECT_EQ(viewer->LoadChunk(1, reinterpret_cast<const uint8_t*>("x"), 1), 0)
        << "and the first page's";
    const char* text = "<A name=x>two</A>";
    EXPECT_EQ(chunk_hook(2, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text))), 0);
    EXPECT_EQ(chunk_hook(2, nullptr, 0), 0);
    EXPECT_EQ(address(), "http:///two.htm");
    EXPECT_EQ(html_busy, 0);
    EXPECT_EQ(display->Cursor(), kCursorPointer);
    // The cache search gives the number of the request that fetched the address, or -1 if there is
    // none; request 2 brought this page.
    EXPECT_EQ(chunk_cache_find("http:///two.htm"), 2);
    EXPECT_EQ(chunk_cache_find("http:///one.htm"), -1) << "a dropped request is not cached";
    // Asked for again: from its cache file, without a request.
    (void)click(kBack);
    viewer->FollowLink(page(), nullptr, nullptr, "http:///two.htm", nullptr);
    EXPECT_EQ(address(), "http:///two.htm");
    // The list is searched for the page's name instead of being expected empty, because going back
    // draws a.htm again and that may ask for its picture.
    for (const std::string& r : requests()) EXPECT_EQ(r.find("two.htm"), std::string::npos) << r;
    EXPECT_EQ(chunk_hook(9, nullptr, 0), -1) << "a chunk nobody asked for";
}

// Pages a.htm to f.htm, each with a link to the next and one to a remote page.
class RemoteWhileBrowsing : public ViewerTest {
  protected:
    // The connection has to be there before the first page opens, as these tests expect their
    // remote link to become a waiting request.
    void SetUp() override {
        ViewerTest::SetUp();
        connected_api();
        // Six pages are one more than the history holds, so walking from a.htm to f.htm pushes
        // a.htm out. The last page's link leads to a g.htm that isn't written.
        for (char c = 'a'; c < 'g'; ++c)
            page_file(std::string("help/") + c + ".htm",
                      std::string("<A href=\"") + char(c + 1) +
                          ".htm\">next</A><BR><A href=\"http:///r.htm#a2\">remote</A>");
        open("file:///~/help/a.htm");
    }
    // A click on the current page's link to path.
    void follow(const char* path) {
        for (const Stripe* s = page()->first_stripe; s; s = s->next)
            for (const Patch* p = s->first; p; p = p->next)
                if (p->link && p->link->object && p->link->object->path &&
                    std::strcmp(p->link->object->path, path) == 0) {
                    (void)click_at(Point(int16_t(100 + p->x + 2), int16_t(50 + s->top + 2)));
                    return;
                }
        ADD_FAILURE() << "no link to " << path << " on " << address();
    }
    // The remote page's chunks, the last one without data.
    void arrive() {
        // The chunks carry number 0, so this works only if the remote page was the first request
        // since the numbering started. The text has the anchor a2 that the links point to.
        const std::string text = tall_page();
        (void)chunk_hook(0, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        (void)chunk_hook(0, nullptr, 0);
    }
};

// The request must not depend on the page it came from. With a.htm to e.htm the history is full,
// and showing r.htm frees a.htm, the very page that holds the link and its anchor's name. The page
// still has to open at that anchor.
TEST_F(RemoteWhileBrowsing, APageArrivingAfterItsLinkPageWasPushedOutShowsAtItsAnchor) {
    follow("http:///r.htm");
    ASSERT_EQ(requests(), (std::vector<std::string>{"http:///r.htm#0"}));
    ASSERT_EQ(html_busy, 1);
    for (const char* next : {"b.htm", "c.htm", "d.htm", "e.htm"}) follow(next);
    ASSERT_EQ(viewer->top, 4);
    ASSERT_NE(viewer->pending, nullptr) << "four local pages leave the request waiting";
    // Its page pushes out a.htm, the page the request was made from.
    arrive();
    EXPECT_EQ(address(), "http:///r.htm");
    EXPECT_STREQ(viewer->history[0]->address, "file:///~/help/b.htm");
    EXPECT_GT(position(), 0) << "at its anchor";
    EXPECT_EQ(viewer->pending, nullptr);
    EXPECT_EQ(chunk_cache_find("http:///r.htm"), 0);
    EXPECT_EQ(html_busy, 0);
    EXPECT_EQ(display->Cursor(), kCursorPointer);
}

// This is the opposite of the case above: here the page that made the request is gone before the
// answer comes. The request has to go with it, and with the request the busy flag and the wait
// cursor, or the viewer would wait for something it can no longer use.
TEST_F(RemoteWhileBrowsing, ARequestThatGoesWithItsPageEndsTheWait) {
    const struct {
        const char* why;
        bool back; // else five more pages push it out
    } rows[] = {
        {"back from the page the request was made from", true},
        {"the page pushed out of the history", false},
    };
    for (const auto& r : rows) {
        // Clearing the cache starts the request numbers at 0 again, which arrive() relies on in
        // both rows.
        chunk_cache_clear();
        open("file:///~/help/a.htm");
        // Going back needs a page underneath, so this row makes its request from b.htm; Back then
        // frees b.htm. The other row asks from a.htm, which the fifth further page, f.htm, pushes
        // out.
        if (r.back) follow("b.htm");
        follow("http:///r.htm");
        ASSERT_EQ(html_busy, 1) << r.why;
        if (r.back)
            (void)click(kBack);
        else
            for (const char* next : {"b.htm", "c.htm", "d.htm", "e.htm", "f.htm"}) follow(next);
        EXPECT_EQ(viewer->pending, nullptr) << r.why;
        EXPECT_EQ(html_busy, 0) << r.why;
        EXPECT_EQ(display->Cursor(), kCursorPointer) << r.why;
        // Over a link and off it again, the pointer comes back, not the wait cursor.
        (void)viewer->Mouse(1, Point(102, 55));
        EXPECT_EQ(display->Cursor(), kCursorHand) << r.why;
        (void)viewer->Mouse(1, Point(390, 240));
        EXPECT_EQ(display->Cursor(), kCursorPointer) << r.why;
        const std::string before = address();
        arrive();
        EXPECT_EQ(address(), before) << r.why << ": its chunks are ignored";
    }
}

// The cache file's name comes from the request's number: request 0 writes $$000000.htm. The file
// is put there beforehand with a text longer than the new one, so leftover bytes would show if the
// first chunk did not empty it. The second chunk must then be added, not overwrite the first.
TEST_F(Viewer, CacheFilesStartAfreshPrivatelyAndWithinBounds) {
    connected_api();
    page_file("$$000000.htm", "left from an earlier run<BR>");
    open("http:///fresh.htm");
    const char* text = "new";
    ASSERT_EQ(viewer->LoadChunk(0, reinterpret_cast<const uint8_t*>(text), 3), 1);
    ASSERT_EQ(viewer->LoadChunk(0, reinterpret_cast<const uint8_t*>(text), 3), 1);
    ASSERT_EQ(viewer->LoadChunk(0, nullptr, 0), 1);
    std::ifstream in("$$000000.htm");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "newnew") << "the first chunk truncates";
    struct stat st;
    ASSERT_EQ(stat("$$000000.htm", &st), 0);
    // The mode gives the owner read and write and nobody else anything, whatever the file written
    // beforehand had.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A cache file that is a link is not followed: the request ends, nothing is cached.
    ASSERT_EQ(symlink("victim.txt", "$$000001.htm"), 0);
    viewer->FollowLink(page(), nullptr, nullptr, "http:///linked.htm", nullptr);
    EXPECT_EQ(viewer->LoadChunk(1, reinterpret_cast<const uint8_t*>(text), 3), 0);
    EXPECT_STREQ(viewer->error, "Error reading file in Html::LoadChunk");
    EXPECT_EQ(html_busy, 0) << "the wait ends with the failed request";
    EXPECT_EQ(display->Cursor(), kCursorPointer);
    EXPECT_EQ(viewer->LoadChunk(1, nullptr, 0), 0) << "it is no longer pending";
    EXPECT_EQ(chunk_cache_find("http:///linked.htm"), -1);
    // The link's target never existed, so a file of that name could only have come from opening
    // the cache file through the link.
    EXPECT_NE(access("victim.txt", F_OK), 0) << "nothing was written through the link";

    // A page larger than the bound is refused and its request ends.
    viewer->FollowLink(page(), nullptr, nullptr, "http:///huge.htm", nullptr);
    // Each piece is 1,048,576 bytes. Two are accepted, exactly 2 MiB, and a single byte more is
    // refused, so the bound counts the sum of the chunks and not the size of one.
    std::vector<uint8_t> piece(1 << 20, 'h');
    EXPECT_EQ(viewer->LoadChunk(2, piece.data(), int32_t(piece.size())), 1);
    EXPECT_EQ(viewer->LoadChunk(2, piece.data(), int32_t(piece.size())), 1);
    EXPECT_EQ(viewer->LoadChunk(2, piece.data(), 1), 0);
    EXPECT_EQ(html_busy, 0);
    EXPECT_EQ(viewer->LoadChunk(2, nullptr, 0), 0);
    EXPECT_EQ(address(), "http:///fresh.htm") << "the viewer stays as it was";
    EXPECT_EQ(chunk_cache_find("http:///huge.htm"), -1);
}

// No connection is set up here, so the request fails at once. It must leave nothing pending and no
// busy flag, because no chunk will ever come to clear them.
TEST_F(Viewer, WithoutALineARequestDoesNotWaitForever) {
    open("http:///news.htm");
    EXPECT_EQ(viewer->pending, nullptr);
    EXPECT_EQ(html_busy, 0);
    EXPECT_EQ(display->Cursor(), kCursorPointer);
}

// Takes both ways in which a page is dropped: g.htm goes by the Back button, and then the viewer
// goes with its whole history, including f.htm with its field and its unloaded picture. The
// globals must not point into either afterwards.
TEST_F(Viewer, DroppedPagesTakeTheirRequestsAndFocusWithThem) {
    connected_api();
    page_file("help/f.htm",
              "<FORM action=a><INPUT type=text name=n></FORM><IMG src=\"http:///q.img\">");
    page_file("help/g.htm", "g");
    open("file:///~/help/f.htm");
    const Patch* field = page()->first_stripe->next->first;
    (void)click_at(Point(100 + field->x + 5, 50 + page()->first_stripe->next->top + 5));
    ASSERT_NE(html_focus_field, nullptr);
    ASSERT_NE(viewer->pending, nullptr) << "the picture is pending";
    viewer->FollowLink(page(), nullptr, nullptr, "g.htm", nullptr);
    (void)click(kBack); // the page g goes
    viewer->FollowLink(page(), nullptr, nullptr, "g.htm", nullptr);
    viewer.reset();
    EXPECT_EQ(html_focus_field, nullptr) << "no focus into a freed page";
    EXPECT_EQ(current_viewer, nullptr);
}

// An address enters the cache only after its content has loaded, not when its last chunk has come.
// Otherwise one bad download would be taken from the cache file again and again.
TEST_F(Viewer, APageOrPictureThatFailedToLoadIsAskedForAgain) {
    connected_api();
    page_file("help/p.htm", "<IMG src=\"http:///bad.img\" width=4 height=4>");
    open("file:///~/help/p.htm");
    EXPECT_EQ(requests(), (std::vector<std::string>{"http:///bad.img#0"}));
    // Bytes that are no picture: the patch gets an empty one and nothing is remembered.
    ASSERT_EQ(chunk_hook(0, reinterpret_cast<const uint8_t*>("junk"), 4), 0);
    ASSERT_EQ(chunk_hook(0, nullptr, 0), 0);
    EXPECT_EQ(chunk_cache_find("http:///bad.img"), -1);

    // A page whose cache file is gone by its end cannot load: the viewer stays, not cached.
    viewer->FollowLink(page(), nullptr, nullptr, "http:///gone.htm", nullptr);
    EXPECT_EQ(requests(), (std::vector<std::string>{"http:///gone.htm#1"}));
    ASSERT_EQ(chunk_hook(1, reinterpret_cast<const uint8_t*>("gone"), 4), 0);
    // The file is removed between the data and the closing chunk. The data was taken without
    // complaint, so the failure can only appear when the page is read back from the file.
    ASSERT_EQ(unlink("$$000001.htm"), 0);
    ASSERT_EQ(chunk_hook(1, nullptr, 0), 0);
    EXPECT_EQ(address(), "file:///~/help/p.htm");
    EXPECT_EQ(chunk_cache_find("http:///gone.htm"), -1);
    EXPECT_EQ(html_busy, 0);
    viewer->FollowLink(page(), nullptr, nullptr, "http:///gone.htm", nullptr);
    // The new request has number 2 and not 1 again; a failed request's number isn't used a second
    // time.
    EXPECT_EQ(requests(), (std::vector<std::string>{"http:///gone.htm#2"}))
        << "asked of the service again, not taken from a cache file";
}

// A dialog over the viewer's screen: a picture or a page that arrives meanwhile paints
// nothing over it, and shows once the screen comes back.
TEST_F(Viewer, WhatArrivesUnderADialogIsDrawnWhenItGoes) {
    Bytes img;
    const Bytes data = stored_data(8, 6, Bytes(48, 77));
    put_le32(img, 8 * 6 + 6);
    put_le32(img, uint32_t(data.size()));
    img.insert(img.end(), data.begin(), data.end());
    const std::string text = "q";
    const struct {
        const char* why;
        const char* follow; // a link followed before the dialog comes, or none
        // A reference suffices for both rows: the first is bound to img, and the second to a
        // temporary whose life the braces extend to that of the array.
        const Bytes& chunk;
        int shown; // at the page's top left once the dialog has gone
    } rows[] = {
        {"the page's picture", nullptr, img, 77},
        {"a page asked for", "http:///r.htm", Bytes(text.begin(), text.end()), 'q'},
    };
    connected_api();
    page_file("help/p.htm", "<IMG src=\"http:///p.img\" width=8 height=6>z");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        chunk_cache_clear();
        open("file:///~/help/p.htm");
        if (r.follow) viewer->FollowLink(page(), nullptr, nullptr, r.follow, nullptr);
        const std::vector<std::string> asked = requests();
        ASSERT_FALSE(asked.empty());
        // The number is read from the last request made. In the second row that is the page's,
        // which came after the picture's and dropped it.
        const int32_t number = std::atoi(asked.back().substr(asked.back().find('#') + 1).c_str());
        // Refresh(1) tells the viewer that it is covered: the buttons go grey, and arriving chunks
        // may change its pages but not the screen. Refresh(0) uncovers it and draws whatever is
        // current by then.
        viewer->Refresh(1);
        EXPECT_EQ(buttons[kClose]->GetState(), 2);
        // The dialog's picture over the page and its buttons.
        ASSERT_EQ(display->Fill(Rect(0, 0, 640, 480), 0), 1);
        ASSERT_EQ(chunk_hook(number, r.chunk.data(), int32_t(r.chunk.size())), 0);
        ASSERT_EQ(chunk_hook(number, nullptr, 0), 0);
        EXPECT_EQ(pc_video_pixel(100, 54), 0) << "drawn over the dialog";
        EXPECT_EQ(pc_video_pixel(25, 95), 0) << "a button drawn over the dialog";
        viewer->Refresh(0);
        EXPECT_EQ(pc_video_pixel(100, 54), r.shown);
        EXPECT_EQ(buttons[kClose]->GetState(), 0);
    }
}

// The board link loads no page; the click returns kHtmlBoard and the caller does the rest. Whether
// it is a link at all is settled when the page is laid out, from what open was told, so where it
// is not offered the word has neither link font, hand cursor nor answer.
TEST_F(Viewer, TheBoardLinkIsReportedWhereTheScreenOffersItAndPlainTextElsewhere) {
    connected_api();
    page_file("help/b.htm", "<A href=\"vornakel:board\">board</A><BR><A href=\"VORNAKEL:BOARD\">"
                            "BOARD</A><BR><A href=\"vornakel:other\">other</A><BR>"
                            "<A href=\"b.htm\">page</A>");
    // The text patch that shows a word, and its stripe.
    auto find = [this](const char* word, const Stripe** on) -> const Patch* {
        const size_t n = std::strlen(word);
        for (const Stripe* s = page()->first_stripe; s; s = s->next)
            for (const Patch* p = s->first; p; p = p->next)
                if (p->font && p->object &&
                    std::strncmp(static_cast<const char*>(p->object), word, n) == 0 &&
                    static_cast<const char*>(p->object)[n] <= ' ') {
                    *on = s;
                    return p;
                }
        return nullptr;
    };
    struct Row {
        const char* why;
        bool offered; // the viewer's screen takes the board link
        const char* word;
        bool link; // laid out as a link
        int answer;
    } rows[] = {
        {"the board link", true, "board", true, kHtmlBoard},
        {"in capitals too", true, "BOARD", true, kHtmlBoard},
        {"another address of the client's own is no link", true, "other", false, kHtmlNothing},
        {"the board link where no board is reached", false, "board", false, kHtmlNothing},
        {"nor in capitals", false, "BOARD", false, kHtmlNothing},
        {"nor another of the client's own", false, "other", false, kHtmlNothing},
    };
    for (const Row& r : rows) {
        open("file:///~/help/b.htm", r.offered);
        ASSERT_NE(page(), nullptr) << r.why;
        const Stripe* on = nullptr;
        const Patch* word = find(r.word, &on);
        ASSERT_NE(word, nullptr) << r.why;
        // Layout, font, cursor and click are checked against the same flag, as a word that looks
        // like a link but does nothing, or the reverse, would mislead the user.
        EXPECT_EQ(word->link != nullptr, r.link) << r.why;
        EXPECT_EQ(word->font == html_renderer.link, r.link) << r.why << ": drawn as a link or not";
        Point at(int16_t(100 + word->x + 2), int16_t(50 + on->top + 2));
        (void)viewer->Mouse(1, at);
        EXPECT_EQ(display->Cursor() == kCursorHand, r.link) << r.why << ": the hand over it";
        EXPECT_EQ(click_at(at), r.answer) << r.why;
        EXPECT_EQ(address(), "file:///~/help/b.htm") << r.why << ": no page loaded";
        EXPECT_EQ(viewer->top, 0) << r.why;
        EXPECT_TRUE(requests().empty()) << r.why << ": nothing asked of the service";
        // A page's own link stays one either way.
        const Patch* other = find("page", &on);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other->link, nullptr) << r.why;
    }
    open("file:///~/help/b.htm", true);
    const Stripe* on = nullptr;
    const Patch* board = find("board", &on);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(click_at(Point(int16_t(100 + board->x + 2), int16_t(50 + on->top + 2))), kHtmlBoard);
    EXPECT_EQ(click_at(Point(390, 240)), kHtmlNothing) << "reported once, not on the next click";
}

} // namespace
