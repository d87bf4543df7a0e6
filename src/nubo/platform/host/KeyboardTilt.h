#pragma once

namespace nubo {

// Arrow keys as a tilt on desktops: left leans to -0.5, right to +0.5, and the reading eases
// there and back to 0 on release, as a hand tilting a device would.
class KeyboardTilt {
public:
    static constexpr double FULL_TILT = 0.5;
    static constexpr double EASE = 0.25;  // share of the way covered per frame

    void setKeys(bool left, bool right) {
        left_ = left;
        right_ = right;
    }
    // One frame of easing; the reading after it.
    double step();
    double x() const { return x_; }
    double target() const { return (right_ ? FULL_TILT : 0) - (left_ ? FULL_TILT : 0); }

private:
    bool left_ = false;
    bool right_ = false;
    double x_ = 0;
};

} // namespace nubo
