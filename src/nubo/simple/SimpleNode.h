#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/tween/Tween.h"
#include "nubo/utils/Disposable.h"

namespace nubo {

class ActionSequence;
class Button;
class Clip;
class FrameDispatch;
class GpuObject;
class TweenManager;

// A piece of the presentation tree: a display container plus the per-frame machinery it
// needs (child nodes, scheduler, sequence, tweens) and what to release when it goes.
// Every member is made on first use, so small nodes carry nothing they do not use.
class SimpleNode : public std::enable_shared_from_this<SimpleNode> {
public:
    using Action = std::function<void()>;
    using DisposableEntry = std::variant<Action, std::shared_ptr<SoundChannel>, std::shared_ptr<DisplayObject>,
                                         std::shared_ptr<Disposable>>;

    SimpleNode();
    virtual ~SimpleNode();
    SimpleNode(const SimpleNode&) = delete;
    SimpleNode& operator=(const SimpleNode&) = delete;

    const std::shared_ptr<DisplayContainer>& sprite();
    std::vector<std::shared_ptr<SimpleNode>>& children();
    FrameDispatch& dispatch();
    ActionSequence& sequence();
    TweenManager& tweenManager();
    std::vector<DisposableEntry>& disposables();

    bool hasSprite() const { return sprite_ != nullptr; }
    bool hasChildren() const { return children_ != nullptr; }
    bool hasDispatch() const { return dispatch_ != nullptr; }
    bool hasSequence() const { return sequence_ != nullptr; }
    bool hasTweenManager() const { return tweens_ != nullptr; }
    bool hasDisposables() const { return disposables_ != nullptr; }

    // Appends a child node; its sprite is attached by the caller where it should appear.
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> child) {
        if (child) children().push_back(child);
        return child;
    }
    // Ignored when `child` is not one of this node's children.
    void remove(const std::shared_ptr<SimpleNode>& child, bool dispose = true);

    virtual void onFrame();

    std::shared_ptr<Button> addButton(std::shared_ptr<Clip> clip, Action action = nullptr);
    std::shared_ptr<Tween> tween(std::shared_ptr<TweenTarget> target, Easing easing, Tween::Properties properties);
    std::shared_ptr<Tween> tween(std::shared_ptr<GpuObject> object, Easing easing, Tween::Properties properties);
    void playOnce(std::shared_ptr<Clip> clip, Action then = nullptr);
    void clearTweens();

    // Registers something to release on dispose: an action (called), a sound channel
    // (stopped), a display object (detached, then disposed if it can be), or a Disposable.
    // A null thing is ignored.
    void addDisposable(Action action);
    template <class T>
    std::shared_ptr<T> addDisposable(std::shared_ptr<T> thing) {
        if (!thing) return thing;
        if constexpr (std::is_base_of_v<SoundChannel, T>) {
            disposables().emplace_back(std::static_pointer_cast<SoundChannel>(thing));
        } else if constexpr (std::is_base_of_v<DisplayObject, T>) {
            disposables().emplace_back(std::static_pointer_cast<DisplayObject>(thing));
        } else {
            static_assert(std::is_base_of_v<Disposable, T>, "register actions, channels, display objects or Disposables");
            disposables().emplace_back(std::static_pointer_cast<Disposable>(thing));
        }
        return thing;
    }

    virtual void dispose();

private:
    std::shared_ptr<DisplayContainer> sprite_;
    std::unique_ptr<std::vector<std::shared_ptr<SimpleNode>>> children_;
    // Shared so a frame can keep them alive while a callback disposes this node.
    std::shared_ptr<FrameDispatch> dispatch_;
    std::shared_ptr<ActionSequence> sequence_;
    std::shared_ptr<TweenManager> tweens_;
    std::unique_ptr<std::vector<DisposableEntry>> disposables_;
};

} // namespace nubo
