/*
 * Does the arithmetic of 2D affine transforms: rotation, product, inverse and the mapping of
 * boxes.
 */
#include "nubo/platform/display/Matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nubo {

Matrix Matrix::rotationDegrees(double degrees) {
    double r = degrees * std::numbers::pi / 180.0;
    double c = std::cos(r), s = std::sin(r);
    return {c, s, -s, c, 0, 0};
}

Matrix Matrix::operator*(const Matrix& o) const {
    return {a * o.a + c * o.b,        b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d,        a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Matrix Matrix::inverted() const {
    double det = determinant();
    // Just an exact zero or a non-finite determinant gives the identity; a tiny one is still
    // divided by and yields huge entries.
    if (det == 0 || !std::isfinite(det)) return {};
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The new offset is the old one sent through the inverted linear part and negated: scale 2
    // with tx 10 gives scale 0.5 with tx -5.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Rect Matrix::mapRect(const Rect& r) const {
    Point p[4] = {apply(Point{r.x, r.y}), apply(Point{r.right(), r.y}), apply(Point{r.right(), r.bottom()}),
                  apply(Point{r.x, r.bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, b2 = p[0].y;
    for (const Point& q : p) {
        l = std::min(l, q.x);
        t = std::min(t, q.y);
        rr = std::max(rr, q.x);
        b2 = std::max(b2, q.y);
    }
    return Rect::fromEdges(l, t, rr, b2);
}

} // namespace nubo
