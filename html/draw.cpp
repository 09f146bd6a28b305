// Drawing, in two parts: the draw operations of the handler rows; the page.
#include "html/draw.h"

#include "html/Html.h"
#include "html/arena.h"
#include "html/document.h"
#include "html/html_log.h"
#include "html/ops.h"
#include "ui/BitMap.h"
#include "ui/Font.h"
#include "ui/Frame.h"

#include "ui/Display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Page coordinates in the frame's 16-bit plane. Tops beyond 32767 wrap, but the frame's
// origin wraps with them, so what is drawn near the origin lands where it should.
Point at(const Stripe* s, const Patch* p) {
    return Point(p->x, s->top);
}
} // namespace

void draw_text(Page* page, Stripe* stripe, Patch* patch) {
    auto* text = static_cast<const char*>(patch->object);
    if (!text || !patch->font || !page->frame) return;
    Point where = at(stripe, patch);
    (void)patch->font->PutString(text, int(std::strlen(text)), *page->frame, where);
}

void d_image(Page* page, Stripe* stripe, Patch* patch) {
    html_log("d_image");
    auto* picture = static_cast<BitMap*>(patch->object);
    if (!picture) {
        const Obj* o = patch->element ? patch->element->object : nullptr;
        // Fetched the first time it is drawn; the patch is drawn again when it arrives.
        if (current_viewer && o && o->path)
            current_viewer->FollowLink(page, stripe, patch, o->path, nullptr);
        return;
    }
    html_log("patch->image != NULL");
    if (page->frame) (void)picture->PutImage(*page->frame, at(stripe, patch), kRopCopy);
}

void draw_rule(Page* page, Stripe* stripe, Patch* patch) {
    if (page->frame) (void)page->frame->DrawRect(Rect(20, stripe->top, patch->width - 40, 2), 0);
}

HtmlDrawStats html_draw_stats;

namespace {

// What the last page drawn left in its frame. A scroll of that page in that frame moves the
// rows that stay instead of drawing them again, while the frame still shows the picture: no
// other drawing has reached the frame since, and no stripe of the picture drew outside its own
// rows (a picture taller than its patch, say), since then the rows that stay would depend on
// stripes that are not drawn at the new position.
struct Shown {
    const Page* page = nullptr;
    const Frame* frame = nullptr;
    Rect rect;
    int32_t scroll = 0;
    Stripe* first = nullptr; // the stripes drawn, in page order
    Stripe* last = nullptr;
    uint32_t draws = 0; // the display's count of drawing over the frame after the picture
};
Shown g_shown;

int64_t bottom_of(const Stripe* s) {
    return int64_t(s->top) + s->height;
}

// Only gaps (stripes without a patch) above the stripe: the opening gaps of the page.
bool blank_above(const Page* page, const Stripe* stripe) {
    for (const Stripe* s = page->first_stripe; s && s != stripe; s = s->next)
        if (s->first) return false;
    return true;
}

bool in_run(const Stripe* s, Stripe* first, Stripe* last) {
    if (!last) return false;
    for (Stripe* t = first; t; t = t->next) {
        if (t == s) return true;
        if (t == last) break;
    }
    return false;
}

// Draws the stripes from first to last, and tells whether each kept to its own rows.
bool draw_stripes(Page* page, Display* display, Stripe* first, Stripe* last, int32_t scroll,
                  Rect rect) {
    bool kept = true;
    for (Stripe* s = first; s; s = s->next) {
        display->ForgetTouched();
        for (Patch* p = s->first; p; p = p->next) {
            const TagHandlers* row = p->element ? p->element->tag->handlers : nullptr;
            if (row && row->draw) row->draw(page, s, p);
        }
        int top = 0, bottom = 0;
        const int64_t own_top = int64_t(rect.y) + (int64_t(s->top) - scroll);
        if (display->TouchedRows(&top, &bottom) && (top < own_top || bottom > own_top + s->height))
            kept = false;
        if (s == last) break;
    }
    return kept;
}

// Draws the stripes of first..last that reach page rows [from, to) into that band of the
// frame alone.
bool draw_band(Page* page, Frame* frame, Stripe* first, Stripe* last, int32_t scroll, int64_t from,
               int64_t to) {
    const Rect rect = frame->GetRect();
    const Rect band(rect.x, int(rect.y + (from - scroll)), rect.width, int(to - from));
    (void)frame->SetRect(band);
    (void)frame->SetOrigin(Point(0, int16_t(from)));
    (void)frame->Clear(1);
    bool kept = true;
    for (Stripe* s = first; s; s = s->next) {
        if (s->top < to && bottom_of(s) > from)
            kept = draw_stripes(page, frame->GetDisplay(), s, s, int32_t(from), band) && kept;
        if (s == last) break;
    }
    (void)frame->SetRect(rect);
    (void)frame->SetOrigin(Point(0, int16_t(scroll)));
    return kept;
}

// Moves the rows the frame shows at g_shown.scroll that a fresh picture at scroll shows too,
// and draws the rest. False, with nothing drawn, where no row stays.
bool move_picture(Page* page, Frame* frame, int32_t scroll, Stripe* first, Stripe* last,
                  bool* kept) {
    const int32_t from = g_shown.scroll, h = frame->Size().y;
    // The rows both pictures cover, cut short at the first stripe that one of them draws and
    // the other leaves out (the one at the bottom that only a sliver of would show).
    int64_t stay_from = std::max(from, scroll);
    int64_t stay_to = std::min(int64_t(from) + h, int64_t(scroll) + h);
    for (Stripe* s = page->first_stripe; s && s->top < stay_to; s = s->next) {
        if (bottom_of(s) <= stay_from) continue;
        if (in_run(s, g_shown.first, g_shown.last) != in_run(s, first, last)) {
            stay_to = std::max(stay_from, int64_t(s->top));
            break;
        }
    }
    if (stay_to <= stay_from) return false;
    const int width = frame->Size().x, rows = int(stay_to - stay_from);
    (void)frame->SetOrigin(Point(0, 0));
    Image* stays = frame->GetImage(Rect(0, int(stay_from - from), width, rows));
    (void)frame->SetOrigin(Point(0, int16_t(scroll)));
    if (!stays) return false;
    (void)frame->SetOrigin(Point(0, 0));
    (void)frame->PutImage(Rect(0, int(stay_from - scroll), width, rows), stays, kRopCopy);
    (void)frame->SetOrigin(Point(0, int16_t(scroll)));
    gfx_free(stays);
    *kept = true;
    if (stay_from > scroll) *kept = draw_band(page, frame, first, last, scroll, scroll, stay_from);
    if (stay_to < int64_t(scroll) + h)
        *kept = draw_band(page, frame, first, last, scroll, stay_to, int64_t(scroll) + h) && *kept;
    return true;
}

} // namespace

