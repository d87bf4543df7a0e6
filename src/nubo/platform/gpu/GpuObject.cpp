/*
 * Turns placement fields into matrices afresh on each call, chaining parents up to the stage.
 */
#include "nubo/platform/gpu/GpuObject.h"

#include <cmath>

#include "nubo/platform/gpu/GpuSprite.h"

namespace nubo {

void GpuObject::setMirrored(bool on) {
    // Dropping the sign first makes repeated calls harmless: -2 stays -2 when on.
    const double s = std::fabs(scaleX);
    scaleX = on ? -s : s;
}

void GpuObject::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

GpuMatrix GpuObject::localMatrix() const {
    if (rotation == 0) return {scaleX, 0, 0, scaleY, x, y};
    const double cs = std::cos(rotation), sn = std::sin(rotation);
    return {cs * scaleX, sn * scaleX, -sn * scaleY, cs * scaleY, x, y};
}

GpuMatrix GpuObject::stageMatrix() const {
    GpuMatrix m = localMatrix();
    // Each parent multiplies from the left, as it applies after everything nearer the object.
    for (const GpuObject* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

} // namespace nubo
