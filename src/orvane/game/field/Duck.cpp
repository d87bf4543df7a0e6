/*
 * Moves the duck along a looping path summed from two circular motions of different speed, at most
 * 7 units sideways and 6 up or down from centre.
 */
#include "orvane/game/field/Duck.h"

#include <cmath>

#include "orvane/app/services/GpuManager.h"

namespace orvane {

Duck::Duck(double x, double y) : centre{x, y}, image_(nubo::GpuImage::create(GpuManager::texture("duck"))) {
    image_->x = x;
    image_->y = y;
}

void Duck::update() {
    counter += 0.005;
    const double a = counter;
    const double b = 1.7 * counter;
    const double nx = centre.x + 4 * std::cos(a) + 3 * std::cos(b);
    const double ny = centre.y + 2 * std::sin(a) + 4 * std::sin(b);
    // Compares with the previous x, so it must precede the assignment.
    image_->setMirrored(nx < image_->x);
    image_->x = nx;
    image_->y = ny;
}

void Duck::dispose() {
    image_->removeFromParent();
    image_->dispose();
}

} // namespace orvane
