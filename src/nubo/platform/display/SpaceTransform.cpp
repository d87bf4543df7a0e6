#include "nubo/platform/display/SpaceTransform.h"

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/DisplayObject.h"

namespace nubo {

namespace {

// Drops z: (X, Y, Z, W) -> (X, Y, W).
constexpr std::array<double, 12> kFlat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

// 3 x 4 times 4 x 4.
std::array<double, 12> mul(const std::array<double, 12>& a, const Matrix3D& b) {
    std::array<double, 12> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b.m[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return r;
}

// The plane z = 0 of a 3 x 4 map: columns 0, 1 and 3.
Homography planeOf(const std::array<double, 12>& a) {
    return {{a[0], a[1], a[3], a[4], a[5], a[7], a[8], a[9], a[11]}};
}

// Plane homography h followed by the perspective of a container: from that container's 3D space
// to the outer plane. Projection: x' = (X + vx Z / f) / (1 + Z / f), same for y.
std::array<double, 12> project(const Homography& h, Point vp, double f) {
    // P (3 x 4) = [[1, 0, vx/f, 0], [0, 1, vy/f, 0], [0, 0, 1/f, 1]]
    const double p[12] = {1, 0, vp.x / f, 0, 0, 1, vp.y / f, 0, 0, 0, 1 / f, 1};
    std::array<double, 12> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += h.m[i * 3 + k] * p[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return r;
}

} // namespace

SpaceTransform::SpaceTransform() : outer_(kFlat) {}

SpaceTransform SpaceTransform::child(const DisplayObject& c) const { return child(c, c.parent()); }

SpaceTransform SpaceTransform::child(const DisplayObject& c, const DisplayObject* parent) const {
    SpaceTransform r;
    auto* container = dynamic_cast<const DisplayContainer*>(parent);
    if (container && container->hasPerspective() && container->focalLength() > 0) {
        r.outer_ = project(plane(), container->vanishingPoint(), container->focalLength());
        r.inner_ = c.localMatrix3D();
    } else {
        r.outer_ = outer_;
        r.inner_ = inner_ * c.localMatrix3D();
    }
    return r;
}

Homography SpaceTransform::plane() const { return planeOf(mul(outer_, inner_)); }

SpaceTransform SpaceTransform::within(const Homography& h) const {
    SpaceTransform r = *this;
    for (int j = 0; j < 4; ++j) {
        double c0 = outer_[j], c1 = outer_[4 + j], c2 = outer_[8 + j];
        r.outer_[j] = h.m[0] * c0 + h.m[1] * c1 + h.m[2] * c2;
        r.outer_[4 + j] = h.m[3] * c0 + h.m[4] * c1 + h.m[5] * c2;
        r.outer_[8 + j] = h.m[6] * c0 + h.m[7] * c1 + h.m[8] * c2;
    }
    return r;
}

} // namespace nubo
