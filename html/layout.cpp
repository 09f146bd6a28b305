// Layout, in three parts: stripes, patches and new lines; text runs; the other elements.
#include "html/layout.h"

#include "html/Html.h"
#include "html/StringBuffer.h"
#include "html/arena.h"
#include "html/document.h"
#include "html/html_log.h"
#include "html/ops.h"
#include "html/renderer.h"
#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/gfx_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

Patch* html_link_under_pointer = nullptr;
int32_t html_busy = 0;

namespace {
[[noreturn]] void layout_out_of_memory(const char* line) {
    html_log("%s", line);
    std::exit(1);
}
} // namespace

Stripe* NewStripe(Page* page) {
    LayoutState& st = page->state;
    Stripe* current = st.stripe;
    if (current && current->alignment == kAlignCentred && current->used < st.width) {
        int32_t shift = (st.width - current->used) / 2;
        for (Patch* p = current->first; p; p = p->next) p->x += shift;
    }
    auto* s = static_cast<Stripe*>(gfx_alloc(sizeof(Stripe)));
    if (!s) {
        if (arena_page_refused()) return nullptr;
        layout_out_of_memory("Out of memory in NewStripe");
    }
    s->top = current ? current->top + current->height : 0;
    s->alignment = st.alignment;
    s->next_patch = &s->first;
    *page->next_stripe = s;
    page->next_stripe = &s->next;
    st.stripe = s;
    return s;
}

Patch* NewPatch(Page* page, Element* element, int32_t width, int32_t height) {
    Stripe* s = page->state.stripe;
    if (!s) return nullptr;
    auto* p = static_cast<Patch*>(gfx_alloc(sizeof(Patch)));
    if (!p) {
        if (arena_page_refused()) return nullptr;
        layout_out_of_memory("Out of memory in NewPatch");
    }
    p->x = s->used;
    p->width = width;
    p->height = height;
    p->flag = 1;
    p->element = element;
    p->link = page->state.link;
    p->hit = page->state.hit ? page->state.hit : html_no_hit;
    // Bounded so that a page of very many wide pieces cannot wrap the used width.
    s->used = s->used > INT32_MAX - width ? INT32_MAX : s->used + width;
    if (height > s->height) s->height = height;
    *s->next_patch = p;
    s->next_patch = &p->next;
    s->last = p;
    if (element) element->patch = p;
    return p;
}

void html_new_line(Page* page, int32_t gap) {
    Stripe* s = NewStripe(page);
    if (s && gap > 0) {
        s->height = gap;
        NewStripe(page);
    }
    if (page->state.stripe) page->state.stripe->used = page->state.indent + page->state.step;
}

void html_lay_out(Element* first) {
    for (Element* e = first; e && !arena_page_refused(); e = e->next)
        if (e->tag->handlers->layout) e->tag->handlers->layout(e);
}

void html_layout_page(Page* page) {
    html_new_line(page, 4);
    html_lay_out(page->root);
}

int html_no_hit(Display*, Patch*, int, Point, Button**) {
    return 0;
}

int html_link_hit(Display* display, Patch* patch, int kind, Point, Button**) {
    html_link_under_pointer = patch;
    const Obj* anchor = patch->link ? patch->link->object : nullptr;
    bool empty_path = !anchor || !anchor->path || !anchor->path[0];
    if (kind == 1) {
        if (display && !(html_busy && empty_path)) (void)display->SetCursor(kCursorHand);
        return 0;
    }
    if (kind == 3) {
        if (display) (void)display->SetCursor(html_busy ? kCursorWait : kCursorPointer);
        return 1;
    }
    return 0;
}

// ---- Text runs ----

namespace {

constexpr int kLineRoom = 254; // characters of one laid-out line
constexpr int kWordRoom = 126; // characters kept of one word

bool is_break(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

void emit(Page* page, Element* e, const char* line, int length, int32_t width) {
    Font* font = page->state.font;
    Patch* p = NewPatch(page, e, width, font->MaxSize().y);
    if (!p) return;
    char* copy = static_cast<char*>(gfx_alloc(size_t(length) + 1));
    if (!copy) return;
    std::memcpy(copy, line, size_t(length));
    copy[length] = '\0';
    p->object = copy;
    p->font = font;
}

int32_t room(const Page* page) {
    const Stripe* s = page->state.stripe;
    return page->state.width - (s ? s->used : 0);
}

// Whether the current stripe still holds only its indent: a new line gives no more room.
bool at_line_start(const Page* page) {
    const Stripe* s = page->state.stripe;
    return !s || s->used <= page->state.indent + page->state.step;
}

int32_t width_of(const Font& font, const char* text, int n) {
    int32_t width = 0;
    for (int i = 0; i < n; ++i) width += font.CharWidth(uint8_t(text[i]));
    return width;
}

// How many characters of the word's start fit in the room; at least one, so that a line
// narrower than a glyph still moves on.
int fitting(const Font& font, const char* word, int n, int32_t room) {
    int32_t width = 0;
    int k = 0;
    for (; k < n; ++k) {
        int32_t w = font.CharWidth(uint8_t(word[k]));
        if (width + w >= room) break;
        width += w;
    }
    return k > 0 ? k : 1;
}

} // namespace

// A word that does not fit the rest of a line goes whole to the next one; only a word wider
// than a whole line is broken, over as many lines as it needs, so that no letter is drawn
// past the right edge.
void lay_text(Element* e) {
    Page* page = e->page;
    Font* font = page->state.font;
    if (!e->text || !font) return;
    char line[kLineRoom + 1];
    int length = 0;
    int32_t width = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e->text->text);
    for (;;) {
        while (*p && is_break(*p)) ++p;
        if (!*p) break;
        char word[kWordRoom + 2];
        int n = 0;
        for (; *p && !is_break(*p); ++p)
            if (n < kWordRoom) word[n++] = char(*p);
        word[n++] = ' ';
        word[n] = '\0';
        int32_t w = font->Width(word);
        if (width + w < room(page) && length + n < kLineRoom + 1) {
            std::memcpy(line + length, word, size_t(n));
            length += n;
            width += w;
            continue;
        }
        if (length > 0) emit(page, e, line, length, width);
        if (length > 0 || !at_line_start(page)) html_new_line(page, 0);
        // Only the letters must fit: the space after them shows nothing.
        const char* rest = word;
        int letters = n - 1;
        while (letters > 1 && width_of(*font, rest, letters) >= room(page)) {
            int k = fitting(*font, rest, letters, room(page));
            if (k >= letters) break;
            emit(page, e, rest, k, width_of(*font, rest, k));
            html_new_line(page, 0);
            rest += k;
            letters -= k;
        }
        length = letters + 1;
        std::memcpy(line, rest, size_t(length));
        width = width_of(*font, line, length);
    }
    if (length > 0) emit(page, e, line, length, width);
}

