#pragma once

#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/host/KeyboardTilt.h"

namespace nubo {

// The device's accelerometer through the page's devicemotion events (acceleration including
// gravity), reported on the same axes and in the same units as the native source: the
// device's own axes in its natural orientation, in units of standard gravity, lying face up
// reading z = +1. Browsers that ask the player first (iOS Safari) are asked on the first touch,
// since they only ask from a gesture. Until a real reading arrives there is no sensor, so
// the game keeps its touch and arrow-key alternatives; the arrow keys tilt along x meanwhile.
class WebAccelerometerSource final : public AccelerometerSource {
public:
    WebAccelerometerSource();

    bool hasSensor() const override;
    void poll() override;
    void setTiltKeys(bool left, bool right) override { tilt_.setKeys(left, right); }

    static constexpr double STANDARD_GRAVITY = 9.80665;

private:
    KeyboardTilt tilt_;
};

} // namespace nubo
