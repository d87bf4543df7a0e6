#pragma once

#include <array>

namespace nubo {

// A 4 x 4 transform of 3D space (row major, acting on column vectors (x, y, z, 1)).
struct Matrix3D {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Matrix3D operator*(const Matrix3D& o) const;
    double at(int row, int col) const { return m[row * 4 + col]; }

    // translate(x, y, z) * rotateZ * rotateY * rotateX * scale(sx, sy, 1); angles in degrees.
    static Matrix3D compose(double x, double y, double z, double scaleX, double scaleY, double rotationX,
                            double rotationY, double rotationZ);
};

} // namespace nubo
