/*
 * Moves a target's properties frame by frame. The constructor keeps the properties the target
 * knows, and step waits out the delay, captures the start values once, then blends and runs the
 * actions. Without a target there are no tracks, yet the frames and actions still run.
 */
#include "nubo/tween/Tween.h"

namespace nubo {

Tween::Tween(std::shared_ptr<TweenTarget> target, Easing easing, Properties properties)
    : target_(std::move(target)),
      easing_(std::move(easing)),
      delay_(properties.delay > 0 ? properties.delay : 0),
      on_begin_(std::move(properties.onBegin)),
      on_update_(std::move(properties.onUpdate)),
      on_complete_(std::move(properties.onComplete)) {
    if (properties.repeat) easing_.setRepeats(true);
    if (!target_) return;
    for (auto& [name, end] : properties.values) {
        // Keys the target does not have are ignored.
        if (target_->getProperty(name)) tracks_.push_back({name, 0, end});
    }
}

bool Tween::step() {
    if (delay_ > 0) {
        --delay_;
        return true;
    }
    if (!begun_) {
        begun_ = true;
        // Read before the begin action runs, so changes that action makes to these properties are
        // overwritten below.
        for (auto& t : tracks_) t.start = target_->getProperty(t.name).value_or(0);
        if (on_begin_) {
            Action begin = std::move(on_begin_);
            on_begin_ = nullptr;
            begin();
        }
    }
    if (completed_) return false;
    // The easing reports its end one call late: with 3 frames, steps 1 to 3 return true and step 4
    // writes the end values again, updates and completes.
    if (!easing_.step()) completed_ = true;
    const double tr = easing_.transition();
    const double inv = easing_.inverse();
    // From 10 to 20 at a transition of 0.25 this gives 7.5 + 5 = 12.5.
    for (auto& t : tracks_) target_->setProperty(t.name, t.start * inv + t.end * tr);
    if (on_update_) {
        Action update = on_update_;
        update();
    }
    if (completed_) {
        on_update_ = nullptr;
        if (on_complete_) {
            Action complete = std::move(on_complete_);
            on_complete_ = nullptr;
            complete();
        }
        return false;
    }
    return true;
}

} // namespace nubo
