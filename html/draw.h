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
