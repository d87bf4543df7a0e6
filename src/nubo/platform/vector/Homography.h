#pragma once

#include <array>

#include "nubo/platform/display/Matrix.h"

namespace nubo {

// A projective map of the plane (3 x 3, row major, acting on (x, y, 1)). Affine transforms are
// the special case with a last row of (0, 0, 1); perspective and 3D turns need the general one.
struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Homography fromAffine(const Matrix& a) { return {{a.a, a.c, a.tx, a.b, a.d, a.ty, 0, 0, 1}}; }

    Homography operator*(const Homography& o) const;
    // Points behind the eye (w <= 0) come back as they are divided; callers that care test w().
    Point apply(Point p) const;
    double w(Point p) const { return m[6] * p.x + m[7] * p.y + m[8]; }
    bool isAffine() const;
    // The affine part (exact when isAffine()).
    Matrix affine() const;
    // Identity when singular.
    Homography inverted() const;
    // The box around the four mapped corners of r.
    Rect mapRect(const Rect& r) const;
    Rect apply(const Rect& r) const { return mapRect(r); }
};

} // namespace nubo
