#pragma once

#include <array>

#include "nubo/platform/vector/Homography.h"
#include "nubo/platform/display/Matrix3D.h"

namespace nubo {

class DisplayObject;

// Where a display object's local plane lands in an outer space, through every perspective
// container on the way. Walk down the tree with child(): the renderer, bounds and hit tests
// all use this one composition so they agree on where things are.
class SpaceTransform {
public:
    // Identity: the outer space itself.
    SpaceTransform();
    // The transform of `child`, given that *this is the transform of child's parent. When the
    // parent has a perspective, the child's 3D position is projected toward its vanishing point.
    SpaceTransform child(const DisplayObject& child) const;
    // Same, given the parent explicitly (parent may have a perspective; used before attachment).
    SpaceTransform child(const DisplayObject& child, const DisplayObject* parent) const;
    // Local plane (z = 0) to the outer plane.
    Homography plane() const;
    // Prefix an outer 2D transform (the outer space is itself placed somewhere).
    SpaceTransform within(const Homography& outer) const;

private:
    // outer_: 3 x 4 from the nearest projecting space's 3D coordinates to the outer plane;
    // inner_: local 3D to that space.
    std::array<double, 12> outer_;
    Matrix3D inner_;
};

} // namespace nubo
