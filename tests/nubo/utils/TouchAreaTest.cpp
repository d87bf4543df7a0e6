/*
 * Drives touch areas end to end: a fixture puts a 100 x 50 area on a stage, sends touch records in
 * stage coordinates through the shared EventDispatch, and reads back the area's state and a text
 * log filled by its callbacks. Time comes from a manual clock, so velocities are exact and move
 * only when a test advances it. The dispatcher and the current clock are process-wide, so SetUp
 * installs them before the area is made and TearDown clears them again. The tests cover local
 * coordinates, edges, several fingers, cancelling, disposal and stacked dispatchers.
 */
#include "nubo/utils/TouchArea.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "nubo/platform/host/Clock.h"
#include "nubo/platform/display/Stage.h"

namespace nubo {
namespace {

class TouchAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the area is made, since an area listens on the dispatcher that is
        // shared at that moment. It also drops listeners left by an earlier test, which the
        // listener count checked below relies on.
        EventDispatch::resetShared();
        clock = std::make_shared<ManualClock>(1000);
        Clock::setCurrent(clock);
        // A 100 x 50 area at local (0, 0) of a container placed at (10, 20).
        area = TouchArea::rect(box, {0, 0, 100, 50});
        stage->addChild(box);
        // Moved after the area was made: touches are converted with the box's position at dispatch
        // time, so stage (20, 30) becomes local (10, 10).
        box->setPosition(10, 20);
        area->onTouch = [this](TouchArea&) { log.push_back("touch"); };
        // Logs the distance from the start of the touch first and the distance since the previous
        // record second, x only and cut to whole numbers.
        area->onDrag = [this](TouchArea& a) {
            log.push_back("drag " + std::to_string(int(a.dragDistance()->x)) + "," +
                          std::to_string(int(a.moveDistance()->x)));
        };
        area->onRelease = [this](TouchArea& a) {
            // Notes whether the area still counts as touched while the release callback runs.
            log.push_back(std::string("release") + (a.isTouched() ? " touched" : ""));
        };
    }
    void TearDown() override {
        Clock::setCurrent(nullptr);
        EventDispatch::resetShared();
    }
    // Takes stage coordinates, not local ones, and stamps the record with the manual clock, so
    // records sent without an advance between them share one time.
    void send(TouchRecord::Type type, double x, double y, int id = 0) {
        EventDispatch::sharedInstance()->dispatchTouch({type, {x, y}, id, clock->millisecondsSinceStart()});
    }
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(480, 320);
    std::shared_ptr<DisplayContainer> box = std::make_shared<DisplayContainer>();
    std::shared_ptr<TouchArea> area;
    std::vector<std::string> log;
};

TEST_F(TouchAreaTest, BeginMoveEndReportDistancesInLocalUnits) {
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30);
    EXPECT_TRUE(area->isTouched());
    EXPECT_EQ(area->touchStartPosition(), (Point{10, 10}));
    // A touch that has not moved yet has no drag distance at all, which differs from a distance of
    // zero.
    EXPECT_FALSE(area->dragDistance());
    clock->advance(10);
    send(TouchRecord::Type::TOUCH_MOVE, 40, 30);
    // Local x went from 10 to 30 in 10 ms, which is 2 units per millisecond.
    EXPECT_EQ(area->dragVelocity(), (Point{2, 0}));
    clock->advance(10);
    send(TouchRecord::Type::TOUCH_MOVE, 45, 30);
    EXPECT_EQ(area->lastTouchPosition(), (Point{35, 10}));
    send(TouchRecord::Type::TOUCH_END, 200, 30);  // outside: still a release of the touch in progress
    // The second drag is 25 from the start (35 - 10) but 5 from the last move (35 - 30). The last
    // entry shows that the touch is cleared after onRelease returns, so a handler can still read
    // its distances.
    EXPECT_EQ(log, (std::vector<std::string>{"touch", "drag 20,20", "drag 25,5", "release touched"}));
    EXPECT_FALSE(area->isTouched());
    EXPECT_FALSE(area->isTouchOver());
    EXPECT_FALSE(area->touchStartPosition() || area->dragDistance() || area->dragVelocity() ||
                 area->lastTouchPosition() || area->moveDistance());
    EXPECT_EQ(area->touchStartTime(), 0);
    // Unlike the values above, the last position outlives the release: 200 - 10 is local x 190.
    EXPECT_EQ(area->touchPosition(), (Point{190, 10}));
}

TEST_F(TouchAreaTest, ATouchThatStartsOutsideIsNeverReportedButIsFollowed) {
    // Stage x 5 is local -5, just left of the area.
    send(TouchRecord::Type::TOUCH_BEGIN, 5, 30);
    send(TouchRecord::Type::TOUCH_MOVE, 50, 30);
    EXPECT_TRUE(area->isTouchOver());
    EXPECT_FALSE(area->isTouched());
    send(TouchRecord::Type::TOUCH_END, 50, 30);
    // Being over the area follows the position alone, so the end of a touch inside leaves it set.
    EXPECT_TRUE(area->isTouchOver());
    EXPECT_TRUE(log.empty());
}

struct EdgeCase {
    double localX, localY;
    bool inside;
    // Lets gtest name a failing case by its coordinates instead of dumping its bytes.
    friend std::ostream& operator<<(std::ostream& o, const EdgeCase& c) { return o << c.localX << "," << c.localY; }
};

