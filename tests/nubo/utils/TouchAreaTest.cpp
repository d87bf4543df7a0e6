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
        EventDispatch::resetShared();
        clock = std::make_shared<ManualClock>(1000);
        Clock::setCurrent(clock);
        // A 100 x 50 area at local (0, 0) of a container placed at (10, 20).
        area = TouchArea::rect(box, {0, 0, 100, 50});
        stage->addChild(box);
        box->setPosition(10, 20);
        area->onTouch = [this](TouchArea&) { log.push_back("touch"); };
        area->onDrag = [this](TouchArea& a) {
            log.push_back("drag " + std::to_string(int(a.dragDistance()->x)) + "," +
                          std::to_string(int(a.moveDistance()->x)));
        };
        area->onRelease = [this](TouchArea& a) {
            log.push_back(std::string("release") + (a.isTouched() ? " touched" : ""));
        };
    }
    void TearDown() override {
        Clock::setCurrent(nullptr);
        EventDispatch::resetShared();
    }
    void send(const std::string& type, double x, double y, int id = 0) {
        TouchRecord r{type, x, y, id, {x, y}};
        EventDispatch::sharedInstance()->dispatch(type, r);
    }
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(480, 320);
    std::shared_ptr<DisplayContainer> box = std::make_shared<DisplayContainer>();
    std::shared_ptr<TouchArea> area;
    std::vector<std::string> log;
};

TEST_F(TouchAreaTest, BeginMoveEndReportDistancesInLocalUnits) {
    send(TouchRecord::BEGIN, 20, 30);
    EXPECT_TRUE(area->isTouched());
    EXPECT_EQ(area->touchStartPosition(), (Point{10, 10}));
    EXPECT_FALSE(area->dragDistance());
    clock->advance(10);
    send(TouchRecord::MOVE, 40, 30);
    EXPECT_EQ(area->dragVelocity(), (Point{2, 0}));
    clock->advance(10);
    send(TouchRecord::MOVE, 45, 30);
    EXPECT_EQ(area->lastTouchPosition(), (Point{35, 10}));
    send(TouchRecord::END, 200, 30);  // outside: still a release of the touch in progress
    EXPECT_EQ(log, (std::vector<std::string>{"touch", "drag 20,20", "drag 25,5", "release touched"}));
    EXPECT_FALSE(area->isTouched());
    EXPECT_FALSE(area->isTouchOver());
    EXPECT_FALSE(area->touchStartPosition() || area->dragDistance() || area->dragVelocity() ||
                 area->lastTouchPosition() || area->moveDistance());
    EXPECT_EQ(area->touchStartTime(), 0);
    EXPECT_EQ(area->touchPosition(), (Point{190, 10}));
}

TEST_F(TouchAreaTest, ATouchThatStartsOutsideIsNeverReportedButIsFollowed) {
    send(TouchRecord::BEGIN, 5, 30);
    send(TouchRecord::MOVE, 50, 30);
    EXPECT_TRUE(area->isTouchOver());
    EXPECT_FALSE(area->isTouched());
    send(TouchRecord::END, 50, 30);
    EXPECT_TRUE(area->isTouchOver());
    EXPECT_TRUE(log.empty());
}

struct EdgeCase {
    double localX, localY;
    bool inside;
    friend std::ostream& operator<<(std::ostream& o, const EdgeCase& c) { return o << c.localX << "," << c.localY; }
};

class RectEdges : public TouchAreaTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(RectEdges, LeftAndTopInsideRightAndBottomOutside) {
    send(TouchRecord::BEGIN, 10 + GetParam().localX, 20 + GetParam().localY);
    EXPECT_EQ(area->isTouched(), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Edges, RectEdges,
                         ::testing::Values(EdgeCase{0, 0, true}, EdgeCase{99.9, 49.9, true}, EdgeCase{100, 10, false},
                                           EdgeCase{10, 50, false}, EdgeCase{-0.1, 10, false}));

TEST_F(TouchAreaTest, ASecondFingerDownOutsideKeepsTheFirstTouch) {
    send(TouchRecord::BEGIN, 20, 30, 1);
    send(TouchRecord::BEGIN, 300, 300, 2);
    EXPECT_TRUE(area->isTouched());
    send(TouchRecord::MOVE, 300, 290, 2);
    EXPECT_EQ(area->dragDistance(), (Point{280, 260}));
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(TouchAreaTest, ReleaseWithoutElapsedTimeHasNoVelocity) {
    std::optional<Point> velocity{Point{1, 1}};
    area->onRelease = [&](TouchArea& a) { velocity = a.dragVelocity(); };
    send(TouchRecord::BEGIN, 20, 30);
    send(TouchRecord::END, 60, 30);
    EXPECT_FALSE(velocity);
}

TEST_F(TouchAreaTest, CancelledAndDisposedAreasReportNothing) {
    send(TouchRecord::BEGIN, 20, 30);
    area->cancelTouch();
    send(TouchRecord::MOVE, 30, 30);
    send(TouchRecord::END, 30, 30);
    EXPECT_EQ(log, std::vector<std::string>{"touch"});
    area->dispose();
    send(TouchRecord::BEGIN, 20, 30);
    EXPECT_FALSE(area->isTouched());
    EXPECT_EQ(EventDispatch::sharedInstance()->listenerCount(TouchRecord::BEGIN), 0);
}

TEST_F(TouchAreaTest, AreaDisposedByAnEarlierListenerIsNotCalled) {
    auto first = TouchArea::rect(box, {0, 0, 100, 50});
    // Registered after `area`, so swap roles: a fresh area that the first one disposes.
    auto second = TouchArea::rect(box, {0, 0, 100, 50});
    bool secondCalled = false;
    first->onTouch = [&](TouchArea&) { second->dispose(); };
    second->onTouch = [&](TouchArea&) { secondCalled = true; };
    send(TouchRecord::BEGIN, 20, 30);
    EXPECT_FALSE(secondCalled);
}

} // namespace
} // namespace nubo
