/*
 * Checks how init_page_renderer fills the global html_renderer from fonts, images and the tag
 * table, and which text it returns when a part is missing. The fixture points the global display
 * and image sets at its own members and detaches them afterwards. Each test builds a small
 * resource file of solid pictures and opens it before anything is loaded by name.
 */
#include "html/document.h"
#include "html/renderer.h"
#include "tests/ui/display_fixture.h"
#include "ui/BitMap.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/ImageSet.h"

#include <vector>

namespace {

class RendererTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        set.text_cursor = nullptr;
        displaySet = &set;
        imageSet = &images;
    }
    void TearDown() override {
        // These two fonts are loaded by init_page_renderer itself, so they are freed here; the
        // other three belong to the caller, and one test passes made-up addresses for them. The
        // references reach the renderer's own slots, so clearing f leaves no stale pointer there.
        for (Font*& f : {std::ref(html_renderer.big), std::ref(html_renderer.link)}) {
            if (f) free_font(f);
            f = nullptr;
        }
        html_use_tag_table(nullptr, 0);
        displaySet = nullptr;
        imageSet = nullptr;
        MachineTest::TearDown();
    }
    static std::vector<ResEntry> glyphs(const char* stem) {
        std::string s = stem;
        // A glyph's entry is named by its font's stem and its character code: 65 is A, 6 wide and
        // filled with 65.
        return {solid_entry(s + "32", 5, 9, 32), solid_entry(s + "65", 6, 9, 65)};
    }
    static std::vector<ResEntry> looks() {
        std::vector<ResEntry> e;
        for (const char* n : {"bsubupw", "bsubdow", "byellomw", "byellotw", "y_s_upw", "ysupwdn",
                              "y_s_dow", "ysdwnwdn", "textcurs"})
            e.push_back(solid_entry(n, 4, 4, 9));
        return e;
    }
    DisplaySet set;
    ImageSet images;
};

TEST_F(RendererTest, SetsUpFontsImagesAndTags) {
    std::vector<ResEntry> entries = looks();
    for (const char* stem : {"big", "norm"})
        for (auto& g : glyphs(stem)) entries.push_back(g);
    open_res(entries);
    BitMap cursor("textcurs");
    set.text_cursor = &cursor;
    ASSERT_EQ(images.Triple(56)->Load("bsubupw", "bsubdow", "bsubdow"), 0);
    ASSERT_EQ(images.Triple(57)->Load("byellomw", "byellotw", "byellotw"), 0);
    ASSERT_EQ(images.Triple(58)->Load("y_s_upw", "ysupwdn", "ysupwdn"), 0);
    ASSERT_EQ(images.Triple(59)->Load("y_s_dow", "ysdwnwdn", "ysdwnwdn"), 0);
    // Made-up addresses will do because the renderer must store these fonts without using them;
    // the test compares them and nothing more.
    Font* normal = reinterpret_cast<Font*>(0x10);
    Font* high = reinterpret_cast<Font*>(0x20);
    Font* hot = reinterpret_cast<Font*>(0x30);
    EXPECT_EQ(init_page_renderer(normal, high, hot), nullptr);
    const PageRenderer& r = html_renderer;
    EXPECT_EQ(r.normal, normal);
    EXPECT_EQ(r.high, high);
    EXPECT_EQ(r.hot, hot);
    ASSERT_NE(r.big, nullptr);
    ASSERT_NE(r.link, nullptr);
    EXPECT_EQ(r.big->CharWidth('A'), 6);
    // The glyph's fill of 65 combined with 252 gives 253; a font loaded without the link colour
    // would still show 65.
    EXPECT_EQ(r.link->Glyph('A')->Pixels()->pixels()[0], 65 | 252) << "the link colour";
    EXPECT_EQ(r.text_cursor, &cursor);
    EXPECT_EQ(r.submit_up, images.Triple(56)->up);
    EXPECT_EQ(r.submit_down, images.Triple(56)->down);
    EXPECT_EQ(r.radio_up, images.Triple(57)->up);
    EXPECT_EQ(r.radio_down, images.Triple(57)->down);
    EXPECT_EQ(r.arrow_up_up, images.Triple(58)->up);
    EXPECT_EQ(r.arrow_up_down, images.Triple(58)->down);
    EXPECT_EQ(r.arrow_down_up, images.Triple(59)->up);
    EXPECT_EQ(r.arrow_down_down, images.Triple(59)->down);
    EXPECT_STREQ(r.text_tag->name, "$T");
    EXPECT_STREQ(r.option_tag->name, "OPTION");
    set.text_cursor = nullptr;
}

TEST_F(RendererTest, ErrorTexts) {
    // Static, so that a table left in place by a failed assertion stays valid until TearDown takes
    // it out.
    static const TagDef no_text[] = {{"OPTION", 0, nullptr, 0}};
    static const TagDef no_option[] = {{"$T", 1, nullptr, 0}};
    const struct {
        std::vector<const char*> stems;
        const TagDef* table;
        int count;
        const char* text;
    } rows[] = {
        {{"norm"}, nullptr, 0, "Cannot load font big"},
        {{"big"}, nullptr, 0, "Cannot load font norm"},
        {{"big", "norm"}, no_text, 1, "No text tag\n"},
        {{"big", "norm"}, no_option, 1, "No option tag\n"},
    };
    for (const auto& r : rows) {
        std::vector<ResEntry> entries;
        for (const char* stem : r.stems)
            for (auto& g : glyphs(stem)) entries.push_back(g);
        // Clears what the row before loaded, so that a font missing from this row's entries is
        // really missing.
        img_reset();
        open_res(entries);
        html_use_tag_table(r.table, r.count);
        const char* failed = init_page_renderer(nullptr, nullptr, nullptr);
        ASSERT_NE(failed, nullptr) << r.text;
        EXPECT_STREQ(failed, r.text);
        html_use_tag_table(nullptr, 0);
    }
}

} // namespace
