/*
 * Delivers events to listeners in the order they were added, from one list per event name and a
 * separate list for touch records. Listener records come from pools and return there on removal,
 * so a dispatch works on a snapshot and checks each record's generation before calling it. Shared
 * buses form a chain: a static pointer holds the top one, and each bus holds the one it covered in
 * upper_level_.
 */
#include "nubo/utils/EventDispatch.h"

#include <utility>

namespace nubo {

namespace {
std::shared_ptr<EventDispatch>& top() {
    static std::shared_ptr<EventDispatch> bus;
    return bus;
}
} // namespace

EventDispatch::EventDispatch() : pool_(32), touch_pool_(32) {}

std::shared_ptr<EventDispatch> EventDispatch::sharedInstance() {
    if (!top()) top() = std::make_shared<EventDispatch>();
    return top();
}

void EventDispatch::pushSharedInstance() {
    auto bus = std::make_shared<EventDispatch>();
    bus->upper_level_ = top();
    top() = std::move(bus);
}

void EventDispatch::popSharedInstance() {
    if (!top()) return;
    // Taken out first, because replacing the top may destroy the bus that holds this pointer.
    // Popping the last bus leaves the stack empty, and sharedInstance() then makes a new one.
    auto lower = top()->upper_level_;
    top() = std::move(lower);
}

void EventDispatch::resetShared() { top().reset(); }

template <typename Fn>
void EventDispatch::recycle(Pool<Fn>& pool, Listener<Fn>* l) {
    l->tag = nullptr;
    // Frees what the action captured now rather than when the record is next used.
    l->doThis = nullptr;
    ++l->generation;
    pool.release(l);
}

template <typename Fn>
void EventDispatch::removeTagged(List<Fn>& list, Pool<Fn>& pool, const void* tag) {
    // Recycles inside the predicate, which runs once per element; the remaining listeners keep
    // their order.
    std::erase_if(list, [&](Listener<Fn>* l) {
        if (l->tag != tag) return false;
        recycle(pool, l);
        return true;
    });
}

template <typename Fn, typename Data>
void EventDispatch::callEach(const List<Fn>& list, const Data& data) {
    if (list.empty()) return;
    // A listener may pop this bus off the stack; stay alive until the dispatch is done.
    auto keep = weak_from_this().lock();
    // The list is not read after this copy, so actions may add and remove freely. If A and B are
    // both noted at generation 0 and A removes B, B's record moves to 1 and is skipped, even when
    // it already serves a new listener. Listeners added meanwhile wait for the next dispatch.
    std::vector<std::pair<Listener<Fn>*, unsigned>> snapshot;
    snapshot.reserve(list.size());
    for (Listener<Fn>* l : list) snapshot.emplace_back(l, l->generation);
    for (auto [l, generation] : snapshot) {
        if (l->generation != generation || !l->doThis) continue;
        // Copy: the action may remove its own listener while it runs.
        Fn action = l->doThis;
        action(data);
    }
}

void EventDispatch::addListener(const void* tag, const std::string& eventName, Action action) {
    auto* l = pool_.acquire();
    l->tag = tag;
    l->doThis = std::move(action);
    // Duplicates are not checked: a tag added twice is called twice, and one removal takes both.
    listeners_[eventName].push_back(l);
}

void EventDispatch::addTouchListener(const void* tag, TouchAction action) {
    auto* l = touch_pool_.acquire();
    l->tag = tag;
    l->doThis = std::move(action);
    touch_listeners_.push_back(l);
}

void EventDispatch::removeListener(const void* tag, const std::string& eventName) {
    auto it = listeners_.find(eventName);
    if (it == listeners_.end()) return;
    // An emptied list stays in the map; listenerCount() gives 0 for it as for an unknown name.
    removeTagged(it->second, pool_, tag);
}

void EventDispatch::removeTouchListener(const void* tag) { removeTagged(touch_listeners_, touch_pool_, tag); }

void EventDispatch::removeListener(const void* tag) {
    for (auto& [name, list] : listeners_) removeTagged(list, pool_, tag);
    removeTouchListener(tag);
}

void EventDispatch::removeAll() {
    // Recycling raises the generations, which also stops a dispatch under way from calling the
    // rest.
    for (auto& [name, list] : listeners_)
        for (auto* l : list) recycle(pool_, l);
    listeners_.clear();
    for (auto* l : touch_listeners_) recycle(touch_pool_, l);
    touch_listeners_.clear();
}

void EventDispatch::dispatch(const std::string& eventName, const std::any& data) {
    auto it = listeners_.find(eventName);
    if (it == listeners_.end()) return;
    callEach(it->second, data);
}

void EventDispatch::dispatchTouch(const TouchRecord& record) { callEach(touch_listeners_, record); }

int EventDispatch::listenerCount(const std::string& eventName) const {
    auto it = listeners_.find(eventName);
    return it == listeners_.end() ? 0 : static_cast<int>(it->second.size());
}

} // namespace nubo
