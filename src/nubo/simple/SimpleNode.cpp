/*
 * Drives one node of a tree through its frames and its teardown. A frame enters at onFrame, which
 * steps the tweens, the dispatch and the sequence in that order and then passes on to the
 * children. Things to free go through keep into one list, which dispose later hands to release
 * entry by entry. Callbacks run from here can dispose the node halfway, so these paths test the
 * disposed flag again between steps and work through local copies of the pointers, not through the
 * members.
 */
#include "nubo/simple/SimpleNode.h"

#include <algorithm>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/ActionSequence.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/KeyPress.h"
#include "nubo/utils/FrameDispatch.h"

namespace nubo {

SimpleNode::SimpleNode() = default;
SimpleNode::~SimpleNode() = default;

// Returns the member itself by reference, so a caller that keeps the reference sees it turn null
// on dispose. Copy the pointer to hold on to the container.
const std::shared_ptr<DisplayContainer>& SimpleNode::sprite() {
    if (!sprite_ && !disposed()) sprite_ = std::make_shared<DisplayContainer>();
    return sprite_;
}

const std::shared_ptr<GpuSprite>& SimpleNode::gpuSprite() {
    if (!gpu_sprite_ && !disposed()) gpu_sprite_ = GpuSprite::create();
    return gpu_sprite_;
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

void SimpleNode::adopt(const std::shared_ptr<SimpleNode>& child) {
    if (!child) return;
    // dispose has already walked the children by now or is past the point of picking up new ones,
    // so a late child has to be disposed here.
    if (disposed()) {
        child->dispose();
        return;
    }
    children().push_back(child);
}

void SimpleNode::attachNode(const std::shared_ptr<SimpleNode>& child, DisplayContainer* into, GpuSprite* gpu_into) {
    if (!child) return;
    adopt(child);
    // adopt disposes the child when this node is disposed. Going on would ask sprite() for a
    // container, get null and call addChild through it.
    if (disposed() || child->disposed()) return;
    // A child with neither container gets a display container here, because child->sprite() builds
    // it. A child with both goes through both branches.
    if (!child->hasGpuSprite() || child->hasSprite()) {
        if (!into) into = sprite().get();
        into->addChild(child->sprite());
    }
    if (child->hasGpuSprite()) {
        if (!gpu_into) gpu_into = gpuSprite().get();
        gpu_into->addChild(child->gpu_sprite_);
    }
    child->addedToScene();
}

void SimpleNode::remove(const std::shared_ptr<SimpleNode>& child, bool dispose) {
    if (!children_ || !child) return;
    auto it = std::find(children_->begin(), children_->end(), child);
    if (it == children_->end()) return;
    // `child` may refer to the very slot being erased, so this copy keeps the pointer valid
    // through the erase and the dispose. With `dispose` false the child just leaves the list; its
    // containers are not detached here.
    auto keep = *it;
    children_->erase(it);
    if (dispose) keep->dispose();
}

void SimpleNode::onKey(std::function<bool(int code)> handler) {
    auto bus = EventDispatch::sharedInstance();
    // The handler's own address tags it, so a node may register more than one.
    auto held = std::make_shared<std::function<bool(int)>>(std::move(handler));
    // The listener owns the handler through `held`; the disposer below keeps the bare address,
    // purely as the tag to remove.
    bus->addListener(held.get(), KeyPress::EVENT, [held](const std::any& data) {
        auto* const* press = std::any_cast<KeyPress*>(&data);
        if (!press || !*press || (*press)->handled) return;
        if ((*held)((*press)->code)) (*press)->handled = true;
    });
    // Weak, so that the node does not prolong the life of the bus. The removal is registered after
    // addListener because on a disposed node addDisposable runs it at once, and the listener must
    // be there to be taken off.
    std::weak_ptr<EventDispatch> weak = bus;
    addDisposable([weak, tag = held.get()] {
        if (auto b = weak.lock()) b->removeListener(tag, KeyPress::EVENT);
    });
}

void SimpleNode::onWheel(std::function<bool(double lines, Point at)> handler) {
    auto bus = EventDispatch::sharedInstance();
    auto held = std::make_shared<std::function<bool(double, Point)>>(std::move(handler));
    bus->addListener(held.get(), WheelMove::EVENT, [held](const std::any& data) {
        auto* const* move = std::any_cast<WheelMove*>(&data);
        if (!move || !*move || (*move)->handled) return;
        if ((*held)((*move)->lines, Point{(*move)->x, (*move)->y})) (*move)->handled = true;
    });
    std::weak_ptr<EventDispatch> weak = bus;
    addDisposable([weak, tag = held.get()] {
        if (auto b = weak.lock()) b->removeListener(tag, WheelMove::EVENT);
    });
}

void SimpleNode::onFrame() {
    if (disposed()) return;
    // Any step may dispose this node; hold what runs until it returns.
    auto self = weak_from_this().lock();
    // The local copy keeps the manager alive while it steps, since a tween action may call
    // clearTweens or dispose and both let go of tweens_. The two steps below do the same.
    if (auto tm = tweens_) tm->step();
    if (disposed()) return;
    if (auto d = dispatch_) d->tick();
    if (disposed()) return;
    if (auto s = sequence_) s->tick();
    if (children_) {
        // A copy is walked because a child's frame may add or remove siblings. A child added
        // during the pass gets its first tick on the next frame.
        const auto pass = *children_;
        for (const auto& child : pass) {
            // Only children still present when their turn comes are ticked.
            if (!children_ || std::find(children_->begin(), children_->end(), child) == children_->end()) continue;
            child->onFrame();
        }
    }
}

std::shared_ptr<Button> SimpleNode::addButton(std::shared_ptr<Clip> clip, Action action) {
    // On a disposed node the button is released before it is returned.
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
    // Taken out of the member before clearing, so a tween requested meanwhile gets a new manager
    // and not the one being emptied.
    auto tm = std::move(tweens_);
    tweens_ = nullptr;
    tm->clearAll();
}

void SimpleNode::addDisposable(Action action) {
    if (action) keep(std::move(action));
}

void SimpleNode::keep(DisposableEntry entry) {
    if (disposed()) {
        // Nothing would release it later.
        release(entry);
        return;
    }
    disposables().push_back(std::move(entry));
}

void SimpleNode::release(DisposableEntry& entry) {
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

void SimpleNode::dispose() {
    // The flag goes up before anything is released, so a nested call stops here, and whatever is
    // handed over during the teardown is released on the spot by adopt or keep.
    if (!markDisposed()) return;
    // Keeps the node alive to the end of the function, as something released below may own the
    // last pointer to it.
    auto self = weak_from_this().lock();
    clearTweens();
    // Cancelled rather than cleared: actions still due in a tick that is running must not run.
    if (auto d = std::move(dispatch_)) d->cancel();
    if (auto s = std::move(sequence_)) s->clear();
    if (auto sp = std::move(sprite_)) sp->removeFromParent();
    if (auto gpu = std::move(gpu_sprite_)) {
        gpu->removeFromParent();
        gpu->dispose();
    }
    if (children_) {
        // Moved out first, so a child that calls remove on this node while it is being disposed
        // finds no list and cannot change the one being walked.
        auto list = std::move(children_);
        for (const auto& child : *list) child->dispose();
    }
    if (disposables_) {
        auto list = std::move(disposables_);
        for (auto& entry : *list) release(entry);
    }
}

} // namespace nubo
