// A machine with the emulated adapter, a display and a resource file of small pictures for
// the widget tests: fonts whose glyphs are solid blocks of their own character code, so that a
// row of the screen reads back as the text drawn on it.
#pragma once
#include "base/log.h"
#include "platform/clock.h"
#include "tests/ui/display_fixture.h"
#include "ui/BitMap.h"
#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ImageSet.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// 12:00 UTC on 15 December 2026.
constexpr std::time_t kTestNow = 1797292800 + 12 * 3600;

inline void use_utc() {
    setenv("TZ", "UTC", 1);
    tzset();
}

class WidgetTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        use_utc();
        pc_clock_manual(kTestNow);
        std::vector<ResEntry> entries = {
            solid_entry("pointer1", 4, 4, 0),   solid_entry("pointer2", 4, 4, 7),
            solid_entry("waitcurs", 4, 4, 0),   solid_entry("hand1", 4, 4, 0),
            solid_entry("hand2", 4, 4, 9),      solid_entry("textcurs", 1, 10, 0xFF),
            solid_entry("f32", 7, 10, 32),      solid_entry("f105", 3, 10, 105),
            solid_entry("f87", 10, 10, 87),     solid_entry("g32", 7, 10, 50),
            solid_entry("h32", 8, 12, 60),      solid_entry("k32", 7, 10, 40),
            solid_entry("y_s_left", 15, 15, 1), solid_entry("b_s_left", 15, 15, 2),
            solid_entry("y_s_rigt", 15, 15, 3), solid_entry("b_s_rigt", 15, 15, 4),
            solid_entry("bu", 20, 10, 11),      solid_entry("bd", 20, 10, 12),
            solid_entry("bg", 20, 10, 13),      solid_entry("thumb", 8, 6, 70),
            solid_entry("ground", 30, 20, 80),  solid_entry("thin", 4, 6, 71),
        };
        for (int c = 'a'; c <= 'z'; ++c)
            if (c != 'i')
                entries.push_back(solid_entry("f" + std::to_string(c), 7, 10, uint8_t(c)));
        for (int c = '0'; c <= '9'; ++c)
            entries.push_back(solid_entry("f" + std::to_string(c), 7, 10, uint8_t(c)));
        entries.push_back(solid_entry("f47", 7, 10, '/'));
        // As the player's fonts draw it, a blank of this one is white: it shows only by moving
        // the cursor.
        for (const auto& [code, width] : std::vector<std::pair<int, int>>{
                 {32, 7}, {87, 10}, {105, 3}, {97, 7}, {98, 7}, {99, 7}, {100, 7}, {120, 7}})
            entries.push_back(solid_entry("e" + std::to_string(code), width, 10,
                                          code == 32 ? 255 : uint8_t(code)));
        open_res(entries);
        ::testing::internal::CaptureStderr();
        m_cursors.clear();
        for (const char* n : {"pointer1", "pointer2", "waitcurs", "hand1", "hand2"})
            m_cursors.emplace_back(std::make_unique<BitMap>(n));
        display = std::make_unique<Display>(0x101, "test", Rect(0, 0, 640, 480), m_cursors[0].get(),
                                            m_cursors[1].get(), m_cursors[2].get(),
                                            m_cursors[3].get(), m_cursors[4].get());
        font = load_font("f", 255);
        fixed = load_font("g", 255);
        tall = load_font("h", 255);
        hot = load_font("k", 255);
        white_blank = load_font("e", 255);
        (void)::testing::internal::GetCapturedStderr();
        ASSERT_EQ(display->ErrorText(), nullptr);
        ASSERT_NE(font, nullptr);
        frame = std::make_unique<Frame>(display.get(), Rect(0, 0, 640, 480));
        cursor = std::make_unique<BitMap>("textcurs");
        images = std::make_unique<ImageSet>();
        ASSERT_EQ(images->Triple(50)->Load("y_s_left", "b_s_left", "b_s_left"), 0);
        ASSERT_EQ(images->Triple(51)->Load("y_s_rigt", "b_s_rigt", "b_s_rigt"), 0);
        ASSERT_EQ(triple.Load("bu", "bd", "bg"), 0);
        imageSet = images.get();
        (void)frame->Clear(0);
    }
    void TearDown() override {
        imageSet = nullptr;
        images.reset();
        cursor.reset();
        frame.reset();
        for (Font* f : {font, fixed, tall, hot, white_blank}) free_font(f);
        display.reset();
        m_cursors.clear();
        pc_clock_system();
        MachineTest::TearDown();
    }
    int pixel(int x, int y) { return pc_video_pixel(x, y); }
    // One row of the screen from x for n pixels: '.' white, '#' black, else the pixel's
    // character (a glyph of the test fonts), '?' for anything else.
    std::string row(int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            int p = pixel(x + i, y);
            s += p == 255 ? '.' : p == 0 ? '#' : (p >= 32 && p < 127) ? char(p) : '?';
        }
        return s;
    }
    // What a row shows with the test fonts: each character as wide as its glyph.
    static std::string glyphs(const std::string& text) {
        std::string s;
        for (char c : text) s += std::string(c == 'i' ? 3 : c == 'W' ? 10 : 7, c == ' ' ? ' ' : c);
        return s;
    }

  public: // the loaders' cases reach the fixture from lambdas
    std::vector<std::unique_ptr<BitMap>> m_cursors;
    std::unique_ptr<Display> display;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<BitMap> cursor;
    std::unique_ptr<ImageSet> images;
    ImageTriple triple;
    Font* font = nullptr;
    Font* fixed = nullptr;
    Font* tall = nullptr;
    Font* hot = nullptr;
    Font* white_blank = nullptr; // the glyphs of font for a b c d i x W, the blank white
};

// Sends the log to a file for the length of a test and reads back what was written.
class LogCapture {
  public:
    LogCapture() { openLog("widgets.log"); }
    ~LogCapture() { openLog("nul"); }
    std::string text() {
        logStream.flush();
        std::string all;
        FILE* f = std::fopen("widgets.log", "r");
        if (!f) return all;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
        std::fclose(f);
        return all;
    }
};
