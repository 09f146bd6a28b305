// A rectangle: origin, then extent. It covers columns x to x + width - 1 and rows y to
// y + height - 1; its far corner (x + width, y + height) is the first column and row outside.
// Extents may be negative; only Intersect clamps them. A Rect stands for its origin where a
// Point is wanted, which is how frames make a screen point relative to themselves.
#pragma once
#include "ui/Point.h"
#include "ui/Size.h"

struct Rect {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;

    constexpr Rect(int x_ = 0, int y_ = 0, int width_ = 0, int height_ = 0)
        : x(int16_t(x_)), y(int16_t(y_)), width(int16_t(width_)), height(int16_t(height_)) {}
    constexpr Rect(const Point& origin, const Size& extent)
        : x(origin.x), y(origin.y), width(extent.x), height(extent.y) {}

    constexpr operator Point() const { return Point(x, y); }
    constexpr Point Origin() const { return Point(x, y); }
    constexpr Size Extent() const { return Size(width, height); }
    constexpr Point FarCorner() const { return Point(x + width, y + height); }

    constexpr bool operator==(const Rect& b) const {
        return x == b.x && y == b.y && width == b.width && height == b.height;
    }
    constexpr bool operator!=(const Rect& b) const { return !(*this == b); }

    // The last column and row belong to the rectangle, the far corner does not. Far corners
    // are computed in int so that a rectangle near the int16 edge does not wrap.
    constexpr bool Contains(const Point& p) const {
        return x <= p.x && p.x < int(x) + width && y <= p.y && p.y < int(y) + height;
    }
    // Rectangles that only share an edge do not overlap.
    constexpr bool Overlaps(const Rect& r) const {
        return x < int(r.x) + r.width && y < int(r.y) + r.height && r.x < int(x) + width &&
               r.y < int(y) + height;
    }
    Rect Intersect(const Rect& r) const;
    Point Clamp(const Point& p) const;
};
