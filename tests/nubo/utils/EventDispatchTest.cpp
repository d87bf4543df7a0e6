/*
 * Checks delivery through EventDispatch, which carries named events and touches on separate
 * channels, and through EventHandler, which registers on one bus for a single owner and can hold
 * events back for later. Most tests change the registrations from inside a listener. A removal
 * then takes effect at once, while an addition waits until the next dispatch. The shared instances
 * form a stack, and a handler keeps the bus that was on top when it was made.
 */
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/EventHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nubo {
namespace {

class EventBus : public ::testing::Test {
protected:
    // The stack of shared buses is global, so it is emptied before and after every test.
    void SetUp() override { EventDispatch::resetShared(); }
    void TearDown() override { EventDispatch::resetShared(); }
    std::vector<std::string> log;
    // Makes a listener that logs its label, followed by a colon and the data if there is any. The
    // data must be a std::string, as any_cast throws for any other type.
    EventDispatch::Action note(std::string what) {
        return [this, what](const std::any& d) {
            log.push_back(what + (d.has_value() ? ":" + std::any_cast<std::string>(d) : ""));
        };
    }
};

TEST_F(EventBus, CallsInRegistrationOrderAndTwiceWhenRegisteredTwice) {
    EventDispatch bus;
    // Only the addresses of these numbers matter: they serve as the owners of the registrations.
    int a = 0, b = 0;
    bus.addListener(&a, "E", note("a"));
    bus.addListener(&b, "E", note("b"));
    bus.addListener(&a, "E", note("a2"));
    bus.addListener(&a, "Other", note("other"));
    bus.dispatch("E", std::string("x"));
    // An event without listeners is not an error and leaves the log alone.
    bus.dispatch("Nobody", std::string("x"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:x", "b:x", "a2:x"}));
}

TEST_F(EventBus, ListenersRemovedDuringDispatchAreNotCalledAndAddedOnesWait) {
    EventDispatch bus;
    int first = 0, later = 0, added = 0;
    bus.addListener(&first, "E", [&](const std::any&) {
        log.push_back("first");
        // The listener being removed is still waiting for its turn in the dispatch that is going
        // on.
        bus.removeListener(&later, "E");
        // Likely gets the record just freed: it must still not run in this dispatch.
        bus.addListener(&added, "E", note("added"));
    });
    bus.addListener(&later, "E", note("later"));
    bus.dispatch("E");
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    log.clear();
    bus.dispatch("E");
    // The second "added" came during this dispatch; it waits for the next.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST_F(EventBus, ListenerRemovingItselfAndRemoveAllDuringDispatch) {
    EventDispatch bus;
    int a = 0, b = 0;
    bus.addListener(&a, "E", [&](const std::any&) {
        log.push_back("a");
        // Takes away the running listener as well as the one still to come, so b is not called and
        // the second dispatch finds nobody.
        bus.removeAll();
    });
    bus.addListener(&b, "E", note("b"));
    bus.dispatch("E");
    bus.dispatch("E");
    EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST_F(EventBus, TouchChannelCallsInOrderAndKeepsRemovalsAndAdditionsOfADispatch) {
    EventDispatch bus;
    int a = 0, b = 0, later = 0, added = 0;
    auto touch = [this](std::string what) {
        return [this, what](const TouchRecord& r) { log.push_back(what + ":" + std::to_string(r.id)); };
    };
    bus.addTouchListener(&a, [&](const TouchRecord& r) {
        log.push_back("a:" + std::to_string(r.id));
        // The touch channel has its own list of listeners and must keep the same rules as named
        // events.
        bus.removeTouchListener(&later);
        bus.addTouchListener(&added, touch("added"));
    });
    bus.addTouchListener(&b, touch("b"));
    bus.addTouchListener(&later, touch("later"));
    bus.addListener(&b, "TOUCH_BEGIN", note("named"));  // names never carry touches
    bus.dispatchTouch({TouchRecord::Type::TOUCH_BEGIN, {1, 2}, 1});
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));
    log.clear();
    bus.dispatchTouch({TouchRecord::Type::TOUCH_END, {1, 2}, 2});
    // The addition made in the first dispatch is called now. The listener a adds another one
    // during this dispatch, and that one has to wait, so "added:2" appears once.
    EXPECT_EQ(log, (std::vector<std::string>{"a:2", "b:2", "added:2"}));
}

TEST_F(EventBus, HandlerUnlistenAllLeavesOtherHandlers) {
    auto bus = std::make_shared<EventDispatch>();
    // Both handlers share one bus, so clearing that bus as a whole would silence the other handler
    // too.
    EventHandler mine(bus), other(bus);
    mine.listen("A", note("mine A"));
    mine.listen("B", note("mine B"));
    mine.listenTouch([&](const TouchRecord&) { log.push_back("mine touch"); });
    other.listen("A", note("other A"));
    other.listenTouch([&](const TouchRecord&) { log.push_back("other touch"); });
    // Without a name it drops everything this handler registered, the touch listener included.
    mine.unlisten();
    bus->dispatch("A");
    bus->dispatch("B");
    bus->dispatchTouch({});
    EXPECT_EQ(log, (std::vector<std::string>{"other A", "other touch"}));
}

TEST_F(EventBus, HandlerBindsToTheSharedBusCurrentAtConstruction) {
    EventHandler below;
    below.listenTouch([&](const TouchRecord&) { log.push_back("below"); });
    // Puts a new bus on top of the stack. The handler made earlier stays on the old one.
    EventDispatch::pushSharedInstance();
    EventHandler above;
    above.listenTouch([&](const TouchRecord&) { log.push_back("above"); });
    // The new bus knows the one it covers.
    EXPECT_EQ(above.bus()->upperLevel(), below.bus());

    // Only the top bus gets this touch; it is not passed down to the bus below.
    EventDispatch::sharedInstance()->dispatchTouch({TouchRecord::Type::TOUCH_BEGIN});
    EventDispatch::popSharedInstance();
    // With the top bus gone, the same call reaches the older handler again.
    EventDispatch::sharedInstance()->dispatchTouch({TouchRecord::Type::TOUCH_BEGIN});
    EXPECT_EQ(log, (std::vector<std::string>{"above", "below"}));

    EventDispatch::popSharedInstance();
    EventDispatch::popSharedInstance();  // empty stack: nothing happens
    // Asking for the shared bus with an empty stack creates a new one. The old bus still exists,
    // held by its handler, but is no longer the shared one.
    EXPECT_NE(EventDispatch::sharedInstance(), below.bus());
}

TEST_F(EventBus, DeferredEventsGoToTheBusGivenAtDeliveryAndLateOnesWait) {
    auto own = std::make_shared<EventDispatch>();
    auto top = std::make_shared<EventDispatch>();
    EventHandler h(own);
    own->addListener(&h, "E", note("own"));
    top->addListener(&h, "E", [&](const std::any& d) {
        log.push_back("top:" + std::any_cast<std::string>(d));
        // Defers only from the first delivery, as the second one must not add yet another event.
        if (log.size() == 1) h.defer("E", std::string("late"));
    });
    h.defer("E", std::string("1"));
    h.defer("E", std::string("2"));
    // A bus given here takes the place of the handler's own for this delivery only.
    h.dispatchDeferred(top);
    EXPECT_EQ(log, (std::vector<std::string>{"top:1", "top:2"}));
    h.dispatchDeferred();
    EXPECT_EQ(log.back(), "own:late");
    // The queue was emptied by the delivery before, so nothing is called twice.
    h.dispatchDeferred();
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(EventBus, DeferredTouchesAndNamedEventsKeepOneOrder) {
    auto bus = std::make_shared<EventDispatch>();
    EventHandler h(bus);
    h.listen("E", note("named"));
    h.listenTouch([&](const TouchRecord& r) {
        log.push_back(std::string(TouchRecord::typeName(r.type)) + " #" + std::to_string(r.id) + " @" +
                      std::to_string(int(r.time)));
        // Adds to the queue while it is being delivered. The record holds type, position, id and
        // time in this order, so this one is touch 9 at time 40.
        if (log.size() == 1) h.deferTouch({TouchRecord::Type::TOUCH_END, {}, 9, 40});
    });
    h.deferTouch({TouchRecord::Type::TOUCH_BEGIN, {3, 4}, 2, 10});
    // Stands between two touches on purpose: separate queues for touches and names would lose this
    // order.
    h.defer("E", std::string("x"));
    h.deferTouch({TouchRecord::Type::TOUCH_MOVE, {5, 6}, 3, 20});
    EXPECT_TRUE(log.empty());
    h.dispatchDeferred();
    EXPECT_EQ(log, (std::vector<std::string>{"TOUCH_BEGIN #2 @10", "named:x", "TOUCH_MOVE #3 @20"}));
    // Deferred while delivering: waits for the next delivery.
    h.dispatchDeferred();
    EXPECT_EQ(log.back(), "TOUCH_END #9 @40");
    // The late touch was the last entry, and its delivery leaves the queue empty.
    EXPECT_EQ(h.deferredCount(), 0u);
}

TEST_F(EventBus, DisposedHandlerDropsDeferredAndRegistrations) {
    auto bus = std::make_shared<EventDispatch>();
    {
        // The handler lives in an inner block, so its destruction can be checked while the bus
        // lives on.
        EventHandler h(bus);
        h.listen("E", note("h"));
        h.listenTouch([&](const TouchRecord&) { log.push_back("touch"); });
        h.defer("E", std::string("x"));
        h.deferTouch({});
        // Drops the registrations and both deferred entries, so the delivery that follows has
        // nothing to call.
        h.dispose();
        h.dispatchDeferred();
        EXPECT_EQ(bus->listenerCount("E"), 0);
        EXPECT_EQ(bus->touchListenerCount(), 0);
        // Listening after disposal must not leave anything on the bus either; the counts are
        // checked once the handler is gone.
        h.listen("E", note("again"));
        h.listenTouch([&](const TouchRecord&) { log.push_back("touch again"); });
    }
    // Destruction unregisters too.
    EXPECT_EQ(bus->listenerCount("E"), 0);
    EXPECT_EQ(bus->touchListenerCount(), 0);
    bus->dispatch("E");
    bus->dispatchTouch({});
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace nubo
