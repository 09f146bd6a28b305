// A pixel position: x grows to the right, y downwards, (0, 0) at the top left of whatever the
// point is relative to. Sixteen bits each, as the screen and every image fit in them; sums
// wrap like the int16 they are stored in.
#pragma once
#include <cstdint>

struct Point {
    int16_t x = 0;
    int16_t y = 0;

    constexpr Point(int x_ = 0, int y_ = 0) : x(int16_t(x_)), y(int16_t(y_)) {}

    constexpr Point operator+(const Point& b) const { return Point(x + b.x, y + b.y); }
    constexpr Point operator-(const Point& b) const { return Point(x - b.x, y - b.y); }
    constexpr Point operator+=(const Point& b) {
        *this = *this + b;
        return *this;
    }
    constexpr Point operator-=(const Point& b) {
        *this = *this - b;
        return *this;
    }
    constexpr bool operator==(const Point& b) const { return x == b.x && y == b.y; }
    constexpr bool operator!=(const Point& b) const { return !(*this == b); }
};