class RectEdges : public TouchAreaTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(RectEdges, LeftAndTopInsideRightAndBottomOutside) {
    // Adds the box's position, so the cases can be written in local units. The area is half open:
    // local x 0 is inside and 100 is not.
    send(TouchRecord::Type::TOUCH_BEGIN, 10 + GetParam().localX, 20 + GetParam().localY);
    EXPECT_EQ(area->isTouched(), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Edges, RectEdges,
                         ::testing::Values(EdgeCase{0, 0, true}, EdgeCase{99.9, 49.9, true}, EdgeCase{100, 10, false},
                                           EdgeCase{10, 50, false}, EdgeCase{-0.1, 10, false}));

TEST_F(TouchAreaTest, ASecondFingerDownOutsideKeepsTheFirstTouch) {
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30, 1);
    send(TouchRecord::Type::TOUCH_BEGIN, 300, 300, 2);
    EXPECT_TRUE(area->isTouched());
    send(TouchRecord::Type::TOUCH_MOVE, 300, 290, 2);
    // The area does not match finger ids: finger 2 at local (290, 270) is measured from finger 1's
    // start at (10, 10).
    EXPECT_EQ(area->dragDistance(), (Point{280, 260}));
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(TouchAreaTest, KeepsTheRecordButTimesTheTouchWhenItIsHandled) {
    // Seen by the runtime at 900 ms, handled at 1000 ms (the clock), the frame after.
    EventDispatch::sharedInstance()->dispatchTouch({TouchRecord::Type::TOUCH_BEGIN, {20, 30}, 5, 900});
    EXPECT_EQ(area->touchRecord().id, 5);
    EXPECT_EQ(area->touchRecord().time, 900);
    EXPECT_EQ(area->touchStartTime(), 1000);
    clock->advance(10);
    // Another finger drives the same touch; speed is over the 10 ms between handlings.
    EventDispatch::sharedInstance()->dispatchTouch({TouchRecord::Type::TOUCH_MOVE, {40, 30}, 6, 901});
    EXPECT_EQ(area->touchRecord().id, 6);
    EXPECT_EQ(area->touchTime(), 1010);
    // 20 units over 10 ms. The records' own times, 900 and 901, would have given 20 instead of 2.
    EXPECT_EQ(area->dragVelocity(), (Point{2, 0}));
}

TEST_F(TouchAreaTest, ReleaseWithoutElapsedTimeHasNoVelocity) {
    // Starts with a value, so an empty result proves that the callback ran and overwrote it.
    std::optional<Point> velocity{Point{1, 1}};
    area->onRelease = [&](TouchArea& a) { velocity = a.dragVelocity(); };
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30);
    // Both records fall at 1000 ms. With no time to divide by, the velocity is empty rather than
    // infinite or zero.
    send(TouchRecord::Type::TOUCH_END, 60, 30);
    EXPECT_FALSE(velocity);
}

TEST_F(TouchAreaTest, CancelledAndDisposedAreasReportNothing) {
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30);
    // Cancelling drops the touch without calling onRelease, and the move and end that follow
    // belong to no touch.
    area->cancelTouch();
    send(TouchRecord::Type::TOUCH_MOVE, 30, 30);
    send(TouchRecord::Type::TOUCH_END, 30, 30);
    EXPECT_EQ(log, std::vector<std::string>{"touch"});
    area->dispose();
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30);
    EXPECT_FALSE(area->isTouched());
    // Disposal removes the area's listener itself; it does not merely mute the callbacks.
    EXPECT_EQ(EventDispatch::sharedInstance()->touchListenerCount(), 0);
}

TEST_F(TouchAreaTest, AnAreaBeneathAPushedBusGetsNothingUntilItIsPopped) {
    EventDispatch::pushSharedInstance();
    // Made after the push, so it listens on the new dispatcher, while the fixture's area stays on
    // the one beneath although both cover the same rectangle.
    auto overlay = TouchArea::rect(box, {0, 0, 100, 50});
    int overlay_touches = 0;
    overlay->onTouch = [&](TouchArea&) { ++overlay_touches; };
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30);
    send(TouchRecord::Type::TOUCH_END, 20, 30);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(overlay_touches, 1);
    EventDispatch::popSharedInstance();
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30);
    EXPECT_EQ(log, std::vector<std::string>{"touch"});
    // Still 1: the overlay's dispatcher went away with the pop, so the last touch reached the
    // fixture's area alone.
    EXPECT_EQ(overlay_touches, 1);
}

TEST_F(TouchAreaTest, AreaDisposedByAnEarlierListenerIsNotCalled) {
    auto first = TouchArea::rect(box, {0, 0, 100, 50});
    // Registered after `area`, so swap roles: a fresh area that the first one disposes.
    auto second = TouchArea::rect(box, {0, 0, 100, 50});
    bool secondCalled = false;
    // Runs in the middle of a dispatch, when `second` is still registered and due to be called, so
    // the dispatcher has to notice a removal made during its own loop.
    first->onTouch = [&](TouchArea&) { second->dispose(); };
    second->onTouch = [&](TouchArea&) { secondCalled = true; };
    send(TouchRecord::Type::TOUCH_BEGIN, 20, 30);
    EXPECT_FALSE(secondCalled);
}

} // namespace
} // namespace nubo
