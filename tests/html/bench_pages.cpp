// Lexer, tree and layout of the help page and of a megabyte made by repeating it, in bytes a
// second: the two rates should match, since the cost grows with the page.
#include "html/arena.h"
#include "html/loadpage.h"
#include "html/renderer.h"
#include "tests/html/page_resources.h"
#include "ui/BitMap.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ImageSet.h"
#include "ui/imgfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Pages {
    std::string small_path, large_path;
    size_t small_bytes = 0, large_bytes = 0;
    Frame* frame = nullptr;
};

const Pages& pages() {
    static Pages p = [] {
        Pages made;
        char dir[] = "/tmp/vk_bench_pages_XXXXXX";
        if (!mkdtemp(dir)) std::abort();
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
        made.frame = new Frame(nullptr, Rect(0, 0, 495, 270));
        std::atexit([] {
            std::remove(pages().small_path.c_str());
            std::remove(pages().large_path.c_str());
            std::string d = pages().small_path.substr(0, pages().small_path.rfind('/'));
            std::remove(d.c_str());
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

} // namespace

BENCHMARK(BM_LayoutHelpPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutMegabytePage)->Unit(benchmark::kMillisecond);
