/*
 * Finds the common part of two rectangles and moves points to the nearest place inside one.
 */
#include "ui/Rect.h"

#include <algorithm>

// Rectangles that lie apart give extent 0: columns 0 to 9 and 20 to 29 make left 20 and right 10,
// so width 0.
Rect Rect::Intersect(const Rect& r) const {
    int left = std::max<int>(x, r.x);
    int top = std::max<int>(y, r.y);
    int right = std::min(int(x) + width, int(r.x) + r.width);
    int bottom = std::min(int(y) + height, int(r.y) + r.height);
    return Rect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

Point Rect::Clamp(const Point& p) const {
    int px = p.x, py = p.y;
    if (px < x)
        px = x;
    else if (px >= int(x) + width)
        px = int(x) + width - 1;
    if (py < y)
        py = y;
    else if (py >= int(y) + height)
        py = int(y) + height - 1;
    return Point(px, py);
}
