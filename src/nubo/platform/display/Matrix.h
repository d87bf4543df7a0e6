#pragma once

#include "nubo/platform/display/Point.h"
#include "nubo/platform/display/Rect.h"

namespace nubo {

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotationDegrees(double degrees);

    // (this * o) applies o first, then this.
    Matrix operator*(const Matrix& o) const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double determinant() const { return a * d - b * c; }
    // Identity when the matrix is singular.
    Matrix inverted() const;
    // The box around the transformed corners of r.
    Rect mapRect(const Rect& r) const;
    Rect apply(const Rect& r) const { return mapRect(r); }
    bool operator==(const Matrix&) const = default;
};

} // namespace nubo
