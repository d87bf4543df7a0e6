#include <gtest/gtest.h>

#include <memory>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/Stage.h"

using namespace nubo;

namespace {

// A ring: outer radius 50, inner 25, centred at (0, 0). Drawn as two circles in one fill, so the
// inner one cuts a hole (even-odd).
std::shared_ptr<Shape> ring() {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(0x2EC4B6);
    s->graphics().drawCircle(0, 0, 50);
    s->graphics().drawCircle(0, 0, 25);
    s->graphics().endFill();
    return s;
}

// A round-capped line from (0, 0) to (100, 0), 10 wide.
std::shared_ptr<Shape> line() {
    auto s = std::make_shared<Shape>();
    s->graphics().lineStyle(10, 0x2B2D42, 1, LineCap::Round);
    s->graphics().moveTo(0, 0);
    s->graphics().lineTo(100, 0);
    return s;
}

} // namespace

struct HitCase {
    const char* what;
    Point global;
    bool byBounds;
    bool byShape;
};

class RingHit : public ::testing::TestWithParam<HitCase> {};

// The ring sits in a container at (200, 100) scaled by 2, so the point is converted on the way.
TEST_P(RingHit, ByBoundsAndByShape) {
    const HitCase& c = GetParam();
    Stage stage;
    auto holder = std::make_shared<DisplayContainer>();
    holder->setPosition(200, 100);
    holder->setScale(2);
    stage.addChild(holder);
    auto r = holder->addChild(ring());
    EXPECT_EQ(r->hitTestPoint(c.global.x, c.global.y, false), c.byBounds) << c.what;
    EXPECT_EQ(r->hitTestPoint(c.global.x, c.global.y, true), c.byShape) << c.what;
    // The container answers for its content the same way.
    EXPECT_EQ(holder->hitTestPoint(c.global.x, c.global.y, true), c.byShape) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RingHit,
                         ::testing::Values(HitCase{"in the hole", {200, 100}, true, false},
                                           HitCase{"on the band", {200 + 75, 100}, true, true},
                                           HitCase{"box corner outside the disc", {200 + 95, 100 + 95}, true, false},
                                           HitCase{"outside the box", {200 + 120, 100}, false, false}));

TEST(ShapeHit, NonZeroRingNeedsOppositeWindingForAHole) {
    // Same direction, non-zero: the inner circle does not cut a hole.
    Shape s;
    s.graphics().beginFill(0, 1, FillRule::NonZero);
    s.graphics().drawCircle(0, 0, 50);
    s.graphics().drawCircle(0, 0, 25);
    s.graphics().endFill();
    EXPECT_TRUE(s.hitTestContent({0, 0}));
    // Opposite direction through SVG data: a hole.
    Shape t;
    t.graphics().beginFill(0, 1, FillRule::NonZero);
    t.graphics().drawSvgPath("M-50 0 A50 50 0 1 0 50 0 A50 50 0 1 0 -50 0 Z M-25 0 A25 25 0 1 1 25 0 A25 25 0 1 1 -25 0 Z");
    t.graphics().endFill();
    EXPECT_FALSE(t.hitTestContent({0, 0}));
    EXPECT_TRUE(t.hitTestContent({0, 40}));
}

struct StrokeCase {
    const char* what;
    Point local;
    bool hit;
};

class StrokeHit : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeHit, WithinHalfTheWidthWithRoundCaps) {
    const StrokeCase& c = GetParam();
    EXPECT_EQ(line()->hitTestContent(c.local), c.hit) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, StrokeHit,
                         ::testing::Values(StrokeCase{"on the line", {50, 0}, true},
                                           StrokeCase{"at half the width", {50, 4.9}, true},
                                           StrokeCase{"beyond half the width", {50, 5.2}, false},
                                           StrokeCase{"inside the round cap", {-3, 3}, true},
                                           StrokeCase{"outside the cap corner", {-4.5, 4.5}, false}));

TEST(ShapeHit, HiddenChildrenDoNotHit) {
    Stage stage;
    auto c = std::make_shared<DisplayContainer>();
    stage.addChild(c);
    auto r = c->addChild(ring());
    r->setVisible(false);
    EXPECT_FALSE(c->hitTestPoint(40, 0, true));
}
