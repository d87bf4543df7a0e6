/*
 * Multiplies, applies and inverts 3 x 3 maps of the plane, with rectangles mapped through their
 * corners.
 */
#include "nubo/platform/vector/Homography.h"

#include <algorithm>
#include <cmath>

namespace nubo {

// The right operand acts first: (a * b) maps a point as b, then a.
Homography Homography::operator*(const Homography& o) const {
    Homography r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += m[i * 3 + k] * o.m[k * 3 + j];
            r.m[i * 3 + j] = s;
        }
    return r;
}

Point Homography::apply(Point p) const {
    double X = m[0] * p.x + m[1] * p.y + m[2];
    double Y = m[3] * p.x + m[4] * p.y + m[5];
    double W = m[6] * p.x + m[7] * p.y + m[8];
    // Only an exact zero is replaced, avoiding division by zero; a negative W keeps its sign.
    if (W == 0) W = 1e-12;
    return {X / W, Y / W};
}

bool Homography::isAffine() const {
    const double eps = 1e-12;
    return std::abs(m[6]) < eps && std::abs(m[7]) < eps && std::abs(m[8] - 1) < eps;
}

Matrix Homography::affine() const {
    double w = m[8] == 0 ? 1 : m[8];
    // Dividing removes the common scale: m[2] = 10 with m[8] = 2 gives tx = 5.
    return {m[0] / w, m[3] / w, m[1] / w, m[4] / w, m[2] / w, m[5] / w};
}

Homography Homography::inverted() const {
    const auto& a = m;
    // First-row cofactors serve twice: they expand the determinant, then form the inverse's first
    // column.
    double c00 = a[4] * a[8] - a[5] * a[7];
    double c01 = a[5] * a[6] - a[3] * a[8];
    double c02 = a[3] * a[7] - a[4] * a[6];
    double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // Overflow and NaN also give identity, but a tiny nonzero determinant is still divided by.
    if (det == 0 || !std::isfinite(det)) return {};
    Homography r;
    r.m = {c00 / det,
           (a[2] * a[7] - a[1] * a[8]) / det,
           (a[1] * a[5] - a[2] * a[4]) / det,
           c01 / det,
           (a[0] * a[8] - a[2] * a[6]) / det,
           (a[2] * a[3] - a[0] * a[5]) / det,
           c02 / det,
           (a[1] * a[6] - a[0] * a[7]) / det,
           (a[0] * a[4] - a[1] * a[3]) / det};
    return r;
}

// Corners bound the image only while w keeps one sign, never zero, across r.
Rect Homography::mapRect(const Rect& r) const {
    Point p[4] = {apply(Point{r.x, r.y}), apply(Point{r.right(), r.y}), apply(Point{r.right(), r.bottom()}),
                  apply(Point{r.x, r.bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, b = p[0].y;
    for (const Point& q : p) {
        l = std::min(l, q.x);
        t = std::min(t, q.y);
        rr = std::max(rr, q.x);
        b = std::max(b, q.y);
    }
    return Rect::fromEdges(l, t, rr, b);
}

} // namespace nubo
