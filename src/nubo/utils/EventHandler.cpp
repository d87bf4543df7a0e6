#include "nubo/utils/EventHandler.h"

namespace nubo {

EventHandler::EventHandler(std::shared_ptr<EventDispatch> bus)
    : bus_(bus ? std::move(bus) : EventDispatch::sharedInstance()) {}

EventHandler::~EventHandler() { dispose(); }

void EventHandler::listen(const std::string& eventName, EventDispatch::Action action) {
    bus_->addListener(this, eventName, std::move(action));
    registered_ = true;
}

void EventHandler::unlisten(const std::string& eventName) { bus_->removeListener(this, eventName); }

void EventHandler::unlisten() {
    bus_->removeListener(this);
    registered_ = false;
}

void EventHandler::dispatch(const std::string& eventName, const std::any& data) {
    bus_->dispatch(eventName, data);
}

void EventHandler::defer(const std::string& eventName, std::any data) {
    if (!deferred_) deferred_.emplace();
    deferred_->push_back({eventName, std::move(data)});
}

void EventHandler::dispatchDeferred(const std::shared_ptr<EventDispatch>& bus) {
    if (!deferred_) return;
    std::vector<Deferred> taken = std::move(*deferred_);
    deferred_.reset();
    auto target = bus ? bus : bus_;
    for (const auto& d : taken) target->dispatch(d.eventName, d.data);
}

void EventHandler::clearDeferred() { deferred_.reset(); }

void EventHandler::dispose() {
    deferred_.reset();
    if (registered_) unlisten();
}

} // namespace nubo
