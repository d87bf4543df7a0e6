#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "nubo/tween/Tween.h"

namespace nubo {

class Clip;
class GpuObject;

// The tweens and play-once clips of one node, stepped once per frame.
class TweenManager {
public:
    using Action = std::function<void()>;

    std::shared_ptr<Tween> tween(std::shared_ptr<TweenTarget> target, Easing easing, Tween::Properties properties);
    // A GPU-layer object, moved through a GpuTweenTarget.
    std::shared_ptr<Tween> tween(std::shared_ptr<GpuObject> object, Easing easing, Tween::Properties properties);
    std::shared_ptr<Tween> add(std::shared_ptr<Tween> tween);
    // Shows frame 1 stopped, then one frame per step; `then` runs at the step after the last frame shows.
    void playOnce(std::shared_ptr<Clip> clip, Action then = nullptr);
    // Stops every tween of the target without completing it; play-once clips go on.
    void remove(const TweenTarget* target);
    void remove(const std::shared_ptr<TweenTarget>& target) { remove(target.get()); }
    void remove(const GpuObject* object);
    void clear();
    // Ends play-once records too (a node drops its manager this way).
    void clearAll();
    bool step();

    int tweenCount() const { return static_cast<int>(tweens_.size()); }
    int playOnceCount() const { return static_cast<int>(plays_.size()); }

private:
    struct PlayOnce {
        std::shared_ptr<Clip> clip;
        Action then;
    };

    std::vector<std::shared_ptr<Tween>> tweens_;
    std::vector<std::shared_ptr<PlayOnce>> plays_;
};

} // namespace nubo
