#pragma once

#include <functional>
#include <vector>

namespace nubo {

// A stateful curve over a fixed number of frames; one instance per tween.
class Easing {
public:
    // Value at frame f of N, with i = 1 / N (0 when N <= 0).
    using Curve = std::function<double(int f, int n, double i)>;

    Easing(Curve curve, int frames);

    static Easing linear(int frames);
    static Easing easeIn(int frames);
    static Easing easeOut(int frames);
    static Easing easeInOut(int frames);
    // The value at frame f (1..N) is values[f - 1]; N is the number of values.
    static Easing custom(std::vector<double> values);

    // Advances one frame; false once the last frame has been reached (unless repeating).
    bool step();

    int frame() const { return frame_; }
    int frames() const { return frames_; }
    double transition() const { return transition_; }
    double inverse() const { return inverse_; }
    bool repeats() const { return repeats_; }
    void setRepeats(bool on) { repeats_ = on; }

private:
    double valueAt(int f) const;

    Curve curve_;
    int frame_ = 0;
    int frames_ = 0;
    double transition_ = 0;
    double inverse_ = 1;
    bool repeats_ = false;
};

} // namespace nubo
