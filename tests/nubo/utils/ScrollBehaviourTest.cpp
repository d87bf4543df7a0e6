/*
 * Checks how ScrollBehaviour turns finger movement into a list offset: dragging, resistance past
 * the ends, flinging and gliding to rest. Touches go through the shared EventDispatch to a
 * TouchArea, whose handler feeds the behaviour. The behaviour sets a target offset, and each
 * tick() moves the offset closer until the target is cleared. Time comes from a manual clock, so
 * the speed of a swipe is exact.
 */
#include "nubo/utils/ScrollBehaviour.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/host/Clock.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/host/TouchRecord.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/TouchArea.h"

namespace nubo {
namespace {

// A list of 100 x `content` units in a view of 100 x `view`, touched through a real area.
class ScrollBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventDispatch::resetShared();
        clock = std::make_shared<ManualClock>(1000);
        Clock::setCurrent(clock);
        stage->addChild(box);
        area = TouchArea::rect(box, {0, 0, 480, 320});
        scroll = std::make_unique<ScrollBehaviour>(area);
        scroll->onUpdate = [this](ScrollBehaviour& s) { updates.push_back(s.offset().y); };
    }
    void TearDown() override {
        // Destroyed first, because this takes its handler off the touch area while the dispatcher
        // is still there.
        scroll.reset();
        Clock::setCurrent(nullptr);
        EventDispatch::resetShared();
    }
    void send(TouchRecord::Type type, double y) {
        // The finger stays at x = 50, so there is no sideways movement. The time stamp is read
        // from the manual clock, which makes clock->advance the only thing that sets a swipe's
        // speed.
        EventDispatch::sharedInstance()->dispatchTouch({type, {50, y}, 0, clock->millisecondsSinceStart()});
    }
    // Finger down at y0, moved to y1 after ms milliseconds, lifted there.
    void swipe(double y0, double y1, double ms) {
        send(TouchRecord::Type::TOUCH_BEGIN, y0);
        clock->advance(ms);
        // A tap sends no move. Move and lift carry the same time, so ms is the whole length of the
        // gesture.
        if (y1 != y0) send(TouchRecord::Type::TOUCH_MOVE, y1);
        send(TouchRecord::Type::TOUCH_END, y1);
    }
    void settle() {
        // The limit of 400 ticks turns an offset that never settles into a failed check instead of
        // an endless loop.
        for (int i = 0; i < 400 && scroll->targetOffset(); ++i) scroll->tick();
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(480, 320);
    std::shared_ptr<DisplayContainer> box = std::make_shared<DisplayContainer>();
    std::shared_ptr<TouchArea> area;
    std::unique_ptr<ScrollBehaviour> scroll;
    std::vector<double> updates;
};

TEST_F(ScrollBehaviourTest, DragsFlingsAndSettlesInsideTheExtent) {
    struct Case {
        const char* what;
        double content, view;
        double start;             // offset before the touch
        double from, to, ms;      // the swipe (finger y, surface units)
        bool enabled;
        double rest;              // where the offset settles
    };
    // The offset grows as the finger goes up. A fast swipe from 300 to 200 scrolls 100 and then
    // flings on by twice the view: 100 + 2 * 290 = 680. Starting from 300 the sum is 980, held to
    // the extent of 1000 - 290 = 710. The slow drag covers 200 units at 0.1 per ms, too slow to
    // fling.
    const Case cases[] = {
        // Content 300 in a view of 290: at most 10 to scroll.
        {"slow drag far down stops at the extent", 300, 290, 0, 200, 0, 2000, true, 10},
        {"no larger than the view never scrolls", 290, 290, 0, 200, 0, 2000, true, 0},
        {"drag past the start eases back", 1000, 290, 0, 100, 140, 1000, true, 0},
        // 1 unit per ms up the screen: 580 further, clamped to 710.
        {"fling of two view sizes", 1000, 290, 0, 300, 200, 100, true, 680},
        {"fling clamped to the extent", 1000, 290, 300, 300, 200, 100, true, 710},
        {"tap without time neither flings nor fails", 1000, 290, 50, 120, 120, 0, true, 50},
        {"disabled ignores touches", 1000, 290, 50, 300, 200, 100, false, 50},
    };
    for (const Case& c : cases) {
        // Each row gets a new behaviour and clock. The framework also calls SetUp before the loop
        // and TearDown after it, so both must stand being run twice in a row.
        SetUp();
        scroll->setExtent({100, c.content}, {100, c.view});
        scroll->scrollTo(0, static_cast<int>(c.start));
        scroll->enabled = c.enabled;
        swipe(c.from, c.to, c.ms);
        settle();
        EXPECT_NEAR(scroll->offset().y, c.rest, 1e-9) << c.what;
        EXPECT_FALSE(scroll->targetOffset()) << c.what;
        EXPECT_EQ(scroll->offset().x, 0) << c.what;
        TearDown();
    }
}

TEST_F(ScrollBehaviourTest, ExtentIsContentLessViewAndLeavesTheOffset) {
    scroll->scrollTo(0, 40);
    scroll->setExtent({100, 300}, {100, 290});
    EXPECT_EQ(scroll->extent(), (Point{0, 10}));
    EXPECT_FALSE(scroll->scrollsHorizontally());
    EXPECT_TRUE(scroll->scrollsVertically());
    // An offset beyond the new extent of 10 is not pulled back by setExtent itself.
    EXPECT_EQ(scroll->offset().y, 40);
}

TEST_F(ScrollBehaviourTest, PastTheStartTheContentFollowsAQuarterOfTheFinger) {
    scroll->setExtent({100, 1000}, {100, 290});
    send(TouchRecord::Type::TOUCH_BEGIN, 100);
    clock->advance(500);
    send(TouchRecord::Type::TOUCH_MOVE, 140);
    ASSERT_TRUE(scroll->targetOffset());
    // The finger moved 40 down from offset 0, and a quarter of that goes past the start.
    EXPECT_DOUBLE_EQ(scroll->targetOffset()->y, -10);
    // Held down, each tick closes 80 % of the way.
    scroll->tick();
    EXPECT_DOUBLE_EQ(scroll->offset().y, -8);
    // And past the far end the same.
    scroll->scrollTo(0, 710);
    // Lifting and touching again makes the next drag count from 710; its 40 units up then add 10.
    send(TouchRecord::Type::TOUCH_END, 140);
    send(TouchRecord::Type::TOUCH_BEGIN, 200);
    send(TouchRecord::Type::TOUCH_MOVE, 160);
    EXPECT_DOUBLE_EQ(scroll->targetOffset()->y, 720);
}

TEST_F(ScrollBehaviourTest, AfterReleaseItGlidesAFifthOfTheWayPerFrame) {
    scroll->setExtent({100, 1000}, {100, 290});
    swipe(300, 200, 1000);  // 0.1 units per ms: no fling
    ASSERT_EQ(scroll->targetOffset()->y, 100);
    // Drops what the swipe itself reported, leaving only the two ticks.
    updates.clear();
    scroll->tick();
    scroll->tick();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_DOUBLE_EQ(updates[0], 20);
    // A fifth of the remaining way, not of the whole: 100 left gives 20, then 80 left gives 16
    // more. While the finger is down a tick covers four fifths instead.
    EXPECT_DOUBLE_EQ(updates[1], 36);
}

TEST_F(ScrollBehaviourTest, DisablingDuringAGlideLetsItFinish) {
    scroll->setExtent({100, 1000}, {100, 290});
    swipe(300, 200, 1000);
    scroll->tick();
    scroll->enabled = false;
    // Fast enough to fling if it were taken; the glide must still end at the first swipe's 100.
    swipe(300, 100, 100);
    settle();
    EXPECT_DOUBLE_EQ(scroll->offset().y, 100);
}

TEST_F(ScrollBehaviourTest, ReleasedAreaHandlersDoNotOutliveTheBehaviour) {
    scroll.reset();
    EXPECT_FALSE(area->onTouch);
    // Touches on the area must do nothing now, as the behaviour they would have reached is gone.
    send(TouchRecord::Type::TOUCH_BEGIN, 100);
    send(TouchRecord::Type::TOUCH_END, 100);
}

} // namespace
} // namespace nubo
