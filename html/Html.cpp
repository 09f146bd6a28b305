// The page viewer, in four parts: building and ending; drawing and the buttons; the mouse and
// the keys; following links.
#include "html/Html.h"

#include "html/arena.h"
#include "html/chunks.h"
#include "html/document.h"
#include "html/draw.h"
#include "html/forms.h"
#include "html/html_log.h"
#include "html/layout.h"
#include "html/loadpage.h"
#include "html/ops.h"
#include "html/renderer.h"
#include "service/chunk_hook.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/Field.h"
#include "ui/Frame.h"
#include "ui/TextBox.h"
#include "ui/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Every viewer operation is one bracket of the arena, however it ends.
class Operation {
  public:
    // Brackets nest: the constructor and Mouse() each hold one while FollowLink() opens another.
    // The destructor closes the bracket on every return path, so a method needs no cleanup of its
    // own.
    explicit Operation(Html* viewer) : m_viewer(viewer) { (void)arena_enter(viewer); }
    ~Operation() { arena_leave(m_viewer); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    Html* m_viewer;
};

void chunk_routine(int32_t number, const uint8_t* data, int32_t length) {
    (void)chunk_hook(number, data, length);
}

// The page shown is the one at top; a negative top means an empty history, so callers must check
// for null.
Page* current(const Html* v) {
    return v->top >= 0 ? v->history[v->top] : nullptr;
}

// A scroll step: the sign applies before the division, which truncates toward zero.
int32_t step_of(int32_t eighths, int32_t h) {
    // With h = 300, one eighth is 37 and seven eighths are 262; the negative steps are -37 and
    // -262, so a step up undoes a step down exactly.
    return eighths * h / 8;
}

} // namespace

Html::Html(Display* display_, Frame* frame_, Button** buttons_, const char* start,
           const char* base_, bool boardLink)
    : display(display_), frame(frame_), buttons(buttons_), offers_board(boardLink ? 1 : 0) {
    Operation op(this);
    size_t n = std::strlen(base_ ? base_ : ".") + 1;
    base = static_cast<char*>(std::malloc(n));
    if (base) std::memcpy(base, base_ ? base_ : ".", n);
    html_set_chunk_hook(chunk_routine);
    // No page is current yet, so the start address is taken as it stands and must be complete,
    // scheme included.
    if (start) FollowLink(nullptr, nullptr, nullptr, start, nullptr);
    error = nullptr;
}

Html::~Html() {
    {
        // The inner block ends the bracket before base is freed. Pages go first, then the requests
        // still pending, and only then are the shared globals cleared, so nothing is left pointing
        // at this viewer or its pages.
        Operation op(this);
        while (top >= 0) (void)drop_oldest_page();
        while (PendingChunk* p = pending) {
            pending = p->next;
            pending_free(p);
        }
        // No request of this viewer is outstanding any more: nothing is being fetched.
        html_busy = 0;
        current_page = nullptr;
        current_viewer = nullptr;
        if (display) (void)display->SetCursor(kCursorPointer);
    }
    std::free(base);
}

// ---- Drawing and the buttons ----

int Html::Render() {
    Operation op(this);
    for (int i = 0; buttons && i < kHtmlButtons; ++i) {
        if (buttons[i] && !buttons[i]->Render()) {
            error = buttons[i]->ErrorText();
            return 0;
        }
    }
    error = nullptr;
    return 1;
}

