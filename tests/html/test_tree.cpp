/*
 * Builds element trees from HTML text and checks their shape, the objects made from their
 * attributes, and the bounds on attributes and depth. The order of calls matters: html_build_tree
 * reads the stream and makes the elements, then html_create_objects gives them objects, and both
 * results are read while the ScratchPage is alive. Shapes are compared as text from show_tree. One
 * test runs the lexer and the tag table over the project's own pages, to find tags the viewer
 * would run into the text around them.
 */
#include "tests/html/lex_helpers.h"

#include "base/log.h"
#include "html/html_log.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class LogFile {
  public:
    LogFile() { openLog("html_tree.log"); }
    ~LogFile() { openLog("nul"); }
    std::string text() {
        logStream.flush();
        std::ifstream in("html_tree.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

struct Built {
    std::string tree;
    bool refused;
};

Built build(const std::string& text) {
    ScratchPage scratch;
    FILE* f = text_stream(text);
    Element* root = html_build_tree(f, scratch.page);
    std::fclose(f);
    html_create_objects(root);
    // The tree is turned into a string and the flag copied before scratch goes out of scope, so a
    // Built holds nothing that belongs to the page.
    return {show_tree(root), scratch.page->refused != 0};
}

struct TreeCase {
    const char* page;
    const char* tree;
    const char* why;
};

TEST(HtmlTree, EndTagRules) {
    // In tree, children stand in parentheses, siblings are separated by a space and text is
    // quoted. P and LI show as siblings of their text, not as parents, in these rows. A dropped
    // tag does not cut the run around it: big and the text after the unknown FONT become a single
    // element.
    const TreeCase cases[] = {
        {"<B><I>x</B>y", "B(I(\"x\")) \"y\"", "the end of B closes I too"},
        {"<B>x</I>y</B>", "B(\"x\" \"y\")", "an end tag with nothing open is ignored"},
        {"<LI>a<LI>b</LI>c", "LI \"a\" LI \"b\" \"c\"", "/LI with an LI before it at this level"},
        {"<UL><LI>a</UL>b", "UL(LI \"a\") \"b\"", ""},
        {"<P>a</P>b", "P \"a\" \"b\"", "P has no end tag: its children never exist"},
        {"<B>x</P>y</B>", "B(\"x\" \"y\")", "/P with no P at this level"},
        {"<HTML><BODY><P>x</BODY></HTML>z", "HTML(BODY(P \"x\")) \"z\"", ""},
        {"<B><I><U>x</B>", "B(I(\"x\"))", "an unknown tag inside is dropped"},
        {"<FONT size=2>big</FONT> text", "\"big text\"",
         "an unknown tag vanishes, its text joins up"},
        {"a <B>b</B> c", "\"a \" B(\"b\") \"c\"",
         "white space inside a run stays, between tags goes"},
        {"  \n<B> </B>", "B", "a run of only white space is no element"},
        {"<HEAD><TITLE>t</TITLE></HEAD>", "HEAD(TITLE(\"t\"))", "head text is built"},
        {"<b>x</b>", "B(\"x\")", "tags match without regard to case"},
        {"x&nbsp;y", "\"x\xA0y\"", "a no-break space joins the run"},
        {"<B>x&#4098;y&#4099;z</B>", "B(\"x y z\")", "a forged tag code is a space"},
        {"", "", "an empty page"},
    };
    for (const auto& c : cases) {
        Built b = build(c.page);
        EXPECT_EQ(b.tree, c.tree) << c.page << ": " << c.why;
        EXPECT_FALSE(b.refused) << c.page;
    }
}

// In the first page the first /B closes B, and the P inside it goes too. So /P finds no P at the
// outer level, /LI finds no LI, and the second /B has nothing left to close: three messages from
// one page.
TEST(HtmlTree, UnmatchedEndTagsAreLogged) {
    LogFile log;
    (void)build("<B><P>a</B></P>b</LI></B>");
    (void)build("<LI>a</LI>");
    std::string text = log.text();
    EXPECT_NE(text.find("no open tag for /P\n"), std::string::npos) << text;
    EXPECT_NE(text.find("no open tag for /LI\n"), std::string::npos) << text;
    EXPECT_NE(text.find("no open tag for /B\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("no open tag for /LI\nno open tag for /LI"), std::string::npos)
        << "the second page's /LI has an LI before it";
}

TEST(HtmlTree, TagTableLookup) {
    const struct {
        const char* name;
        const char* found;
        int end_tag;
        int argument;
    } rows[] = {
        {"$T", "$T", 1, 0},      {"a", "A", 1, 0},       {"Blockquote", "BLOCKQUOTE", 1, 0},
        {"h3", "H3", 1, 0},      {"HEAD", "HEAD", 1, 0}, {"menu", "MENU", 1, -1},
        {"OL", "OL", 1, 1},      {"UL", "UL", 1, 0},     {"b", "B", 1, 1},
        {"tt", "TT", 1, 2},      {"IMG", "IMG", 0, 0},   {"xmp", "XMP", 1, 0},
        {"font", nullptr, 0, 0}, {"H7", nullptr, 0, 0},  {"", nullptr, 0, 0},
    };
    for (const auto& r : rows) {
        const TagDef* t = html_tag_lookup(r.name);
        if (!r.found) {
            EXPECT_EQ(t, nullptr) << r.name;
            continue;
        }
        ASSERT_NE(t, nullptr) << r.name;
        EXPECT_STREQ(t->name, r.found);
        EXPECT_EQ(t->has_end_tag, r.end_tag) << r.name;
        EXPECT_EQ(t->argument, r.argument) << r.name;
    }
    // Comparing addresses shows that the search reaches each row itself; a second row with the
    // same name, or one out of the search's reach, would fail here.
    for (const TagDef& t : html_tag_table) EXPECT_EQ(html_tag_lookup(t.name), &t) << t.name;
}

// The start tags of a page that the viewer runs together with the text around them: one it
// does not know (dropped, so its text joins its neighbours'; shown with a "?") or one it lays out
// as a plain container though it stands for a block, as a definition list does. The page's
// frame (HTML, TITLE, META, LINK, BASE) shows nothing and is fine.
std::string unbroken_tags(const std::string& text) {
    ScratchPage scratch;
    FILE* f = text_stream(text);
    std::string out;
    char name[kTagNameBuffer];
    for (int32_t t; (t = html_lex_token(f, name)) != kTokenEnd;) {
        if (t != kTokenStartTag) continue;
        Attribute a;
        // The attributes are read only to get past them, so that the rest of the tag does not come
        // out as text tokens.
        while (html_lex_attribute(f, &a)) {
        }
        const TagDef* tag = html_tag_lookup(name);
        // A known tag is shown in the table's spelling, so dl gives DL; an unknown one keeps the
        // page's spelling.
        std::string shown = tag ? tag->name : std::string(name) + "?";
        // Any other row of handlers means that the tag breaks the line or belongs within it. HEAD
        // and BODY are not among the names excepted below, yet the row with a whole page expects
        // nothing from them, so they do not count as plain containers.
        if (tag && tag->handlers != &html_handler_rows[kRow_container]) continue;
        if (tag && (shown == "HTML" || shown == "TITLE" || shown == "META" || shown == "LINK" ||
                    shown == "BASE"))
            continue;
        out += (out.empty() ? "" : " ") + shown;
    }
    std::fclose(f);
    return out;
}

TEST(HtmlTree, OurPagesUseOnlyTagsTheViewerBreaksOnOrKeepsInLine) {
    const struct {
        const char* page;
        const char* unbroken;
        const char* why;
    } rows[] = {
        {"<dl><dt>Busy<dd>The number is engaged.</dl>", "DL DT DD",
         "a definition list runs each term into its meaning"},
        {"<blockquote>q</blockquote><pre>a\n b</pre><address>x</address>", "BLOCKQUOTE PRE ADDRESS",
         "blocks laid out as plain text"},
        {"<div>a</div><font size=2>b</font><table><tr><td>c</table>", "div? font? table? tr? td?",
         "unknown tags vanish and their texts join"},
        {"<html><head><title>t</title></head><body><h1>h</h1><p>a<br>b<ul><li>c</ul>"
         "<ol><li>d</ol><menu><li>e</menu><hr><center>f</center></body></html>",
         "", "paragraphs, breaks, lists, headings, rules and centred blocks break"},
        {"<p><b>Busy</b><br>The <i>number</i> is <a href=\"x.htm\">engaged</a>.<img src=\"p.img\">"
         "<form><input type=text><select><option>o</select><textarea>t</textarea></form>",
         "", "what stands in a line"},
        {"<!-- <dl> -->x", "", "a comment is no tag"},
    };
    for (const auto& r : rows) EXPECT_EQ(unbroken_tags(r.page), r.unbroken) << r.why;

    // Every page of ours: the help pages the client carries and the service's own.
    int pages = 0;
    for (const char* folder : {"/assets/help", "/assets/service"}) {
        // Only the folder itself is searched, not its subfolders, and only names ending in exactly
        // .htm count. A folder that does not exist makes the iterator throw, which fails the test.
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(VK_SOURCE_DIR) + folder)) {
            if (entry.path().extension() != ".htm") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(unbroken_tags(text.str()), "") << entry.path();
            ++pages;
        }
    }
    // Without this, folders that hold no page would let the loop pass with nothing checked.
    EXPECT_GT(pages, 0) << "the pages' folders are where they were";
}

TEST(HtmlTree, ObjectsOfTheirTags) {
    ScratchPage scratch;
    // An address is split at its #: b.htm#part gives a path and a fragment, #only gives an empty
    // path that is not null, and c.htm# gives a null fragment. The checks below walk the elements
    // in the order of this text, so a tag added in the middle shifts those after it.
    std::string text =
        "<A href=\"b.htm#part\" name=top>x</A><A href=\"#only\">y</A><A href=\"c.htm#\">z</A>"
        "<IMG src=\"pic.img#f\" width=30 height=-4><H3>h</H3><H0>h</H0><EM>e</EM><CODE>c</CODE>"
        "<FORM action=send><INPUT type=text name=n value=v size=12><SELECT name=s size=3>"
        "<OPTION value=1 selected>one</SELECT><TEXTAREA name=t rows=2 cols=9>q</TEXTAREA></FORM>";
    FILE* f = text_stream(text);
    Element* root = html_build_tree(f, scratch.page);
    std::fclose(f);
    html_create_objects(root);
    Element* e = root;
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->object->kind, kObjAnchor);
    EXPECT_STREQ(e->object->path, "b.htm");
    EXPECT_STREQ(e->object->fragment, "part");
    EXPECT_STREQ(e->object->name, "top");
    e = e->next;
    EXPECT_STREQ(e->object->path, "") << "an empty path is still a path";
    EXPECT_STREQ(e->object->fragment, "only");
    e = e->next;
    EXPECT_STREQ(e->object->path, "c.htm");
    EXPECT_EQ(e->object->fragment, nullptr) << "an empty fragment is none";
    e = e->next;
    ASSERT_EQ(e->object->kind, kObjImage);
    EXPECT_STREQ(e->object->path, "pic.img");
    EXPECT_EQ(e->object->width, 30);
    // The object keeps the negative number as written; it is the layout that treats it as no room.
    EXPECT_EQ(e->object->height, -4);
    e = e->next;
    EXPECT_EQ(e->object->kind, kObjHeading);
    EXPECT_EQ(e->object->number, 3);
    e = e->next; // H0 is no tag: its text joins the runs
    while (e && !e->tag->handlers->create) e = e->next;
    // The loop before this skipped the text left over from H0, since text has no create handler,
    // and stopped at EM. CODE follows directly, because EM's own text is its child.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->object->kind, kObjStyle);
    EXPECT_EQ(e->object->number, 1);
    e = e->next;
    EXPECT_EQ(e->object->number, 2);
    e = e->next;
    ASSERT_EQ(e->object->kind, kObjForm);
    EXPECT_STREQ(e->object->action, "send");
    // INPUT has no end tag and so takes no children, which makes SELECT its sibling. OPTION lies
    // one level down, inside SELECT.
    Element* input = e->first_child;
    ASSERT_EQ(input->object->kind, kObjInput);
    EXPECT_STREQ(input->object->type, "text");
    EXPECT_STREQ(input->object->name, "n");
    EXPECT_STREQ(input->object->value, "v");
    EXPECT_EQ(input->object->size, 12);
    Element* select = input->next;
    ASSERT_EQ(select->object->kind, kObjSelect);
    EXPECT_STREQ(select->object->name, "s");
    EXPECT_EQ(select->object->size, 3);
    Element* option = select->first_child;
    ASSERT_EQ(option->object->kind, kObjOption);
    EXPECT_STREQ(option->object->value, "1");
    // The attribute stands in the page without a value, which reads as 1, so it works as a flag.
    EXPECT_EQ(option->object->selected, 1);
    Element* area = select->next;
    ASSERT_EQ(area->object->kind, kObjTextarea);
    EXPECT_EQ(area->object->rows, 2);
    EXPECT_EQ(area->object->cols, 9);
}

TEST(HtmlTree, AttributeAccess) {
    // A result of 0 does not tell an absent attribute from a bad number or a real 0. The objects
    // are not needed here, since the attributes hang on the element from the moment the tree is
    // built.
    const struct {
        const char* tag;
        int32_t value;
        const char* why;
    } rows[] = {
        {"<IMG width=40>", 40, ""},
        {"<IMG WIDTH=40>", 40, "names match without regard to case"},
        {"<IMG>", 0, "absent"},
        {"<IMG width>", 1, "present without a value"},
        {"<IMG width=4x>", 0, "not a whole number"},
        {"<IMG width=\"\">", 0, "empty"},
        {"<IMG width=-7>", -7, "negative"},
        {"<IMG width=2147483647>", 2147483647, "the largest"},
        {"<IMG width=2147483648>", 0, "2^31 is no 32-bit number"},
        {"<IMG width=99999999999999999999999>", 0, "a long digit run does not overflow"},
        {"<IMG \"40\" width=3>", 3, "a nameless attribute is skipped"},
    };
    for (const auto& r : rows) {
        ScratchPage scratch;
        FILE* f = text_stream(r.tag);
        Element* e = html_build_tree(f, scratch.page);
        std::fclose(f);
        ASSERT_NE(e, nullptr) << r.tag;
        EXPECT_EQ(html_attribute_int(e, "width"), r.value) << r.tag << ": " << r.why;
    }
}

TEST(HtmlTree, AttributesPerTagAreBounded) {
    std::string tag = "<IMG";
    // Names and values run from 0 to 129, so the value shows which attributes were kept: a0 to
    // a127 are the 128 allowed. Reading of the tag stops there, and the two left over come out as
    // a text element together with the closing >.
    for (int i = 0; i < 130; ++i) tag += " a" + std::to_string(i) + "=" + std::to_string(i);
    tag += ">";
    ScratchPage scratch;
    FILE* f = text_stream(tag);
    Element* e = html_build_tree(f, scratch.page);
    std::fclose(f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->attribute_count, 128);
    EXPECT_EQ(html_attribute_int(e, "a127"), 127);
    EXPECT_EQ(show_tree(e->next), "\"a128=128 a129=129>\"") << "the rest of the tag is text";
}

TEST(HtmlTree, DeepNestingIsRefusedWithoutRecursion) {
    const struct {
        // None of the B tags is closed, so depth is the number of open elements. Exactly
        // kMaxNesting is still accepted, and the x inside the innermost one does not count as a
        // level. A refused page goes through html_create_objects and show_tree as well, so both
        // have to cope with the tree it leaves.
        int depth;
        bool refused;
    } rows[] = {{kMaxNesting, false}, {kMaxNesting + 1, true}, {100000, true}};
    for (const auto& r : rows) {
        std::string text;
        for (int i = 0; i < r.depth; ++i) text += "<B>";
        text += "x";
        Built b = build(text);
        EXPECT_EQ(b.refused, r.refused) << r.depth;
    }
}

} // namespace
