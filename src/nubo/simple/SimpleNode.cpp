#include "nubo/simple/SimpleNode.h"

#include <algorithm>

#include "nubo/platform/display/Clip.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/ActionSequence.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/FrameDispatch.h"

namespace nubo {

SimpleNode::SimpleNode() = default;
SimpleNode::~SimpleNode() = default;

const std::shared_ptr<DisplayContainer>& SimpleNode::sprite() {
    if (!sprite_) sprite_ = std::make_shared<DisplayContainer>();
    return sprite_;
}

std::vector<std::shared_ptr<SimpleNode>>& SimpleNode::children() {
    if (!children_) children_ = std::make_unique<std::vector<std::shared_ptr<SimpleNode>>>();
    return *children_;
}

FrameDispatch& SimpleNode::dispatch() {
    if (!dispatch_) dispatch_ = std::make_shared<FrameDispatch>();
    return *dispatch_;
}

ActionSequence& SimpleNode::sequence() {
    if (!sequence_) sequence_ = std::make_shared<ActionSequence>();
    return *sequence_;
}

TweenManager& SimpleNode::tweenManager() {
    if (!tweens_) tweens_ = std::make_shared<TweenManager>();
    return *tweens_;
}

std::vector<SimpleNode::DisposableEntry>& SimpleNode::disposables() {
    if (!disposables_) disposables_ = std::make_unique<std::vector<DisposableEntry>>();
    return *disposables_;
}

void SimpleNode::remove(const std::shared_ptr<SimpleNode>& child, bool dispose) {
    if (!children_ || !child) return;
    auto it = std::find(children_->begin(), children_->end(), child);
    if (it == children_->end()) return;
    auto keep = *it;
    children_->erase(it);
    if (dispose) keep->dispose();
}

void SimpleNode::onFrame() {
    // Any step may dispose this node; hold what runs until it returns.
    auto self = weak_from_this().lock();
    if (auto tm = tweens_) tm->step();
    if (auto d = dispatch_) d->tick();
    if (auto s = sequence_) s->tick();
    if (children_) {
        const auto pass = *children_;
        for (const auto& child : pass) {
            // Only children still present when their turn comes are ticked.
            if (!children_ || std::find(children_->begin(), children_->end(), child) == children_->end()) continue;
            child->onFrame();
        }
    }
}

std::shared_ptr<Button> SimpleNode::addButton(std::shared_ptr<Clip> clip, Action action) {
    return addDisposable(std::make_shared<Button>(std::move(clip), std::move(action)));
}

std::shared_ptr<Tween> SimpleNode::tween(std::shared_ptr<TweenTarget> target, Easing easing,
                                         Tween::Properties properties) {
    return tweenManager().tween(std::move(target), std::move(easing), std::move(properties));
}

std::shared_ptr<Tween> SimpleNode::tween(std::shared_ptr<GpuObject> object, Easing easing,
                                         Tween::Properties properties) {
    return tweenManager().tween(std::move(object), std::move(easing), std::move(properties));
}

void SimpleNode::playOnce(std::shared_ptr<Clip> clip, Action then) {
    tweenManager().playOnce(std::move(clip), std::move(then));
}

void SimpleNode::clearTweens() {
    if (!tweens_) return;
    auto tm = std::move(tweens_);
    tweens_ = nullptr;
    tm->clearAll();
}

void SimpleNode::addDisposable(Action action) {
    if (action) disposables().emplace_back(std::move(action));
}

void SimpleNode::dispose() {
    auto self = weak_from_this().lock();
    clearTweens();
    if (auto d = std::move(dispatch_)) d->clear();
    if (auto s = std::move(sequence_)) s->clear();
    if (auto sp = std::move(sprite_)) sp->removeFromParent();
    if (children_) {
        auto list = std::move(children_);
        for (const auto& child : *list) child->dispose();
    }
    if (disposables_) {
        auto list = std::move(disposables_);
        for (auto& entry : *list) {
            if (auto* action = std::get_if<Action>(&entry)) {
                if (*action) (*action)();
            } else if (auto* channel = std::get_if<std::shared_ptr<SoundChannel>>(&entry)) {
                // A channel that fails to stop must not keep the rest from being released.
                try {
                    (*channel)->stop();
                } catch (...) {
                }
            } else if (auto* object = std::get_if<std::shared_ptr<DisplayObject>>(&entry)) {
                (*object)->removeFromParent();
                if (auto d = std::dynamic_pointer_cast<Disposable>(*object)) d->dispose();
            } else if (auto* thing = std::get_if<std::shared_ptr<Disposable>>(&entry)) {
                (*thing)->dispose();
            }
        }
    }
}

} // namespace nubo
