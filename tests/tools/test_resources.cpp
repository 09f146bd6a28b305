// The built vornakel.res and vornakel.pal: every name the client loads is there, in sizes the
// screens can use, with a palette the display accepts; and the help pages call the buttons
// what they say.
#include "ui/imgfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One row of the button table: three picture names that share one size, and the text the button
// carries.
struct Look {
    int slot;
    const char* names[3];
    int w, h;
    const char* label;
};
// The table is built from the .def file, so the test follows its rows. LOOK(0, a, b, c, 90, 30, s,
// "OK") becomes {0, {"a", "b", "c"}, 90, 30, "OK"}; the style is dropped.
const Look kLooks[] = {
#define LOOK(slot, up, down, grey, w, h, style, label) {slot, {#up, #down, #grey}, w, h, label},
#include "tools/art_looks.def"
#undef LOOK
};

struct Background {
    const char* name;
    int x, y, w, h;
};
const Background kBackgrounds[] = {
#define BACKGROUND(name, x, y, w, h, title) {#name, x, y, w, h},
#include "tools/art_backgrounds.def"
};

// The default of -1 marks a failed load and stays distinct from 0, a width the font test accepts
// for control codes.
struct Size {
    int w = -1, h = -1;
};

class BuiltResources : public ::testing::Test {
  protected:
    // Runs once for the suite. The image functions take no archive handle, so the open archive is
    // state shared by the whole program, and it is reset both before and after.
    static void SetUpTestSuite() {
        ASSERT_EQ(chdir(VK_BINARY_DIR "/run"), 0);
        img_reset();
        ASSERT_EQ(img_open("vornakel.res"), 1);
    }
    static void TearDownTestSuite() { img_reset(); }
    // Loads a picture the way the client does; (-1, -1) when it does not load.
    static Size load(const std::string& name) {
        int32_t expanded, stored;
        int16_t w, h;
        Image* img = img_get(name.c_str(), &expanded, &stored, &w, &h);
        if (!img) return {};
        // Only the size is wanted, so the picture goes back at once; whoever calls img_get() frees
        // what it returns.
        img_free(img);
        return {w, h};
    }
};

TEST_F(BuiltResources, EveryButtonLook) {
    std::set<std::string> names;
    std::set<int> slots;
    for (const auto& l : kLooks) {
        slots.insert(l.slot);
        for (const char* n : l.names) {
            SCOPED_TRACE(n);
            names.insert(n);
            Size s = load(n);
            EXPECT_EQ(s.w, l.w);
            EXPECT_EQ(s.h, l.h);
        }
    }
    // 62 different slots with 0 the lowest and 61 the highest leave no gap. Three names for each
    // slot would make 186, so 171 different names mean that some buttons share pictures.
    EXPECT_EQ(slots.size(), 62u);
    EXPECT_EQ(*slots.begin(), 0);
    EXPECT_EQ(*slots.rbegin(), 61);
    EXPECT_EQ(names.size(), 171u);
}

TEST_F(BuiltResources, CursorsPairUp) {
    struct Row {
        const char* mask;
        const char* picture;
    };
    // A null picture marks a shape that has a mask only. Where there are two, both are drawn at
    // the same point, so their sizes must agree.
    const Row rows[] = {
        {"pointer1", "pointer2"}, {"hand1", "hand2"}, {"waitcurs", nullptr}, {"textcurs", nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mask);
        Size m = load(r.mask);
        EXPECT_GT(m.w, 0);
        EXPECT_GT(m.h, 0);
        if (r.picture) {
            Size p = load(r.picture);
            EXPECT_EQ(p.w, m.w);
            EXPECT_EQ(p.h, m.h);
        }
    }
    EXPECT_EQ(load("textcurs").h, load("norm65").h) << "the text cursor stands on a line";
}

TEST_F(BuiltResources, FontsHaveEveryGlyph) {
    struct Row {
        const char* stem;
        int max_height; // the shortest fields, 11 pixels tall, hold a line of the text fonts
    };
    const Row rows[] = {{"norm", 11}, {"high", 11}, {"icon", 11}, {"stat", 11}, {"big", 40}};
    for (const auto& r : rows) {
        int height = -1;
        for (int code = 0; code <= 126; ++code) {
            std::string name = std::string(r.stem) + std::to_string(code);
            SCOPED_TRACE(name);
            Size s = load(name);
            // Stops at a glyph that did not load, before its -1 could be taken as the height of
            // the font.
            ASSERT_GE(s.w, 0);
            EXPECT_LE(s.h, r.max_height);
            // The first glyph sets the height that the other 126 must match.
            if (height < 0) height = s.h;
            EXPECT_EQ(s.h, height) << "one line height per font";
            // Codes up to 32 may have no width here; the blank is checked on its own after the
            // loop.
            if (code > 32) {
                EXPECT_GT(s.w, 0);
            }
        }
        EXPECT_GT(load(std::string(r.stem) + "32").w, 0) << "the space glyph has a width";
    }
}

