#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "nubo/utils/EventDispatch.h"

namespace nubo {

// A listener handle bound for life to one bus: registers under itself, removes everything
// at once, and can hold events back for later delivery.
class EventHandler {
public:
    // Binds to `bus`, or to the shared bus current now when none is given.
    explicit EventHandler(std::shared_ptr<EventDispatch> bus = nullptr);
    ~EventHandler();
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    void listen(const std::string& eventName, EventDispatch::Action action);
    void listenTouch(EventDispatch::TouchAction action);
    void unlisten(const std::string& eventName);
    void unlistenTouch();
    // Everything the handler registered, named and touch.
    void unlisten();
    void dispatch(const std::string& eventName, const std::any& data = {});
    void dispatchTouch(const TouchRecord& record);
    void defer(const std::string& eventName, std::any data);
    void deferTouch(const TouchRecord& record);
    // Delivers what was deferred, to `bus` or to the handler's own bus.
    void dispatchDeferred(const std::shared_ptr<EventDispatch>& bus = nullptr);
    void clearDeferred();
    void dispose();

    const std::shared_ptr<EventDispatch>& bus() const { return bus_; }
    std::size_t deferredCount() const { return deferred_ ? deferred_->size() : 0; }

private:
    struct Named {
        std::string eventName;
        std::any data;
    };
    // Named and touch events wait in one list so that they keep their order.
    using Deferred = std::variant<Named, TouchRecord>;

    std::shared_ptr<EventDispatch> bus_;
    bool registered_ = false;
    std::optional<std::vector<Deferred>> deferred_;
};

} // namespace nubo
