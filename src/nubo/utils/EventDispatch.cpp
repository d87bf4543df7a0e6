#include "nubo/utils/EventDispatch.h"

#include <utility>

namespace nubo {

namespace {
std::shared_ptr<EventDispatch>& top() {
    static std::shared_ptr<EventDispatch> bus;
    return bus;
}
} // namespace

EventDispatch::EventDispatch() : pool_(32) {}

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
    auto lower = top()->upper_level_;
    top() = std::move(lower);
}

void EventDispatch::resetShared() { top().reset(); }

void EventDispatch::addListener(const void* tag, const std::string& eventName, Action action) {
    Listener* l = pool_.acquire();
    l->tag = tag;
    l->doThis = std::move(action);
    listeners_[eventName].push_back(l);
}

void EventDispatch::recycle(Listener* l) {
    l->tag = nullptr;
    l->doThis = nullptr;
    ++l->generation;
    pool_.release(l);
}

void EventDispatch::removeListener(const void* tag, const std::string& eventName) {
    auto it = listeners_.find(eventName);
    if (it == listeners_.end()) return;
    std::erase_if(it->second, [&](Listener* l) {
        if (l->tag != tag) return false;
        recycle(l);
        return true;
    });
}

void EventDispatch::removeListener(const void* tag) {
    for (auto& [name, list] : listeners_) {
        std::erase_if(list, [&](Listener* l) {
            if (l->tag != tag) return false;
            recycle(l);
            return true;
        });
    }
}

void EventDispatch::removeAll() {
    for (auto& [name, list] : listeners_)
        for (Listener* l : list) recycle(l);
    listeners_.clear();
}

void EventDispatch::dispatch(const std::string& eventName, const std::any& data) {
    auto it = listeners_.find(eventName);
    if (it == listeners_.end() || it->second.empty()) return;
    // A listener may pop this bus off the stack; stay alive until the dispatch is done.
    auto keep = weak_from_this().lock();
    std::vector<std::pair<Listener*, unsigned>> snapshot;
    snapshot.reserve(it->second.size());
    for (Listener* l : it->second) snapshot.emplace_back(l, l->generation);
    for (auto [l, generation] : snapshot) {
        if (l->generation != generation || !l->doThis) continue;
        // Copy: the action may remove its own listener while it runs.
        Action action = l->doThis;
        action(data);
    }
}

int EventDispatch::listenerCount(const std::string& eventName) const {
    auto it = listeners_.find(eventName);
    return it == listeners_.end() ? 0 : static_cast<int>(it->second.size());
}

} // namespace nubo