// Brings the frame and the buttons in line with the current page. A redraw recomputes
// can_scroll_up and can_scroll_down, from which the four scroll buttons get state 0 (usable) or 2
// (disabled, skipped by Mouse()). Without a redraw only Back and Close are set.
void displaypage(Html* v, int redraw, int32_t direction, int grey) {
    Page* page = current(v);
    if (!page) return;
    // Under a dialog only the grey refresh draws; the page is drawn whole when it goes.
    if (v->covered && !grey) return;
    // A reference into the page, so the correction is stored. Callers add their step unchecked:
    // from 100, a step of -262 gives -162, which becomes 0 here and forces a redraw.
    int32_t& position = page->scroll[page->scroll_index];
    if (position < 0) {
        position = 0;
        redraw = 1;
    }
    auto state = [v](int which, int s) {
        if (v->buttons && v->buttons[which]) (void)v->buttons[which]->SetState(s);
    };
    if (redraw) {
        html_log("displaypage");
        html_draw_page(page, v->frame, &v->can_scroll_up, &v->can_scroll_down, direction);
        if (grey) v->can_scroll_up = v->can_scroll_down = 0;
        state(kPageUp, v->can_scroll_up ? 0 : 2);
        state(kLineUp, v->can_scroll_up ? 0 : 2);
        state(kPageDown, v->can_scroll_down ? 0 : 2);
        state(kLineDown, v->can_scroll_down ? 0 : 2);
    }
    // Back is usable when there is an earlier page or an earlier position on this one, the two
    // things Mouse() can go back to.
    state(kBack, !grey && (v->top > 0 || page->scroll_index > 0) ? 0 : 2);
    state(kClose, grey ? 2 : 0);
}

void Html::Refresh(int grey) {
    Operation op(this);
    // Set before the draw, since displaypage() tests it: a refresh that is not grey must find the
    // cover already lifted.
    covered = grey ? 1 : 0;
    displaypage(this, 1, 0, grey);
}

// Loads a document and puts it on top of the history. When the load fails nothing else has been
// touched, so the old page stays current with its focus and position.
int gotodocument(Html* v, const char* path, const char* address, const char* anchor) {
    html_log("gotodocument: path = (%s)", path);
    Page* page = Loadpage(path, address, v->frame);
    if (!page) return 0;
    // Keys typed from now on are for the new page, not for a field of the one it covers.
    html_focus_leave();
    // A full history loses its oldest page, which makes room for the increment of top below.
    if (v->top == kHistoryPages - 1) (void)drop_oldest_page();
    v->history[++v->top] = page;
    current_page = page;
    // GotoAnchor() works on the current page, so the new one must be in the history by now. It
    // stacks the anchor's position above the initial one; folding that into slot 0 makes Back
    // leave the page rather than scroll to its top.
    if (anchor && v->GotoAnchor(anchor)) {
        page->scroll[0] = page->scroll[page->scroll_index];
        page->scroll_index = 0;
    }
    displaypage(v, 1, 1, 0);
    return 1;
}

// Stacks the top of the first stripe with this anchor as a new scroll position, keeping the old
// one for Back. It does not draw: the caller does that when 1 comes back. With no match the
// positions stay as they were.
int Html::GotoAnchor(const char* name) {
    Page* page = current(this);
    if (!page || !name) return 0;
    for (const Stripe* s = page->first_stripe; s; s = s->next) {
        if (!s->anchor || std::strcmp(s->anchor, name) != 0) continue;
        // A full stack shifts down by one and forgets its oldest position, so the increment below
        // stays inside the array.
        if (page->scroll_index == kScrollPositions - 1) {
            for (int i = 0; i < kScrollPositions - 1; ++i) page->scroll[i] = page->scroll[i + 1];
            --page->scroll_index;
        }
        page->scroll[++page->scroll_index] = s->top;
        return 1;
    }
    return 0;
}

// ---- The mouse and the keys ----

