/*
 * Checks the value arithmetic of Point, Size and Rect: sums and differences, the use of a Rect as
 * its origin, hit tests, intersection and clamping. Coordinates are signed 16-bit values, and a
 * Rect covers x up to but not including x + width, and likewise for y. Most tests run a table of
 * cases, many of them placed on an edge, where an error of one would show.
 */
#include "ui/Point.h"
#include "ui/Rect.h"
#include "ui/Size.h"

#include <gtest/gtest.h>

TEST(Geometry, DefaultsAreZero) {
    EXPECT_EQ(Point(), Point(0, 0));
    EXPECT_EQ(Size(), Size(0, 0));
    EXPECT_EQ(Rect(), Rect(0, 0, 0, 0));
    Rect r(Point(3, 4), Size(5, 6));
    EXPECT_EQ(r, Rect(3, 4, 5, 6));
}

TEST(Geometry, PointArithmetic) {
    EXPECT_EQ(Point(3, 4) - Point(5, 1), Point(-2, 3));
    EXPECT_EQ(Point(3, 4) + Point(-5, 1), Point(-2, 5));
    Point a(1, 2);
    // Copying the result into b checks the value that += returns apart from its effect on a.
    Point b = (a += Point(10, 20));
    EXPECT_EQ(a, Point(11, 22)) << "+= changes the left operand";
    EXPECT_EQ(b, Point(11, 22)) << "and returns its new value";
    Point c = (a -= Point(1, 2));
    EXPECT_EQ(a, Point(10, 20));
    EXPECT_EQ(c, Point(10, 20));
    EXPECT_TRUE(Point(1, 2) != Point(1, 3));
    EXPECT_FALSE(Point(1, 2) != Point(1, 2));
    EXPECT_EQ(Size::Max(Size(10, 3), Size(4, 8)), Size(10, 8));
    EXPECT_EQ(Point(32767, 0) + Point(1, 0), Point(-32768, 0)) << "sums wrap like int16";
}

TEST(Geometry, RectStandsForItsOrigin) {
    Rect frame(100, 50, 200, 100);
    Point p(130, 70);
    // The Rect converts to its top left corner, so this gives the point relative to the frame: 130
    // - 100 = 30 and 70 - 50 = 20.
    EXPECT_EQ(p - frame, Point(30, 20));
    Point origin = frame;
    EXPECT_EQ(origin, Point(100, 50));
}

TEST(Geometry, Contains) {
    // In the last row the far edge is 32760 + 10 = 32770, which as int16 would become -32766 and
    // put the point 32767 outside. The sum therefore has to be made in a wider type.
    struct Case {
        Rect r;
        Point p;
        bool inside;
    } cases[] = {
        {{10, 10, 5, 5}, {10, 10}, true},  // first column and row
        {{10, 10, 5, 5}, {14, 14}, true},  // last column and row
        {{10, 10, 5, 5}, {15, 10}, false}, // far column
        {{10, 10, 5, 5}, {10, 15}, false}, // far row
        {{10, 10, 5, 5}, {9, 12}, false},      {{10, 10, 0, 5}, {10, 10}, false}, // empty
        {{-5, -5, 3, 3}, {-3, -3}, true},                                         // signed
        {{32760, 0, 10, 1}, {32767, 0}, true}, // far corner past int16 must not wrap
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.r.Contains(c.p), c.inside)
            << c.r.x << "," << c.r.y << " " << c.r.width << "x" << c.r.height << " (" << c.p.x
            << "," << c.p.y << ")";
}

// The intersection starts at the larger x and y and ends at the smaller far edges. For the third
// row x is 20 and the width is 10 - 20 = -10, raised to 0, while y is 5 and the height stays 10 -
// 5 = 5. A result can thus be empty and still have a position and one side that is not zero.
TEST(Geometry, OverlapsAndIntersect) {
    struct Case {
        Rect a, b;
        bool overlaps;
        Rect intersection;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false, {10, 0, 0, 10}}, // shared edge
        {{0, 0, 10, 10}, {9, 9, 10, 10}, true, {9, 9, 1, 1}},
        {{0, 0, 10, 10}, {20, 5, 10, 10}, false, {20, 5, 0, 5}}, // negative width raised to 0
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},      // inside
        {{5, 5, 10, 10}, {0, 0, 3, 3}, false, {5, 5, 0, 0}},
        {{0, 0, 640, 480}, {-10, -5, 20, 10}, true, {0, 0, 10, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps);
        EXPECT_EQ(c.b.Overlaps(c.a), c.overlaps) << "overlap is symmetric";
        Rect i = c.a.Intersect(c.b);
        EXPECT_EQ(i, c.intersection) << i.x << "," << i.y << " " << i.width << "x" << i.height;
    }
    Rect a(0, 0, 10, 10);
    (void)a.Intersect(Rect(5, 5, 10, 10));
    EXPECT_EQ(a, Rect(0, 0, 10, 10)) << "neither argument changes";
}

TEST(Geometry, Clamp) {
    Rect screen(0, 0, 640, 480);
    struct Case {
        Point in, out;
    } cases[] = {
        {{700, -3}, {639, 0}},    {{320, 240}, {320, 240}}, {{-1, 480}, {0, 479}},
        {{640, 479}, {639, 479}}, {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(screen.Clamp(c.in), c.out);
    // Each axis is clamped by itself: x rises from 0 to 100, and y falls from 200 to the last row
    // inside, 100 + 10 - 1 = 109.
    EXPECT_EQ(Rect(100, 100, 10, 10).Clamp(Point(0, 200)), Point(100, 109));
}