// ---- The other elements ----

void lay_children(Element* e) {
    html_lay_out(e->first_child);
}

void lay_line_break(Element* e) {
    html_new_line(e->page, 0);
}

void lay_paragraph(Element* e) {
    Font* font = e->page->state.font;
    html_new_line(e->page, font ? font->MaxSize().y : 0);
}

namespace {
// The state comes back as it was, except for the stripe, which goes on where the nested
// elements left it.
struct SavedState {
    explicit SavedState(Page* page) : m_page(page), m_saved(page->state) {}
    ~SavedState() {
        Stripe* stripe = m_page->state.stripe;
        m_page->state = m_saved;
        m_page->state.stripe = stripe;
    }
    Page* m_page;
    LayoutState m_saved;
};

Font* heading_font(int level) {
    if (level == 1) return html_renderer.big;
    if (level == 2) return html_renderer.hot;
    return html_renderer.normal;
}
} // namespace

void lay_heading(Element* e) {
    if (!e->first_child) return;
    Page* page = e->page;
    SavedState saved(page);
    if (Font* f = heading_font(e->object ? e->object->number : 1)) page->state.font = f;
    html_new_line(page, 16);
    html_lay_out(e->first_child);
    html_new_line(page, 16);
}

void lay_style(Element* e) {
    if (!e->first_child) return;
    Page* page = e->page;
    SavedState saved(page);
    Font* f = e->tag->argument == 1 ? html_renderer.high : html_renderer.hot;
    if (f) page->state.font = f;
    html_lay_out(e->first_child);
}

void lay_centre(Element* e) {
    Page* page = e->page;
    {
        SavedState saved(page);
        page->state.alignment = kAlignCentred;
        html_new_line(page, 0);
        html_lay_out(e->first_child);
    }
    html_new_line(page, 0);
}

void lay_list(Element* e) {
    Page* page = e->page;
    SavedState saved(page);
    int32_t m = page->state.font ? page->state.font->MaxSize().x : 0;
    page->state.step = 2 * m;
    page->state.indent += 2 * m;
    page->state.counter = e->tag->argument;
    html_new_line(page, 0);
    html_lay_out(e->first_child);
}

void lay_list_item(Element* e) {
    Page* page = e->page;
    LayoutState& st = page->state;
    st.indent -= st.step;
    html_new_line(page, 0);
    char marker[16] = "";
    if (st.counter > 0 || st.counter < -1) {
        std::snprintf(marker, sizeof marker, "%d.", st.counter);
        if (st.counter < INT32_MAX) ++st.counter;
    } else if (st.counter == 0) {
        std::strcpy(marker, "*  ");
    }
    Font* font = st.font;
    if (Patch* p = NewPatch(page, e, st.step, font ? font->MaxSize().y : 0)) {
        size_t n = std::strlen(marker);
        char* copy = static_cast<char*>(gfx_alloc(n + 1));
        if (copy) std::memcpy(copy, marker, n + 1);
        p->object = copy;
        p->font = font;
    }
    st.indent += st.step;
}

void lay_anchor(Element* e) {
    Page* page = e->page;
    const Obj* o = e->object;
    if (o && o->name && page->state.stripe) page->state.stripe->anchor = o->name;
    // A link the viewer would not follow here is no link: its text stands as plain text.
    if (!o || !o->path || !html_link_offered(current_viewer, o->path)) {
        html_lay_out(e->first_child);
        return;
    }
    SavedState saved(page);
    if (html_renderer.link) page->state.font = html_renderer.link;
    page->state.link = e;
    page->state.hit = html_link_hit;
    html_lay_out(e->first_child);
}

void lay_form(Element* e) {
    Page* page = e->page;
    SavedState saved(page);
    page->state.link = e;
    html_lay_out(e->first_child);
}

void lay_rule(Element* e) {
    Page* page = e->page;
    html_new_line(page, 10);
    (void)NewPatch(page, e, page->state.width, 10);
    html_new_line(page, 10);
}

void r_image(Element* e) {
    html_log("r_image");
    Page* page = e->page;
    const Obj* o = e->object;
    // Negative sizes take no room; huge ones are held to what a page can show.
    int32_t width = clamp(o ? o->width : 0, 0, kMaxImageSide);
    int32_t height = clamp(o ? o->height : 0, 0, kMaxImageSide);
    if (page->state.stripe && page->state.width < int64_t(page->state.stripe->used) + width)
        html_new_line(page, 0);
    (void)NewPatch(page, e, width, height);
}