namespace {

// Whether the stripe under a point of the frame was drawn: the one sticking out at the bottom
// is left out when no more than a sliver of it would show.
bool stripe_shown(const Stripe* s, int32_t position, int32_t h) {
    // With h = 400 and position 1000 the frame ends at 1400, and a sliver is up to 20. A stripe
    // from 1385 to 1435 would show 15 and counts as hidden; one from 1370 shows 30 and counts as
    // drawn. The sums are 64-bit so that a large position cannot overflow.
    const int64_t below = int64_t(position) + h;
    return int64_t(s->top) + s->height <= below || below - s->top > h / 20;
}

// The patch under a screen point whose hit operation answers, or none. Only what the frame
// shows can be hit: a point outside it lies on stripes scrolled out of sight.
Patch* hit_test(Html* v, Page* page, int kind, Point screen) {
    Rect area = v->frame->GetRect();
    int32_t position = page->scroll[page->scroll_index];
    int32_t x = screen.x - area.x;
    // From screen to page coordinates: with the frame at y = 50 and the page scrolled by 300, a
    // point at y = 120 lies at 370 on the page.
    int64_t y = int64_t(screen.y) - area.y + position;
    const bool inside = x >= 0 && x < area.width && screen.y >= area.y &&
                        int64_t(screen.y) < int64_t(area.y) + area.height;
    // Cleared on every call; if it is still null after the search, a hand cursor left from an
    // earlier link is changed back below.
    html_link_under_pointer = nullptr;
    for (Stripe* s = inside ? page->first_stripe : nullptr; s; s = s->next) {
        if (y < s->top || y >= int64_t(s->top) + s->height) continue;
        if (!stripe_shown(s, position, area.height)) break;
        for (Patch* p = s->first; p; p = p->next) {
            if (x < p->x || x >= int64_t(p->x) + p->width) continue;
            // The hit operation gets the address of pressed, so a button inside the page can
            // become the held one.
            if (p->hit && p->hit(v->display, p, kind, screen, &v->pressed)) return p;
        }
    }
    if (!html_link_under_pointer && v->display && v->display->Cursor() == kCursorHand)
        (void)v->display->SetCursor(html_busy ? kCursorWait : kCursorPointer);
    return nullptr;
}

// Tells the viewer's own buttons from a form button, as pressed may hold either.
bool is_navigation(const Html* v, const Button* b) {
    for (int i = 0; v->buttons && i < kHtmlButtons; ++i)
        if (b && v->buttons[i] == b) return true;
    return false;
}

void release(Html* v) {
    if (v->pressed) (void)v->pressed->SetState(0);
    v->pressed = nullptr;
}

// The current page goes, with its requests; the one before it becomes current.
void back_a_page(Html* v) {
    Page* page = v->history[v->top];
    // The requests are dropped while the page still exists; only then is it freed and its slot
    // cleared. After the last page current_page becomes null.
    html_drop_requests(v, page);
    page_free(page);
    v->history[v->top--] = nullptr;
    current_page = current(v);
}

} // namespace

// Kind 1 tracks the pointer, 2 presses and 3 lets go, and the action happens on letting go. The
// result is 0 unless the screen must act: kHtmlClose, kHtmlBoard or kHtmlRefused.
int Html::Mouse(int kind, Point point) {
    Operation op(this);
    if (display) (void)display->MoveCursor(point);
    Page* page = current(this);
    if (kind == 1) {
        // Leaving a held button brings it up and forgets it, so letting go elsewhere does not
        // trigger it.
        if (pressed && !pressed->HitTest(point)) {
            release(this);
        } else if (page) {
            (void)hit_test(this, page, 1, point);
        }
        return 0;
    }
    if (kind == 2) {
        static const int with_page[] = {kPageUp, kPageDown, kClose, kBack, kLineUp, kLineDown};
        static const int without[] = {kClose, kBack, kLineUp, kLineDown};
        const int* order = page ? with_page : without;
        int count = page ? 6 : 4;
        for (int i = 0; buttons && i < count; ++i) {
            Button* b = buttons[order[i]];
            // The viewer's buttons come before the page, which is asked only when none of them
            // took the press.
            if (!b || b->GetState() == 2 || !b->HitTest(point)) continue;
            (void)b->SetState(1);
            pressed = b;
            break;
        }
        if (!pressed && page) (void)hit_test(this, page, 2, point);
        return 0;
    }
    if (kind != 3) return 0;
    if (pressed && is_navigation(this, pressed)) {
        // Remembered because release() clears pressed.
        Button* held = pressed;
        release(this);
        if (held == buttons[kClose]) return kHtmlClose;
        if (!page) return 0;
        int32_t h = frame->Size().y;
        int32_t step = 0;
        if (held == buttons[kPageUp]) step = step_of(-7, h);
        if (held == buttons[kPageDown]) step = step_of(7, h);
        if (held == buttons[kLineUp]) step = step_of(-1, h);
        if (held == buttons[kLineDown]) step = step_of(1, h);
        if (held == buttons[kBack]) {
            // Back first undoes a jump within the page; only at the page's first position does it
            // go to the page before.
            if (page->scroll_index > 0)
                --page->scroll_index;
            else if (top > 0)
                back_a_page(this);
            displaypage(this, 1, 1, 0);
            return 0;
        }
        page->scroll[page->scroll_index] += step;
        displaypage(this, 1, step, 0);
        return 0;
    }
    if (!page) return 0;
    // Cleared first, so that a refusal seen below belongs to this click. It is tested after
    // hit_test() and again after FollowLink(), and reset each time it is reported.
    click_refused = 0;
    Patch* link = hit_test(this, page, 3, point);
    // A form button let go of anywhere else comes up too.
    if (pressed) release(this);
    if (click_refused) {
        click_refused = 0;
        return kHtmlRefused;
    }
    const Obj* anchor = link && link->link ? link->link->object : nullptr;
    if (anchor && anchor->path && anchor->path[0]) {
        // FollowLink() has no result; it sets board_link when the address is for the screen, and
        // that becomes the return value here.
        board_link = 0;
        FollowLink(page, nullptr, nullptr, anchor->path, anchor->fragment);
        if (board_link) {
            board_link = 0;
            return kHtmlBoard;
        }
        if (click_refused) {
            click_refused = 0;
            return kHtmlRefused;
        }
    } else if (anchor && anchor->fragment) {
        // A link with only a fragment stays on this page: the position is stacked and nothing is
        // loaded.
        if (GotoAnchor(anchor->fragment)) displaypage(this, 1, 1, 0);
    }
    return 0;
}

