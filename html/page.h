// The records of one laid-out page: its arena blocks, its stripes and patches, the layout
// state and the page itself. Everything a page points to lives in its arena, except the page
// record, which holds the arena.
#pragma once
#include "ui/Point.h"

#include <cstdint>

class Button;
class Display;
class Font;
struct Element;
struct Patch;

struct ArenaBlock {
    ArenaBlock* next;
    int32_t used;  // bytes of data handed out
    int32_t limit; // bytes of data the block holds
    int32_t spare; // keeps the data behind the header 8-byte aligned
    // the data follows
};

// Called by the viewer's hit testing for the patch under the pointer: kind 1 move, 2 down,
// 3 up; a widget the patch wants held until the button comes up goes to *held.
using HitOperation = int (*)(Display* display, Patch* patch, int kind, Point screen, Button** held);

struct Stripe {
    int32_t top;        // pixels from the top of the page
    int32_t height;     // of its tallest patch (or the gap it stands for)
    int32_t used;       // x at which the next patch goes
    int32_t alignment;  // kAlignLeft or kAlignCentred
    const char* anchor; // the name of the last named anchor laid out in it
    Patch* last;        // last patch
    Patch* first;       // first patch
    Patch** next_patch; // where the next patch is linked
    Stripe* next;
};

struct Patch {
    int32_t x;
    int32_t width;
    int32_t height;
    int32_t flag;     // always 1
    Element* element; // the element it is a piece of
    Element* link;    // the anchor or form in force when it was made
    HitOperation hit;
    void* object; // the text line, the image BitMap or the form widget
    Font* font;   // text patches
    void* second; // the select's up arrow
    void* third;  // the select's down arrow
    Patch* next;
};

constexpr int32_t kAlignLeft = 2;
constexpr int32_t kAlignCentred = 6;

// Saved and restored as a whole around nested elements; the current stripe goes on where
// the nested elements left it.
struct LayoutState {
    int32_t indent;    // left indent, pixels
    int32_t counter;   // -1 MENU, 0 UL, else the next number of an OL
    int32_t step;      // indent step, pixels
    int32_t alignment; // of new stripes
    Font* font;
    Element* link; // the anchor with an address, or the form, in force
    HitOperation hit;
    int32_t width;  // the frame's width, fixed per page
    Stripe* stripe; // current stripe
};

class Frame;

constexpr int kScrollPositions = 5;

struct Page {
    Element* root;
    Frame* frame;
    LayoutState state;
    Stripe* first_stripe;
    Stripe** next_stripe;
    ArenaBlock* blocks; // the head block is the one being filled
    int32_t scroll[kScrollPositions];
    int32_t scroll_index;
    int64_t taken;   // arena bytes this page holds
    int32_t refused; // the page outgrew a bound: it is not shown
    char* address;   // the resolved address, kept in the same allocation
};