TEST_F(BuiltResources, BackgroundsFitWhereTheyAreShown) {
    // Names that must be listed. The loop below checks only the rows present, so without this list
    // a row dropped from the .def file would go unnoticed.
    const char* expected[] = {
        "regia",   "regib",   "invalida", "plswait",  "generror", "apperror", "syserror", "detail1",
        "detail2", "setup",   "aboutvk",  "help",     "news",     "welcome",  "noticbo",  "mydiary",
        "locker1", "locker2", "filter",   "gamfp",    "gamfo",    "plafp",    "plafo",    "skillfp",
        "skillfo", "timfp",   "timfo",    "newprop",  "callback", "playercv", "parambox", "clubs",
        "clubft",  "clubfm",  "clubnb",   "password", "clubnd",   "ladnd",    "leand",    "knocnd",
        "clubel",  "ladel",   "leagel",   "knocel"};
    std::set<std::string> listed;
    for (const auto& b : kBackgrounds) {
        listed.insert(b.name);
        SCOPED_TRACE(b.name);
        Size s = load(b.name);
        EXPECT_EQ(s.w, b.w);
        EXPECT_EQ(s.h, b.h);
        // The rectangle, offset included, must end inside the 640x480 screen.
        EXPECT_LE(b.x + b.w, 640);
        EXPECT_LE(b.y + b.h, 480);
    }
    for (const char* n : expected) EXPECT_TRUE(listed.count(n)) << n;
    EXPECT_EQ(load("News").w, load("news").w) << "screens may ask in any case";
}

TEST_F(BuiltResources, PaletteHasOneBlackOneWhiteAndLegibleMasks) {
    uint32_t* pal = img_palette("vornakel");
    ASSERT_NE(pal, nullptr);
    std::vector<int> blacks, whites;
    for (int i = 0; i < 256; ++i) {
        // The mask takes the top two bits of each byte: 0x3F passes, 0x40 does not.
        EXPECT_EQ(pal[i] & 0xC0C0C0C0u, 0u) << "6-bit components, byte 3 clear: " << i;
        if (pal[i] == 0) blacks.push_back(i);
        if (pal[i] == 0x3F3F3F) whites.push_back(i);
    }
    EXPECT_EQ(blacks, std::vector<int>{0});
    EXPECT_EQ(whites, std::vector<int>{255});
    // Black glyph pixels ORed with the hot and link masks must stand out on white.
    for (int index : {249, 252}) {
        // Black is index 0, and 0 | 249 is 249, so this entry is the colour such text takes. White
        // stays white, as 255 | 249 is still 255.
        uint32_t w = pal[index];
        int r = int(w & 0xFF), g = int(w >> 8 & 0xFF), b = int(w >> 16 & 0xFF);
        // A weighted brightness with weights 3, 6 and 1: white gives 630, and the limit is half of
        // that, 315. Full blue gives 63 and passes; full green gives 378 and fails.
        EXPECT_LT(r * 3 + g * 6 + b, 63 * 10 / 2) << index;
        EXPECT_NE(pal[249], pal[252]);
    }
    img_free(pal);
}

// "Press X" and "click X" in a help page name a button by the text on it.
TEST(HelpPages, PressTheButtonsByTheirLabels) {
    std::set<std::string> labels;
    for (const auto& l : kLooks) labels.insert(l.label);
    // The name runs up to the next tag. Case is ignored for the verb, but the name must then match
    // a label exactly.
    const std::regex pressed("(press|click) <b>([^<]+)</b>", std::regex::icase);
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VK_SOURCE_DIR "/assets/help")) {
        std::ifstream in(entry.path());
        std::stringstream page;
        page << in.rdbuf();
        // A line break inside a name reads as a blank.
        std::string text = std::regex_replace(page.str(), std::regex("\\s+"), " ");
        // Labels hold a plain ampersand while the pages hold the entity, so it is turned back
        // before the comparison.
        text = std::regex_replace(text, std::regex("&amp;"), "&");
        for (std::sregex_iterator m(text.begin(), text.end(), pressed), end; m != end; ++m) {
            ++seen;
            EXPECT_TRUE(labels.count((*m)[2].str()))
                << entry.path().filename() << ": no button reads \"" << (*m)[2] << "\"";
        }
    }
    // Without a single match the loop would check nothing and the test would pass for no reason.
    EXPECT_GT(seen, 0);
}

} // namespace
