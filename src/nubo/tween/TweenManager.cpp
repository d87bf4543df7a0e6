/*
 * Keeps a node's running tweens and play-once clips and advances them one frame per step, tweens
 * first. Actions run during a step may add or remove entries, so the loops hold a shared pointer
 * to the current entry and look up its position again afterwards. Entries are appended, so one
 * added by an action is reached in the same step.
 */
#include "nubo/tween/TweenManager.h"

#include <algorithm>

#include "nubo/platform/display/Clip.h"
#include "nubo/tween/GpuTweenTarget.h"

namespace nubo {

namespace {
// Index of `item` in `list`, or list.size(): actions may have changed the list.
template <typename T>
std::size_t indexOf(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), item) - list.begin());
}
} // namespace

std::shared_ptr<Tween> TweenManager::tween(std::shared_ptr<TweenTarget> target, Easing easing,
                                           Tween::Properties properties) {
    return add(std::make_shared<Tween>(std::move(target), std::move(easing), std::move(properties)));
}

std::shared_ptr<Tween> TweenManager::tween(std::shared_ptr<GpuObject> object, Easing easing,
                                           Tween::Properties properties) {
    return tween(std::make_shared<GpuTweenTarget>(std::move(object)), std::move(easing), std::move(properties));
}

// Tweens on the same object can each have their own GpuTweenTarget, so the comparison looks
// through the target to the object it moves.
void TweenManager::remove(const GpuObject* object) {
    std::erase_if(tweens_, [&](const std::shared_ptr<Tween>& t) {
        auto* gpu = dynamic_cast<const GpuTweenTarget*>(t->target().get());
        return gpu && gpu->object().get() == object;
    });
}

std::shared_ptr<Tween> TweenManager::add(std::shared_ptr<Tween> t) {
    if (t) tweens_.push_back(t);
    return t;
}

void TweenManager::playOnce(std::shared_ptr<Clip> clip, Action then) {
    if (!clip) return;
    clip->gotoAndStop(1);
    plays_.push_back(std::make_shared<PlayOnce>(PlayOnce{std::move(clip), std::move(then)}));
}

void TweenManager::remove(const TweenTarget* target) {
    std::erase_if(tweens_, [&](const std::shared_ptr<Tween>& t) { return t->target().get() == target; });
}

void TweenManager::clear() { tweens_.clear(); }

void TweenManager::clearAll() {
    tweens_.clear();
    plays_.clear();
}

bool TweenManager::step() {
    std::size_t i = 0;
    while (i < tweens_.size()) {
        auto t = tweens_[i];
        const bool goes_on = t->step();
        // If B in [A, B, C] removes A, B is now at 0 and the loop goes on at 1, which is C.
        // Counting up from the old index would skip C.
        const std::size_t at = indexOf(tweens_, t);
        if (at == tweens_.size()) continue;  // removed by its own action; i now names the next one
        if (goes_on) {
            i = at + 1;
        } else {
            tweens_.erase(tweens_.begin() + static_cast<std::ptrdiff_t>(at));
            i = at;
        }
    }
    i = 0;
    while (i < plays_.size()) {
        auto p = plays_[i];
        // A 3-frame clip shows frame 1 from playOnce, frames 2 and 3 on the next two steps, and
        // reaches `then` on the third.
        if (p->clip->currentFrame() < p->clip->totalFrames()) {
            p->clip->gotoAndStop(p->clip->currentFrame() + 1);
            const std::size_t at = indexOf(plays_, p);
            i = at == plays_.size() ? i : at + 1;
            continue;
        }
        Action then = std::move(p->then);
        p->then = nullptr;
        // The record leaves the list before `then` runs, so `then` can start another clip or clear
        // the manager without meeting it. The index stays, as the next record slides into this
        // slot, and is clamped below in case the list shrank.
        if (const std::size_t at = indexOf(plays_, p); at < plays_.size())
            plays_.erase(plays_.begin() + static_cast<std::ptrdiff_t>(at));
        if (then) then();
        i = std::min(i, plays_.size());
    }
    return !tweens_.empty() || !plays_.empty();
}

} // namespace nubo
