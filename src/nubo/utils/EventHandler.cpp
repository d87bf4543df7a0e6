/*
 * Registers listeners on one bus with the handler's own address as their tag, so that a single
 * call can remove them all. Events can also be held back in a list and sent later, in their order,
 * to this bus or another. Disposal drops the held events and the registrations.
 */
#include "nubo/utils/EventHandler.h"

namespace nubo {

EventHandler::EventHandler(std::shared_ptr<EventDispatch> bus)
    : bus_(bus ? std::move(bus) : EventDispatch::sharedInstance()) {}

EventHandler::~EventHandler() { dispose(); }

void EventHandler::listen(const std::string& eventName, EventDispatch::Action action) {
    bus_->addListener(this, eventName, std::move(action));
    // Stays true after a removal by name or of touch alone; the later full removal then just finds
    // less to do.
    registered_ = true;
}

void EventHandler::listenTouch(EventDispatch::TouchAction action) {
    bus_->addTouchListener(this, std::move(action));
    registered_ = true;
}

void EventHandler::unlisten(const std::string& eventName) { bus_->removeListener(this, eventName); }

void EventHandler::unlistenTouch() { bus_->removeTouchListener(this); }

void EventHandler::unlisten() {
    bus_->removeListener(this);
    registered_ = false;
}

void EventHandler::dispatch(const std::string& eventName, const std::any& data) {
    bus_->dispatch(eventName, data);
}

void EventHandler::dispatchTouch(const TouchRecord& record) { bus_->dispatchTouch(record); }

void EventHandler::defer(const std::string& eventName, std::any data) {
    if (!deferred_) deferred_.emplace();
    deferred_->push_back(Named{eventName, std::move(data)});
}

void EventHandler::deferTouch(const TouchRecord& record) {
    if (!deferred_) deferred_.emplace();
    deferred_->push_back(record);
}

void EventHandler::dispatchDeferred(const std::shared_ptr<EventDispatch>& bus) {
    if (!deferred_) return;
    // The list is taken and reset before delivery, so an event that a listener defers meanwhile
    // starts a new list and waits for the next call.
    std::vector<Deferred> taken = std::move(*deferred_);
    deferred_.reset();
    auto target = bus ? bus : bus_;
    for (const auto& d : taken) {
        if (const auto* touch = std::get_if<TouchRecord>(&d)) target->dispatchTouch(*touch);
        else if (const auto* named = std::get_if<Named>(&d)) target->dispatch(named->eventName, named->data);
    }
}

void EventHandler::clearDeferred() { deferred_.reset(); }

void EventHandler::dispose() {
    deferred_.reset();
    // May run repeatedly: unlisten() lowers the flag, so the destructor finds nothing left after
    // an earlier dispose().
    if (registered_) unlisten();
}

} // namespace nubo
