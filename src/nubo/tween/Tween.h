#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nubo/platform/display/TweenTarget.h"
#include "nubo/tween/Easing.h"

namespace nubo {

// Moves named numeric properties of one target from where they are when it begins to the
// given end values along an easing, counted in frames.
class Tween {
public:
    using Action = std::function<void()>;

    // The property set: end values by property name plus the special keys.
    struct Properties {
        std::vector<std::pair<std::string, double>> values;
        // Steps to wait before beginning; only values above 0 count.
        int delay = 0;
        // Cycle forever; the complete action never runs.
        bool repeat = false;
        Action onBegin;
        Action onUpdate;
        Action onComplete;
    };

    Tween(std::shared_ptr<TweenTarget> target, Easing easing, Properties properties);

    // One frame; false once the tween has ended.
    bool step();

    const std::shared_ptr<TweenTarget>& target() const { return target_; }
    const Easing& easing() const { return easing_; }
    bool begun() const { return begun_; }
    bool completed() const { return completed_; }

private:
    struct Track {
        std::string name;
        double start = 0;
        double end = 0;
    };

    std::shared_ptr<TweenTarget> target_;
    Easing easing_;
    std::vector<Track> tracks_;
    int delay_ = 0;
    Action on_begin_;
    Action on_update_;
    Action on_complete_;
    bool begun_ = false;
    bool completed_ = false;
};

} // namespace nubo
