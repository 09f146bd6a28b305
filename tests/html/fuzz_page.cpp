// Any bytes as a page: lexer, tree, objects and layout end in a page or a refusal, inside
// their memory and without leaving anything behind.
#include "html/arena.h"
#include "html/loadpage.h"
#include "html/renderer.h"
#include "platform/machine.h"
#include "tests/html/page_resources.h"
#include "ui/BitMap.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ImageSet.h"
#include "ui/imgfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
Frame* g_frames[2];
std::string g_page;
ImageSet* g_images;
DisplaySet g_set;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pc_start();
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp ? tmp : "/tmp";
    std::string res = dir + "/fuzz_page.res";
    if (!page_res::write(res.c_str()) || img_open(res.c_str()) != 1) std::abort();
    std::remove(res.c_str()); // the open file stays readable; nothing is left behind
    g_page = dir + "/fuzz_page." + std::to_string(getpid()) + ".htm";
    g_images = new ImageSet;
    if (g_images->Triple(56)->Load("bsubupw", "bsubdow", "bsubdow") ||
        g_images->Triple(57)->Load("byellomw", "byellotw", "byellotw") ||
        g_images->Triple(58)->Load("y_s_upw", "ysupwdn", "ysupwdn") ||
        g_images->Triple(59)->Load("y_s_dow", "ysdwnwdn", "ysdwnwdn"))
        std::abort();
    imageSet = g_images;
    g_set.text_cursor = new BitMap("textcurs");
    displaySet = &g_set;
    Font* normal = load_font("norm", 255);
    if (!normal || init_page_renderer(normal, load_font("high", 255), load_font("norm", 249)))
        std::abort();
    // Two widths: the first byte chooses, so narrow pages get exercised too.
    g_frames[0] = new Frame(nullptr, Rect(0, 0, 600, 300));
    g_frames[1] = new Frame(nullptr, Rect(0, 0, 40, 300));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_page.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    Frame* frame = g_frames[size && (data[0] & 1)];
    Page* page = Loadpage(g_page.c_str(), "file:///~/fuzz.htm", frame);
    std::remove(g_page.c_str());
    if (arena_nesting != 0 || current_page) std::abort();
    if (page) {
        // Stripes stack without gaps, and their patches stay in their stripe.
        int64_t top = 0;
        for (const Stripe* s = page->first_stripe; s; s = s->next) {
            if (s->top != top || s->height < 0) std::abort();
            top += s->height;
            for (const Patch* p = s->first; p; p = p->next)
                if (p->height > s->height || p->width < 0) std::abort();
        }
        page_free(page);
    }
    return 0;
}
