// Drawing: the part of a laid-out page under its scroll position, stripe by stripe, into the
// viewer's frame, and whether the page can scroll further either way.
#pragma once
#include "html/page.h"

class Frame;

// Draws the page at its current scroll position (which it snaps to a stripe's top) and
// reports whether it can scroll up and down. direction: the sign of the last scroll step,
// positive downwards, 0 or 1 for a fresh display.
void html_draw_page(Page* page, Frame* frame, int32_t* can_up, int32_t* can_down,
                    int32_t direction);

// How the pictures were made, for the tests and the benchmark: drawn whole, moved with the
// newly shown rows drawn, or left as they were (a scroll that snapped back to where it was).
struct HtmlDrawStats {
    long full = 0;
    long moved = 0;
    long unchanged = 0;
};
extern HtmlDrawStats html_draw_stats;

// A page going away is no longer what its frame shows.
void html_draw_forget(const Page* page);
