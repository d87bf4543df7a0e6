#include "nubo/platform/host/KeyboardTilt.h"

#include <cmath>

namespace nubo {

double KeyboardTilt::step() {
    const double goal = target();
    x_ += (goal - x_) * EASE;
    // Settle exactly, so a released key leaves a true 0.
    if (std::fabs(goal - x_) < 1e-3) x_ = goal;
    return x_;
}

} // namespace nubo