void Html::NewChar(int key) {
    Operation op(this);
    Page* page = current(this);
    if (!page) return;
    int32_t h = frame->Size().y;
    int32_t step = 0;
    switch (key) {
    case kKeyUp:
        step = step_of(-1, h);
        break;
    case kKeyDown:
        step = step_of(1, h);
        break;
    case kKeyPgUp:
        step = step_of(-7, h);
        break;
    case kKeyPgDn:
        step = step_of(7, h);
        break;
    default:
        // Keys that do not scroll go to whichever form input has the focus.
        if (html_focus_field) (void)html_focus_field->NewChar(key);
        if (html_focus_textbox) {
            int used = 0;
            (void)html_focus_textbox->NewChar(key, &used, 1);
        }
        return;
    }
    // The flags come from the last redraw. A grey refresh clears both, so these keys do nothing
    // under a dialog.
    if ((step < 0 && !can_scroll_up) || (step > 0 && !can_scroll_down)) return;
    page->scroll[page->scroll_index] += step;
    displaypage(this, 1, step, 0);
}

// ---- Following links ----

namespace {

constexpr size_t kAddress = kAddressBuffer;

// false, and out as it was, when the text does not fit.
bool append(char* out, const char* text, size_t n) {
    size_t have = std::strlen(out);
    // One byte is kept for the terminator. The test subtracts from the limit rather than adding to
    // n, so a huge n cannot wrap around.
    if (n > kAddress - 1 - have) return false;
    std::memcpy(out + have, text, n);
    out[have + n] = '\0';
    return true;
}

} // namespace

bool html_resolve_address(const char* page_address, const char* address, char* out) {
    out[0] = '\0';
    bool fits = true;
    if (!page_address) {
        fits = append(out, address, std::strlen(address));
    } else {
        const char* colon = std::strchr(address, ':');
        const char* page_colon = std::strchr(page_address, ':');
        if (colon)
            fits = append(out, address, size_t(colon - address) + 1);
        else if (page_colon)
            fits = append(out, page_address, size_t(page_colon - page_address) + 1);
        else
            fits = append(out, "http:", 5);
        const char* r = colon ? colon + 1 : address;
        const char* p = page_colon ? page_colon + 1 : page_address;
        if (fits && r[0] != '/') {
            fits = append(out, p, std::strlen(p));
            char* slash = std::strrchr(out, '/');
            if (slash) slash[1] = '\0';
        }
        fits = fits && append(out, r, std::strlen(r));
    }
    if (!fits) out[0] = '\0';
    return fits;
}

