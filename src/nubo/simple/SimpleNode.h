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
class GpuSprite;
class TweenManager;

// A piece of the presentation tree: a display container plus the per-frame machinery it
// needs (child nodes, scheduler, sequence, tweens) and what to release when it goes.
// Every member is made on first use, so small nodes carry nothing they do not use.
// Once disposed a node stays inert: it is not ticked, builds no container, and whatever is
// handed to it afterwards (children, disposables) is released at once.
class SimpleNode : public Disposable, public std::enable_shared_from_this<SimpleNode> {
public:
    using Action = std::function<void()>;
    using DisposableEntry = std::variant<Action, std::shared_ptr<SoundChannel>, std::shared_ptr<DisplayObject>,
                                         std::shared_ptr<Disposable>>;

    SimpleNode();
    ~SimpleNode() override;
    SimpleNode(const SimpleNode&) = delete;
    SimpleNode& operator=(const SimpleNode&) = delete;

    // None once the node is disposed.
    const std::shared_ptr<DisplayContainer>& sprite();
    // The node's container on the GPU layer, for nodes that draw there; none once disposed.
    const std::shared_ptr<GpuSprite>& gpuSprite();
    std::vector<std::shared_ptr<SimpleNode>>& children();
    FrameDispatch& dispatch();
    ActionSequence& sequence();
    TweenManager& tweenManager();
    std::vector<DisposableEntry>& disposables();

    bool hasSprite() const { return sprite_ != nullptr; }
    bool hasGpuSprite() const { return gpu_sprite_ != nullptr; }
    bool hasChildren() const { return children_ != nullptr; }
    bool hasDispatch() const { return dispatch_ != nullptr; }
    bool hasSequence() const { return sequence_ != nullptr; }
    bool hasTweenManager() const { return tweens_ != nullptr; }
    bool hasDisposables() const { return disposables_ != nullptr; }

    // Appends a child node; its sprite is attached by the caller where it should appear.
    // A node already disposed disposes the child at once.
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> child) {
        adopt(child);
        return child;
    }
    // The way a child enters: appended to the children, its container put into `into` (this
    // node's container when none) and its GPU container, if it has one, into `gpu_into` (this
    // node's GPU container when none); then its addedToScene runs. A child that draws only on
    // the GPU layer (a GPU container and no other) gets no display container.
    template <class T>
    std::shared_ptr<T> attach(std::shared_ptr<T> child, DisplayContainer* into = nullptr, GpuSprite* gpu_into = nullptr) {
        attachNode(child, into, gpu_into);
        return child;
    }
    // Ignored when `child` is not one of this node's children.
    void remove(const std::shared_ptr<SimpleNode>& child, bool dispose = true);

    virtual void onFrame();

    std::shared_ptr<Button> addButton(std::shared_ptr<Clip> clip, Action action = nullptr);
    // Hears the keys sent to the event bus on top now (while no other bus is pushed over it)
    // until this node is disposed; the handler returns true when it used the key.
    void onKey(std::function<bool(int code)> handler);
    // The same for mouse wheel turns (lines, at a stage point).
    void onWheel(std::function<bool(double lines, Point at)> handler);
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
            keep(std::static_pointer_cast<SoundChannel>(thing));
        } else if constexpr (std::is_base_of_v<DisplayObject, T>) {
            keep(std::static_pointer_cast<DisplayObject>(thing));
        } else {
            static_assert(std::is_base_of_v<Disposable, T>, "register actions, channels, display objects or Disposables");
            keep(std::static_pointer_cast<Disposable>(thing));
        }
        return thing;
    }

    void dispose() override;

protected:
    // Runs once the node is a child with its containers in place (see attach).
    virtual void addedToScene() {}

private:
    void adopt(const std::shared_ptr<SimpleNode>& child);
    void attachNode(const std::shared_ptr<SimpleNode>& child, DisplayContainer* into, GpuSprite* gpu_into);
    void keep(DisposableEntry entry);
    static void release(DisposableEntry& entry);

    std::shared_ptr<DisplayContainer> sprite_;
    std::shared_ptr<GpuSprite> gpu_sprite_;
    std::unique_ptr<std::vector<std::shared_ptr<SimpleNode>>> children_;
    // Shared so a frame can keep them alive while a callback disposes this node.
    std::shared_ptr<FrameDispatch> dispatch_;
    std::shared_ptr<ActionSequence> sequence_;
    std::shared_ptr<TweenManager> tweens_;
    std::unique_ptr<std::vector<DisposableEntry>> disposables_;
};

} // namespace nubo
