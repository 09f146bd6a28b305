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

void html_draw_page(Page* page, Frame* frame, int32_t* can_up, int32_t* can_down,
                    int32_t direction) {
    (void)frame->Clear(1);
    int32_t& scroll = page->scroll[page->scroll_index];
    Stripe* s = page->first_stripe;
    while (s && int64_t(s->top) + s->height <= scroll) s = s->next;
    if (!s) {
        *can_up = 1;
        *can_down = 0;
        return;
    }
    // Scrolling down by part of a stripe snaps forward to the next one.
    if (s->top < scroll && direction > 0 && s->next) s = s->next;
    scroll = s->top;
    (void)frame->SetOrigin(Point(0, scroll));
    *can_up = scroll > 0;
    const int32_t h = frame->Size().y;
    auto draw_stripe = [page](Stripe* stripe) {
        for (Patch* p = stripe->first; p; p = p->next) {
            const TagHandlers* row = p->element ? p->element->tag->handlers : nullptr;
            if (row && row->draw) row->draw(page, stripe, p);
        }
    };
    for (; s && int64_t(s->top) + s->height <= int64_t(scroll) + h; s = s->next) draw_stripe(s);
    if (!s) {
        *can_down = 0;
        return;
    }
    // The stripe that sticks out at the bottom shows when more than a sliver of it would.
    if (int64_t(scroll) + h - s->top > h / 20) draw_stripe(s);
    *can_down = 1;
}
