#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nubo/platform/host/TouchRecord.h"
#include "nubo/utils/ObjectPool.h"

namespace nubo {

// A bus of named events, with touch records on a typed channel of their own. Shared buses
// form a stack: whoever needs all input pushes a fresh one and pops it when done; input is
// always delivered to the top.
class EventDispatch : public std::enable_shared_from_this<EventDispatch> {
public:
    using Action = std::function<void(const std::any&)>;
    using TouchAction = std::function<void(const TouchRecord&)>;

    EventDispatch();

    // The top of the stack, created when the stack is empty.
    static std::shared_ptr<EventDispatch> sharedInstance();
    static void pushSharedInstance();
    static void popSharedInstance();
    // Empties the stack (tests and a fresh app start).
    static void resetShared();

    void addListener(const void* tag, const std::string& eventName, Action action);
    void addTouchListener(const void* tag, TouchAction action);
    void removeListener(const void* tag, const std::string& eventName);
    void removeTouchListener(const void* tag);
    // Every registration of the tag, named and touch.
    void removeListener(const void* tag);
    void removeAll();
    void dispatch(const std::string& eventName, const std::any& data = {});
    void dispatchTouch(const TouchRecord& record);

    std::shared_ptr<EventDispatch> upperLevel() const { return upper_level_; }
    int listenerCount(const std::string& eventName) const;
    int touchListenerCount() const { return static_cast<int>(touch_listeners_.size()); }

private:
    template <typename Fn>
    struct Listener {
        const void* tag = nullptr;
        Fn doThis;
        // Bumped on removal so a dispatch under way never calls a reused record.
        unsigned generation = 0;
    };
    template <typename Fn>
    using List = std::vector<Listener<Fn>*>;
    template <typename Fn>
    using Pool = ObjectPool<Listener<Fn>>;

    template <typename Fn>
    static void recycle(Pool<Fn>& pool, Listener<Fn>* listener);
    template <typename Fn>
    static void removeTagged(List<Fn>& list, Pool<Fn>& pool, const void* tag);
    template <typename Fn, typename Data>
    void callEach(const List<Fn>& list, const Data& data);

    std::unordered_map<std::string, List<Action>> listeners_;
    List<TouchAction> touch_listeners_;
    Pool<Action> pool_;
    Pool<TouchAction> touch_pool_;
    std::shared_ptr<EventDispatch> upper_level_;
};

} // namespace nubo
