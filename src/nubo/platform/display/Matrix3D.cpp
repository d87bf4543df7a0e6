/*
 * Multiplies 4 x 4 transforms and builds one from a position, two scales and three angles. Without
 * a turn about x or y the entries are written out directly; otherwise separate matrices are
 * multiplied.
 */
#include "nubo/platform/display/Matrix3D.h"

#include <cmath>
#include <numbers>

namespace nubo {

Matrix3D Matrix3D::operator*(const Matrix3D& o) const {
    Matrix3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += m[i * 4 + k] * o.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

Matrix3D Matrix3D::compose(double x, double y, double z, double scaleX, double scaleY, double rotationX,
                           double rotationY, double rotationZ) {
    const double k = std::numbers::pi / 180.0;
    if (rotationX == 0 && rotationY == 0) {
        // The common flat case: no 3D turn, so no need for the full product.
        double cz = rotationZ == 0 ? 1 : std::cos(rotationZ * k), sz = rotationZ == 0 ? 0 : std::sin(rotationZ * k);
        return {{cz * scaleX, -sz * scaleY, 0, x, sz * scaleX, cz * scaleY, 0, y, 0, 0, 1, z, 0, 0, 0, 1}};
    }
    double cx = std::cos(rotationX * k), sx = std::sin(rotationX * k);
    double cy = std::cos(rotationY * k), sy = std::sin(rotationY * k);
    double cz = std::cos(rotationZ * k), sz = std::sin(rotationZ * k);
    Matrix3D rx{{1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0, 0, 0, 0, 1}};
    Matrix3D ry{{cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1}};
    Matrix3D rz{{cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    Matrix3D s{{scaleX, 0, 0, 0, 0, scaleY, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // The rightmost factor acts first: scale, then the turns about x, y and z. Another order would
    // give another transform.
    Matrix3D r = rz * ry * rx * s;
    // No factor above translates, so filling column 3 equals a translation multiplied on from the
    // left: the position is neither scaled nor turned.
    r.m[3] = x;
    r.m[7] = y;
    r.m[11] = z;
    return r;
}

} // namespace nubo
