// Layout: a page's tree as stripes (horizontal bands, stacked downwards) and patches (the
// laid-out pieces inside a stripe, left to right). It runs once per page, right after the
// tree is built, with the page's arena current.
#pragma once
#include "html/page.h"

struct Element;

// Pictures and controls larger than this, in either direction, are laid out at this size: a
// hostile width or height cannot push a stripe past what the page can show.
constexpr int32_t kMaxImageSide = 2048;

// v held to [low, high]; low wins when the two cross.
inline int32_t clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

// Closes the current stripe (centring it when it asks for that) and starts the next one.
// None only when the page has outgrown its memory.
Stripe* NewStripe(Page* page);
// A patch at the current stripe's used width; it becomes the element's patch. None only when
// the page has outgrown its memory.
Patch* NewPatch(Page* page, Element* element, int32_t width, int32_t height);
// NewStripe; a positive gap becomes a stripe of that height; then the indent applies.
void html_new_line(Page* page, int32_t gap);
// Lays out a sibling chain, each element by its tag's layout operation.
void html_lay_out(Element* first);
// The whole page: a new line with gap 4, then its top-level chain. The layout state must be
// set up (width, font, alignment) before.
void html_layout_page(Page* page);

// The hit operation that does nothing.
int html_no_hit(Display* display, Patch* patch, int kind, Point screen, Button** held);
// The hit operation of anchors with an address.
int html_link_hit(Display* display, Patch* patch, int kind, Point screen, Button** held);

// The link under the pointer, remembered by the link hit operation; the viewer clears it
// before each hit test.
extern Patch* html_link_under_pointer;
// Set while a page (not a picture) is being fetched: the wait cursor wins over the pointer.
extern int32_t html_busy;
