// Any bytes as a player's session with the viewer: clicks on links, the navigation buttons,
// keys and the service's chunks in any order, over six local pages that link to each other
// and to remote pages and pictures. Whatever the order, nothing is used after it goes, the
// wait cursor stands exactly while a page is being fetched, and the keyboard focus stays on
// the page that is shown.
#include "html/Html.h"
#include "html/arena.h"
#include "html/chunks.h"
#include "html/document.h"
#include "html/layout.h"
#include "html/renderer.h"
#include "message/Message.h"
#include "message/QueueBus.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "service/api.h"
#include "service/chunk_hook.h"
#include "tests/html/page_resources.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ImageSet.h"
#include "ui/imgfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

Display* g_display;
Frame* g_screen;
Frame* g_area;
Button* g_buttons[kHtmlButtons];
std::string g_tmp;
int g_home = -1; // where the fuzzer keeps its corpus: back there after each input

// Six pages, each linking on to the next, back to the first, to a remote page with an anchor
// and to another without, with a remote picture and a form to type into.
std::string local_page(char c) {
    return std::string("<A href=\"") + char(c + 1) + ".htm\">next</A><BR>" +
           "<A href=\"http:///r.htm#a2\">remote</A> <A href=\"a.htm\">first</A><BR>" +
           "<A href=\"http:///s.htm\">other</A><BR><IMG src=\"http:///p.img\" width=8 height=6>" +
           "<FORM action=go><INPUT type=text name=n><TEXTAREA name=t rows=2 cols=6>x</TEXTAREA>" +
           "<INPUT type=submit></FORM>";
}

// What the service may send for a request.
const char* const kChunks[] = {
    "<A name=a1>one</A><BR><A href=\"a.htm\">local</A><BR><A name=a2>two</A>",
    "<FORM action=x><INPUT type=text name=m></FORM><A href=\"http:///r.htm\">again</A>",
    "not a picture",
    "",
};

bool write_palette(const char* path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 256; ++i) {
        uint32_t word = i == 0 ? 0 : i == 255 ? 0x3F3F3F : 0x010101u * uint32_t(1 + i % 60);
        for (int b = 0; b < 4; ++b) out.put(char(word >> (8 * b)));
    }
    return bool(out);
}

// Everything the input made goes: the pages, the cache files, the folder.
void clean(const std::string& dir) {
    for (const std::string& sub : {dir + "/help", dir}) {
        if (DIR* d = opendir(sub.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_type != DT_DIR) (void)unlink((sub + "/" + e->d_name).c_str());
            closedir(d);
        }
    }
    (void)rmdir((dir + "/help").c_str());
    (void)rmdir(dir.c_str());
}

// What the viewer asked of the client API goes unanswered.
void drain_requests() {
    for (QueueBus* bus : {vkU, vkA})
        while (bus && bus->ready() > 0) std::unique_ptr<Message> m(bus->read());
}

// The links of the current page, in page order, as points on the screen.
std::vector<Point> links(const Html& v) {
    std::vector<Point> out;
    if (v.top < 0) return out;
    const Page* page = v.history[v.top];
    const Rect area = v.frame->GetRect();
    const int32_t position = page->scroll[page->scroll_index];
    for (const Stripe* s = page->first_stripe; s; s = s->next)
        for (const Patch* p = s->first; p; p = p->next)
            if (p->link && p->link->object && p->link->object->path)
                out.emplace_back(int16_t(area.x + p->x + 1),
                                 int16_t(int64_t(area.y) + s->top - position + 1));
    return out;
}

PendingChunk* nth_pending(const Html& v, int n) {
    PendingChunk* p = v.pending;
    for (int i = 0; p && p->next && i < n; ++i) p = p->next;
    return p;
}

void check(const Html& v) {
    bool page_wanted = false;
    for (const PendingChunk* p = v.pending; p; p = p->next)
        if (!p->patch) page_wanted = true;
    // The wait cursor stands exactly while a page is on its way.
    if (page_wanted != (html_busy != 0)) std::abort();
    if (html_busy && g_display->Cursor() == kCursorPointer) std::abort();
    // Keys go only to a field of the page shown.
    const Page* shown = v.top >= 0 ? v.history[v.top] : nullptr;
    if (html_focus_field && !arena_owns(shown, html_focus_field)) std::abort();
    if (html_focus_textbox && !arena_owns(shown, html_focus_textbox)) std::abort();
    if (arena_nesting != 0) std::abort();
}

void click(Html& v, Point at) {
    (void)v.Mouse(2, at);
    (void)v.Mouse(3, at);
}

