#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nubo/utils/ObjectPool.h"

namespace nubo {

// A bus of named events. Shared buses form a stack: whoever needs all input pushes a fresh
// one and pops it when done; input is always delivered to the top.
class EventDispatch : public std::enable_shared_from_this<EventDispatch> {
public:
    using Action = std::function<void(const std::any&)>;

    EventDispatch();

    // The top of the stack, created when the stack is empty.
    static std::shared_ptr<EventDispatch> sharedInstance();
    static void pushSharedInstance();
    static void popSharedInstance();
    // Empties the stack (tests and a fresh app start).
    static void resetShared();

    void addListener(const void* tag, const std::string& eventName, Action action);
    void removeListener(const void* tag, const std::string& eventName);
    void removeListener(const void* tag);
    void removeAll();
    void dispatch(const std::string& eventName, const std::any& data = {});

    std::shared_ptr<EventDispatch> upperLevel() const { return upper_level_; }
    int listenerCount(const std::string& eventName) const;

private:
    struct Listener {
        const void* tag = nullptr;
        Action doThis;
        // Bumped on removal so a dispatch under way never calls a reused record.
        unsigned generation = 0;
    };

    void recycle(Listener* listener);

    std::unordered_map<std::string, std::vector<Listener*>> listeners_;
    ObjectPool<Listener> pool_;
    std::shared_ptr<EventDispatch> upper_level_;
};

} // namespace nubo