bool html_local_name_allowed(const char* resolved) {
    if (strncasecmp(resolved, "file:///", 8) != 0) return false;
    if (std::strncmp(resolved + 8, "~/", 2) != 0) return false;
    const char* name = resolved + 10;
    if (!*name || std::strchr(name, '\\') || std::strchr(name, ':')) return false;
    for (const char* part = name;;) {
        const char* end = std::strchr(part, '/');
        size_t n = end ? size_t(end - part) : std::strlen(part);
        if (n == 0 || (n == 2 && part[0] == '.' && part[1] == '.')) return false;
        if (!end) return true;
        part = end + 1;
    }
}

bool html_link_offered(const Html* viewer, const char* path) {
    if (!path || strncasecmp(path, "vornakel:", 9) != 0) return true;
    return viewer && viewer->offers_board && strcasecmp(path, kBoardLink) == 0;
}

namespace {

bool has_img_extension(const char* name) {
    // A dot followed by a slash belongs to a directory: "a.img/b" has no extension.
    const char* dot = std::strrchr(name, '.');
    return dot && !std::strchr(dot, '/') && strcasecmp(dot, ".img") == 0;
}

// The named picture, or an empty one when there is no name or it cannot load, made in the
// page's own memory.
BitMap* page_picture(Page* page, const char* name) {
    Page* previous = current_page;
    if (page) current_page = page;
    // The page's refused value is put back afterwards, so a picture that fails to load leaves it
    // unchanged.
    int32_t refused = current_page ? current_page->refused : 0;
    auto* picture = name ? new BitMap(name) : nullptr;
    if (!picture || picture->ErrorText()) picture = new BitMap();
    if (current_page) current_page->refused = refused;
    current_page = previous;
    return picture;
}

} // namespace

void Html::FollowLink(Page* page, Stripe* stripe, Patch* patch, const char* address,
                      const char* anchor) {
    Operation op(this);
    if (!address) return;
    // The client's own addresses are no pages: the board link goes to the screen that offers
    // it, and any other is neither fetched nor looked for on the disk.
    if (strncasecmp(address, "vornakel:", 9) == 0) {
        if (!patch && html_link_offered(this, address)) {
            html_log("FollowLink: '%s' left to the screen", address);
            board_link = 1;
        } else {
            html_log("FollowLink: '%s' refused: not a page", address);
        }
        return;
    }
    Page* on = current(this);
    html_log("name %s", address);
    html_log("page %s", on ? on->address : "");
    char resolved[kAddress];
    if (!html_resolve_address(on ? on->address : nullptr, address, resolved)) {
        html_log("FollowLink: refused: the address is longer than %zu characters", kAddress - 1);
        error = kAddressTooLong;
        // A picture is not asked for again at every draw; a click tells the screen why.
        if (patch)
            patch->object = page_picture(page, nullptr);
        else
            click_refused = 1;
        return;
    }
    html_log("resolved to '%s'", resolved);
    if (strncasecmp(resolved, "file:///", 8) != 0) {
        html_fetch_remote(this, page, stripe, patch, resolved, anchor);
        return;
    }
    if (!html_local_name_allowed(resolved)) {
        html_log("FollowLink: '%s' refused: outside the base directory", resolved);
        return;
    }
    char name[kAddress + 64];
    std::snprintf(name, sizeof name, "%s%s", base ? base : ".", resolved + 9);
    if (!patch) {
        (void)gotodocument(this, name, resolved, anchor);
        return;
    }
    if (!has_img_extension(name)) return;
    *std::strrchr(name, '.') = '\0';
    BitMap* picture = page_picture(page, name);
    patch->object = picture;
    // Drawn at once only if its page is the one on screen and no dialog covers it; otherwise the
    // patch just keeps the picture.
    if (picture && page && page == current(this) && !covered) d_image(page, stripe, patch);
}
