// A pixel extent: a Point whose x is the width and whose y is the height, so everything that
// works on a Point works on a Size.
#pragma once
#include "ui/Point.h"

struct Size : Point {
    constexpr Size(int width = 0, int height = 0) : Point(width, height) {}
    constexpr Size(const Point& p) : Point(p) {}

    constexpr int16_t width() const { return x; }
    constexpr int16_t height() const { return y; }

    // The larger width and the larger height: room for either of two pictures.
    static constexpr Size Max(const Size& a, const Size& b) {
        return Size(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
    }
};