void html_draw_forget(const Page* page) {
    if (g_shown.page == page) g_shown = Shown{};
}

void html_draw_page(Page* page, Frame* frame, int32_t* can_up, int32_t* can_down,
                    int32_t direction) {
    Display* display = frame->GetDisplay();
    const Rect rect = frame->GetRect();
    const int32_t h = frame->Size().y;
    // Still the picture this page left here, and a scroll (not a fresh display) asks for it.
    const Shown before = g_shown;
    const bool shown = direction != 0 && before.page == page && before.frame == frame &&
                       page->frame == frame && before.rect == rect && display->Watched() == rect &&
                       display->WatchedDraws() == before.draws &&
                       frame->Origin() == Point(0, int16_t(before.scroll));
    g_shown = Shown{};
    display->Watch(rect);

    int32_t& scroll = page->scroll[page->scroll_index];
    Stripe* first = page->first_stripe;
    while (first && bottom_of(first) <= scroll) first = first->next;
    if (!first) {
        (void)frame->Clear(1);
        *can_up = 1;
        *can_down = 0;
        return;
    }
    // Scrolling down by part of a stripe snaps forward to the next one.
    if (first->top < scroll && direction > 0 && first->next) first = first->next;
    // Scrolling up to the first stripe that shows anything goes on to the top: a page down
    // snapped forward, and a page up by the same step would stop under the page's opening gap
    // with the up arrows lit and nothing above.
    if (direction < 0 && blank_above(page, first)) first = page->first_stripe;
    scroll = first->top;
    *can_up = scroll > 0;
    // The stripes that fit, and the one that sticks out at the bottom when more than a sliver
    // of it would show (the frame clips it). None only in a frame too low for anything.
    Stripe* last = nullptr;
    Stripe* s = first;
    for (; s && bottom_of(s) <= int64_t(scroll) + h; s = s->next) last = s;
    *can_down = s != nullptr;
    if (s && int64_t(scroll) + h - s->top > h / 20) last = s;

    bool kept = last != nullptr;
    if (shown && last && scroll == before.scroll) {
        ++html_draw_stats.unchanged; // the frame shows it already
    } else {
        display->BeginOffscreen(rect);
        g_shown = before;
        const bool moved = shown && last && std::abs(int64_t(scroll) - before.scroll) < h &&
                           move_picture(page, frame, scroll, first, last, &kept);
        g_shown = Shown{};
        if (moved && kept) {
            ++html_draw_stats.moved;
        } else {
            ++html_draw_stats.full;
            (void)frame->Clear(1);
            (void)frame->SetOrigin(Point(0, int16_t(scroll)));
            kept = last && draw_stripes(page, display, first, last, scroll, rect);
        }
        display->EndOffscreen();
    }
    if (kept) g_shown = Shown{page, frame, rect, scroll, first, last, display->WatchedDraws()};
}
