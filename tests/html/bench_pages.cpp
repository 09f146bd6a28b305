// Lexer, tree and layout of the help page and of a megabyte made by repeating it, in bytes a
// second: the two rates should match, since the cost grows with the page. Then the help page
// drawn in a viewer's frame on the emulated adapter: a full redraw, and a scroll by a line
// (an eighth of the frame, as the arrow keys step) and by a page (seven eighths), in frames a
// second.
#include "html/arena.h"
#include "html/draw.h"
#include "html/loadpage.h"
#include "html/renderer.h"
#include "platform/video.h"
#include "tests/html/page_resources.h"
#include "ui/BitMap.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ImageSet.h"
#include "ui/imgfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Pages {
    std::string dir, small_path, large_path;
    size_t small_bytes = 0, large_bytes = 0;
    Frame* frame = nullptr;
};

// The palette the display loads: black at 0, white at 255, greys between.
bool write_palette(const char* path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 256; ++i) {
        uint32_t word = 0x010101u * uint32_t(1 + i % 60);
        if (i == 0) word = 0;
        if (i == 255) word = 0x3F3F3F;
        for (int b = 0; b < 4; ++b) out.put(char(word >> (8 * b)));
    }
    return bool(out);
}

// The standard card in mode 0x101, headless, as the viewer's tests have it.
Display* open_display() {
    setenv("VK_PC_DISPLAY", "none", 1);
    const AdapterProfile* card = pc_video_profile("standard");
    if (!card || pc_video_install(*card) != 0 || !write_palette("test.pal")) return nullptr;
    static BitMap* cursors[] = {new BitMap("pointer1"), new BitMap("pointer2"),
                                new BitMap("waitcurs"), new BitMap("hand1"), new BitMap("hand2")};
    auto* display = new Display(0x101, "test", Rect(0, 0, 640, 480), cursors[0], cursors[1],
                                cursors[2], cursors[3], cursors[4]);
    return display->ErrorText() ? nullptr : display;
}

const Pages& pages() {
    static Pages p = [] {
        Pages made;
        char dir[] = "/tmp/vk_bench_pages_XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        made.dir = dir;
        std::string res = std::string(dir) + "/pages.res";
        if (!page_res::write(res.c_str()) || img_open(res.c_str()) != 1) std::abort();
        std::remove(res.c_str());
        static ImageSet images;
        (void)images.Triple(56)->Load("bsubupw", "bsubdow", "bsubdow");
        (void)images.Triple(57)->Load("byellomw", "byellotw", "byellotw");
        (void)images.Triple(58)->Load("y_s_upw", "ysupwdn", "ysupwdn");
        (void)images.Triple(59)->Load("y_s_dow", "ysdwnwdn", "ysdwnwdn");
        imageSet = &images;
        static DisplaySet set;
        set.text_cursor = new BitMap("textcurs");
        set.display = open_display();
        if (!set.display) std::abort();
        displaySet = &set;
        if (init_page_renderer(load_font("norm", 255), load_font("high", 255),
                               load_font("norm", 249)))
            std::abort();
        std::ifstream in(std::string(VK_SOURCE_DIR) + "/tests/html/pages/help.htm");
        std::stringstream text;
        text << in.rdbuf();
        std::string page = text.str();
        std::string large;
        while (large.size() + page.size() <= (1u << 20)) large += page;
        made.small_path = std::string(dir) + "/help.htm";
        made.large_path = std::string(dir) + "/large.htm";
        std::ofstream(made.small_path) << page;
        std::ofstream(made.large_path) << large;
        made.small_bytes = page.size();
        made.large_bytes = large.size();
        // The size of the information screens' frame, away from the screen's corner.
        made.frame = new Frame(set.display, Rect(72, 105, 495, 270));
        // Its own copy of the folder's name: the pages are gone by the time this runs.
        static const std::string* folder = new std::string(made.dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return made;
    }();
    return p;
}

void load(benchmark::State& state, bool large) {
    const Pages& p = pages();
    const std::string& path = large ? p.large_path : p.small_path;
    int64_t stripes = 0;
    for (auto _ : state) {
        Page* page = Loadpage(path.c_str(), "file:///~/help.htm", p.frame);
        if (!page) {
            state.SkipWithError("the page was refused");
            break;
        }
        stripes = 0;
        for (const Stripe* s = page->first_stripe; s; s = s->next) ++stripes;
        state.counters["arena_bytes"] = double(page->taken);
        page_free(page);
    }
    state.counters["stripes"] = double(stripes);
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(large ? p.large_bytes : p.small_bytes));
}

void BM_LayoutHelpPage(benchmark::State& state) {
    load(state, false);
}
void BM_LayoutMegabytePage(benchmark::State& state) {
    load(state, true);
}

// Each pass moves the page by step and draws it, down to the end and then back up to the top,
// as a player holding an arrow key would; step 0 draws the top of the page again and again.
void draw(benchmark::State& state, int32_t eighths) {
    const Pages& p = pages();
    Page* page = Loadpage(p.small_path.c_str(), "file:///~/help.htm", p.frame);
    if (!page) {
        state.SkipWithError("the page was refused");
        return;
    }
    int32_t up = 0, down = 0;
    html_draw_page(page, p.frame, &up, &down, 0);
    if (!down) {
        state.SkipWithError("the page fits its frame: nothing to scroll");
        page_free(page);
        return;
    }
    const int32_t step = eighths * p.frame->Size().y / 8;
    int32_t sign = 1;
    const long switches = pc_video_bank_switches();
    const HtmlDrawStats before = html_draw_stats;
    for (auto _ : state) {
        if ((sign > 0 && !down) || (sign < 0 && !up)) sign = -sign;
        page->scroll[page->scroll_index] += sign * step;
        html_draw_page(page, p.frame, &up, &down, step ? sign : 0);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // What the emulated adapter's window remaps cost shows in this one.
    state.counters["bank_switches_per_frame"] =
        double(pc_video_bank_switches() - switches) / double(state.iterations());
    // The share of the frames made by moving the rows that stay.
    state.counters["moved_share"] =
        double(html_draw_stats.moved - before.moved) / double(state.iterations());
    page_free(page);
}

void BM_DrawHelpPage(benchmark::State& state) {
    draw(state, 0);
}
void BM_ScrollHelpPageByLine(benchmark::State& state) {
    draw(state, 1);
}
void BM_ScrollHelpPageByPage(benchmark::State& state) {
    draw(state, 7);
}

} // namespace

BENCHMARK(BM_LayoutHelpPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutMegabytePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawHelpPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollHelpPageByLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollHelpPageByPage)->Unit(benchmark::kMicrosecond);