Point button(int which) {
    return Point(25, int16_t(55 + 20 * which));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pc_start();
    setenv("VK_PC_DISPLAY", "none", 1);
    const char* tmp = std::getenv("TMPDIR");
    g_tmp = tmp ? tmp : "/tmp";
    g_home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string res = g_tmp + "/fuzz_viewer.res";
    std::string pal = g_tmp + "/fuzz_viewer." + std::to_string(getpid());
    if (g_home < 0 || !page_res::write(res.c_str()) || img_open(res.c_str()) != 1) std::abort();
    std::remove(res.c_str()); // the open file stays readable; nothing is left behind
    // The display reads its palette from the current folder.
    if (mkdir(pal.c_str(), 0700) != 0 || chdir(pal.c_str()) != 0 || !write_palette("test.pal"))
        std::abort();
    const AdapterProfile* card = pc_video_profile("standard");
    if (!card || pc_video_install(*card) != 0) std::abort();
    static BitMap* cursors[] = {new BitMap("pointer1"), new BitMap("pointer2"),
                                new BitMap("waitcurs"), new BitMap("hand1"), new BitMap("hand2")};
    g_display = new Display(0x101, "test", Rect(0, 0, 640, 480), cursors[0], cursors[1], cursors[2],
                            cursors[3], cursors[4]);
    std::remove("test.pal");
    if (fchdir(g_home) != 0 || rmdir(pal.c_str()) != 0 || g_display->ErrorText()) std::abort();
    static ImageSet images;
    if (images.Triple(56)->Load("bsubupw", "bsubdow", "bsubdow") ||
        images.Triple(57)->Load("byellomw", "byellotw", "byellotw") ||
        images.Triple(58)->Load("y_s_upw", "ysupwdn", "ysupwdn") ||
        images.Triple(59)->Load("y_s_dow", "ysdwnwdn", "ysdwnwdn"))
        std::abort();
    imageSet = &images;
    static DisplaySet set;
    set.text_cursor = new BitMap("textcurs");
    set.display = g_display;
    displaySet = &set;
    Font* normal = load_font("norm", 255);
    if (!normal || init_page_renderer(normal, load_font("high", 255), load_font("norm", 249)))
        std::abort();
    g_screen = new Frame(g_display, Rect(0, 0, 640, 480));
    g_area = new Frame(g_display, Rect(100, 50, 300, 200));
    static BitMap up("navup"), down("navdn"), grey("navgr");
    for (int i = 0; i < kHtmlButtons; ++i)
        g_buttons[i] =
            new Button("nav", g_screen, Rect(20, 50 + 20 * i, 10, 10), &down, &grey, &up);
    // Requests queue on "U" unsent, as with a line up.
    if (vkOpen() != 0) std::abort();
    vkState.connected = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = g_tmp + "/fuzz_viewer.XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0 || mkdir("help", 0700) != 0) std::abort();
    for (char c = 'a'; c <= 'f'; ++c)
        std::ofstream(std::string("help/") + c + ".htm") << local_page(c);
    auto viewer = std::make_unique<Html>(g_display, g_area, g_buttons, "file:///~/help/a.htm");
    (void)viewer->Render();
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        Html& v = *viewer;
        switch (next() % 10) {
        case 0: { // a link of the page, if it shows
            std::vector<Point> all = links(v);
            uint8_t k = next();
            if (!all.empty()) click(v, all[k % all.size()]);
            break;
        }
        case 1:
            click(v, button(kBack));
            break;
        case 2:
            click(v, button(next() % 2 ? kPageDown : kLineDown));
            break;
        case 3:
            click(v, button(next() % 2 ? kPageUp : kLineUp));
            break;
        case 4: { // a piece of a pending request, or of a number nobody asked for
            PendingChunk* p = nth_pending(v, next() % 4);
            const char* text = kChunks[next() % 4];
            int32_t number = p ? p->number : 99;
            (void)chunk_hook(number, reinterpret_cast<const uint8_t*>(text),
                             int32_t(std::strlen(text)));
            break;
        }
        case 5: { // the end of a pending request
            PendingChunk* p = nth_pending(v, next() % 4);
            (void)chunk_hook(p ? p->number : 99, nullptr, 0);
            break;
        }
        case 6:
            v.NewChar(next() % 2 ? 'k' : 256 + next() % 8);
            break;
        case 7: {
            int16_t x = int16_t(next() * 640 / 256), y = int16_t(next() * 480 / 256);
            (void)v.Mouse(1, Point(x, y));
            break;
        }
        case 8: {
            int16_t x = int16_t(next() * 640 / 256), y = int16_t(next() * 480 / 256);
            click(v, Point(x, y));
            break;
        }
        case 9:
            drain_requests();
            break;
        }
        check(v);
    }
    viewer.reset();
    drain_requests();
    chunk_cache_clear();
    if (html_busy || current_viewer || html_focus_field || html_focus_textbox) std::abort();
    if (fchdir(g_home) != 0) std::abort();
    clean(dir);
    return 0;
}
