/*
 * Turns a frame count into a blend factor. The factories supply a curve, the constructor primes
 * frame 0, and step advances the frame and refreshes the factor together with its complement, so
 * transition and inverse add up to 1 for a tween to mix with.
 */
#include "nubo/tween/Easing.h"

#include <memory>

namespace nubo {

Easing::Easing(Curve curve, int frames) : curve_(std::move(curve)), frames_(frames) {
    transition_ = valueAt(0);
    inverse_ = 1 - transition_;
}

double Easing::valueAt(int f) const {
    const double i = frames_ > 0 ? 1.0 / frames_ : 0.0;
    return curve_ ? curve_(f, frames_, i) : 0.0;
}

Easing Easing::linear(int frames) {
    return Easing([](int f, int, double i) { return f * i; }, frames);
}

Easing Easing::easeIn(int frames) {
    return Easing(
        [](int f, int, double i) {
            const double t = f * i;
            return t * t;
        },
        frames);
}

Easing Easing::easeOut(int frames) {
    return Easing(
        [](int f, int n, double i) {
            const double t = (n - f) * i;
            return 1 - t * t;
        },
        frames);
}

// Two parabolas that meet at one half. With 10 frames, frame 2 gives t = 0.4 and 0.08, frame 5
// gives t = 1 and 0.5, and frame 8 gives u = 0.6 and 0.92.
Easing Easing::easeInOut(int frames) {
    return Easing(
        [](int f, int, double i) {
            const double t = 2 * f * i;
            if (t < 1) return 0.5 * t * t;
            const double u = t - 1;
            return -0.5 * (u * (u - 2) - 1);
        },
        frames);
}

Easing Easing::custom(std::vector<double> values) {
    const int n = static_cast<int>(values.size());
    auto list = std::make_shared<const std::vector<double>>(std::move(values));
    return Easing(
        [list](int f, int, double) {
            // Frame 0 is never shown; give the first value there too so it is defined.
            if (list->empty()) return 0.0;
            // For three values, frames 1 to 3 read indexes 0 to 2, frame 0 reads index 0 and frame
            // 5 would read index 2.
            const int idx = f < 1 ? 0 : (f > static_cast<int>(list->size()) ? static_cast<int>(list->size()) - 1 : f - 1);
            return (*list)[static_cast<std::size_t>(idx)];
        },
        n);
}

bool Easing::step() {
    // Wrapping to 0 and advancing happen in one call, so 3 repeating frames run 1, 2, 3, 1. With 0
    // frames even a repeating easing returns false.
    if (repeats_ && frame_ == frames_) frame_ = 0;
    if (frame_ < frames_) {
        ++frame_;
        transition_ = valueAt(frame_);
        inverse_ = 1 - transition_;
        return true;
    }
    return false;
}

} // namespace nubo
