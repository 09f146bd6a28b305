// Loading one page: the file through the lexer, the tree and the layout into a new page.
#pragma once
#include "html/page.h"

class Frame;

// Pages longer than this are refused before they are read.
constexpr long kMaxPageBytes = 2l << 20;

// The page of the file, laid out for the frame's width, or none when the file cannot be read
// or the page is refused (too long, too deep, too big for its memory). The page fills its own
// arena while it is built; the page current before is current again afterwards.
Page* Loadpage(const char* path, const char* address, Frame* frame);
