#pragma once

#include <algorithm>

#include "nubo/platform/display/Point.h"

namespace nubo {

// An axis-aligned box: left, top, width, height. Width or height 0 is an empty box.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const Rect&) const = default;

    // Left and top edges inside, right and bottom edges outside.
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }

    // Smallest box holding both; an empty operand is ignored.
    Rect united(const Rect& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        double r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
        return {l, t, r - l, b - t};
    }

    Rect inflated(double dx, double dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }

    static Rect fromEdges(double l, double t, double r, double b) { return {l, t, r - l, b - t}; }
};

} // namespace nubo
