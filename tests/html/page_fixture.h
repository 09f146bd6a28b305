// A machine with a display, the page fonts and the form control looks, and the renderer set
// up, for the layout, drawing and viewer tests. Every glyph of the page fonts is a solid block
// of its own character code, 6 by 10 pixels in the normal font ("norm"), 7 by 10 in the bold
// one ("high") and 10 by 16 in the big one, so that widths are easy to count and a row of the
// screen reads back as the text drawn on it.
#pragma once
#include "html/arena.h"
#include "html/document.h"
#include "html/layout.h"
#include "html/loadpage.h"
#include "html/renderer.h"
#include "tests/ui/display_fixture.h"
#include "ui/BitMap.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ImageSet.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

constexpr int kNormWidth = 6, kNormHeight = 10;
constexpr int kBigWidth = 10, kBigHeight = 16;
constexpr int kHighWidth = 7;

inline std::vector<ResEntry> page_resources() {
    std::vector<ResEntry> e = {
        solid_entry("pointer1", 4, 4, 0),    solid_entry("pointer2", 4, 4, 7),
        solid_entry("waitcurs", 4, 4, 0),    solid_entry("hand1", 4, 4, 0),
        solid_entry("hand2", 4, 4, 9),       solid_entry("textcurs", 1, 10, 0xFF),
        solid_entry("bsubupw", 40, 16, 21),  solid_entry("bsubdow", 40, 16, 22),
        solid_entry("byellomw", 12, 12, 23), solid_entry("byellotw", 12, 12, 24),
        solid_entry("y_s_upw", 15, 15, 25),  solid_entry("ysupwdn", 15, 15, 26),
        solid_entry("y_s_dow", 15, 15, 27),  solid_entry("ysdwnwdn", 15, 15, 28),
    };
    e.push_back(solid_entry("navup", 10, 10, 11));
    e.push_back(solid_entry("navdn", 10, 10, 12));
    e.push_back(solid_entry("navgr", 10, 10, 13));
    for (int c = 32; c < 127; ++c) {
        e.push_back(solid_entry("norm" + std::to_string(c), kNormWidth, kNormHeight, uint8_t(c)));
        e.push_back(solid_entry("high" + std::to_string(c), kHighWidth, kNormHeight, uint8_t(c)));
        e.push_back(solid_entry("big" + std::to_string(c), kBigWidth, kBigHeight, uint8_t(c)));
    }
    return e;
}

class PageTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        open_res(page_resources());
        for (const char* n : {"pointer1", "pointer2", "waitcurs", "hand1", "hand2"})
            m_cursors.emplace_back(std::make_unique<BitMap>(n));
        display = std::make_unique<Display>(0x101, "test", Rect(0, 0, 640, 480), m_cursors[0].get(),
                                            m_cursors[1].get(), m_cursors[2].get(),
                                            m_cursors[3].get(), m_cursors[4].get());
        ASSERT_EQ(display->ErrorText(), nullptr);
        cursor = std::make_unique<BitMap>("textcurs");
        set.text_cursor = cursor.get();
        set.display = display.get();
        displaySet = &set;
        ASSERT_EQ(images.Triple(56)->Load("bsubupw", "bsubdow", "bsubdow"), 0);
        ASSERT_EQ(images.Triple(57)->Load("byellomw", "byellotw", "byellotw"), 0);
        ASSERT_EQ(images.Triple(58)->Load("y_s_upw", "ysupwdn", "ysupwdn"), 0);
        ASSERT_EQ(images.Triple(59)->Load("y_s_dow", "ysdwnwdn", "ysdwnwdn"), 0);
        imageSet = &images;
        normal = load_font("norm", 255);
        high = load_font("high", 255);
        hot = load_font("norm", 249);
        ASSERT_NE(normal, nullptr);
        ASSERT_EQ(init_page_renderer(normal, high, hot), nullptr);
    }
    void TearDown() override {
        for (Page* p : m_pages) page_free(p);
        m_pages.clear();
        for (Font*& f : {std::ref(html_renderer.big), std::ref(html_renderer.link)}) {
            if (f) free_font(f);
            f = nullptr;
        }
        for (Font* f : {normal, high, hot}) free_font(f);
        html_renderer = PageRenderer{};
        m_frames.clear();
        displaySet = nullptr;
        imageSet = nullptr;
        cursor.reset();
        display.reset();
        m_cursors.clear();
        MachineTest::TearDown();
    }

    Frame* new_frame(int width, int height = 300, int x = 0, int y = 0) {
        m_frames.emplace_back(std::make_unique<Frame>(display.get(), Rect(x, y, width, height)));
        return m_frames.back().get();
    }
    // The text as a page file, loaded for a frame of this width; the fixture frees it.
    Page* load(const std::string& text, int width = 300, const char* file = "page.htm") {
        write_file(file, Bytes(text.begin(), text.end()));
        Page* page = Loadpage(file, "file:///~/page.htm", new_frame(width));
        if (page) m_pages.push_back(page);
        return page;
    }
    void write_file(const char* name, const Bytes& bytes) {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }

    // The page's stripes as "top+height:" and their patches as "x,width[text]", one stripe a
    // line.
    static std::string stripes(const Page* page) {
        std::string s;
        for (const Stripe* st = page->first_stripe; st; st = st->next) {
            s += std::to_string(st->top) + "+" + std::to_string(st->height) + ":";
            for (const Patch* p = st->first; p; p = p->next) {
                s += " " + std::to_string(p->x) + "," + std::to_string(p->width);
                if (p->font && p->object)
                    s += "[" + std::string(static_cast<char*>(p->object)) + "]";
            }
            s += "\n";
        }
        return s;
    }
    // Only the stripes that hold patches, as their patches' texts (or "#" for others).
    static std::string lines(const Page* page) {
        std::string s;
        for (const Stripe* st = page->first_stripe; st; st = st->next) {
            if (!st->first) continue;
            std::string line;
            for (const Patch* p = st->first; p; p = p->next)
                line += p->font && p->object ? static_cast<char*>(p->object) : std::string("#");
            s += line + "|";
        }
        return s;
    }

    std::vector<std::unique_ptr<BitMap>> m_cursors;
    std::unique_ptr<Display> display;
    std::unique_ptr<BitMap> cursor;
    std::vector<std::unique_ptr<Frame>> m_frames;
    std::vector<Page*> m_pages;
    DisplaySet set;
    ImageSet images;
    Font* normal = nullptr;
    Font* high = nullptr;
    Font* hot = nullptr;
};
