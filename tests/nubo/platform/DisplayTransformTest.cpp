/*
 * Checks how position, scale and rotation combine through nested containers, and what follows from
 * that for points, bounds, sizes and visibility. Most transform tests use a fixed chain of stage,
 * outer, inner and leaf, set values on the two containers and compare the leaf's coordinates in
 * another space. The remaining tests build small trees of filled boxes to check united bounds,
 * scale derived from a size, properties set by name, and whether ancestors let an object show.
 */
#include <gtest/gtest.h>

#include <memory>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/Stage.h"

using namespace nubo;

namespace {

// The x and y place the rectangle inside the shape's own coordinates; the shape's position stays
// at the origin. Its bounds in its own space therefore start at (x, y).
std::shared_ptr<Shape> box(double x, double y, double w, double h) {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(x, y, w, h);
    s->graphics().endFill();
    return s;
}

// The tolerance absorbs rounding, such as the cosine of 90 degrees not coming out as exactly 0.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 1e-6);
    EXPECT_NEAR(r.y, y, 1e-6);
    EXPECT_NEAR(r.width, w, 1e-6);
    EXPECT_NEAR(r.height, h, 1e-6);
}

// The leaf gets no transform of its own, so its space coincides with inner's and each difference
// comes from the two containers.
struct Chain {
    Stage stage{960, 640};
    std::shared_ptr<DisplayContainer> outer = std::make_shared<DisplayContainer>();
    std::shared_ptr<DisplayContainer> inner = std::make_shared<DisplayContainer>();
    std::shared_ptr<Shape> leaf = box(0, 0, 10, 20);
    Chain() {
        stage.addChild(outer);
        outer->addChild(inner);
        inner->addChild(leaf);
    }
};

} // namespace

struct TransformCase {
    const char* what;
    double outerX, outerY, outerScale, outerRotation;
    double innerX, innerY, innerScaleX, innerScaleY, innerRotation;
    Point local;
    Point global;
};

class NestedTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(NestedTransform, LocalToGlobalAndBack) {
    const TransformCase& c = GetParam();
    Chain t;
    t.outer->setPosition(c.outerX, c.outerY);
    t.outer->setScale(c.outerScale);
    t.outer->setRotation(c.outerRotation);
    t.inner->setPosition(c.innerX, c.innerY);
    t.inner->setScaleX(c.innerScaleX);
    t.inner->setScaleY(c.innerScaleY);
    t.inner->setRotation(c.innerRotation);
    Point g = t.leaf->localToGlobal(c.local);
    EXPECT_NEAR(g.x, c.global.x, 1e-9) << c.what;
    EXPECT_NEAR(g.y, c.global.y, 1e-9) << c.what;
    // Starts from the expected global point, not from the computed one, so an error in the forward
    // direction cannot cancel out here.
    Point back = t.leaf->globalToLocal(c.global);
    EXPECT_NEAR(back.x, c.local.x, 1e-9) << c.what;
    EXPECT_NEAR(back.y, c.local.y, 1e-9) << c.what;
}

// Each container scales, then rotates, then moves, and the inner one applies first. For the
// rotated parent, the offset (10, 0) turns to (0, 10) and the move by (100, 100) gives (100, 110).
// For the mirror, 10 * -1 + 50 = 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestedTransform,
    ::testing::Values(
        TransformCase{"identity", 0, 0, 1, 0, 0, 0, 1, 1, 0, {3, 4}, {3, 4}},
        TransformCase{"moves add up", 10, 20, 1, 0, 5, 6, 1, 1, 0, {1, 1}, {16, 27}},
        // A scene at display scale 2: nominal (100, 50) shows at device pixel (200, 100).
        TransformCase{"outer scale applies to inner move", 0, 0, 2, 0, 100, 50, 1, 1, 0, {0, 0}, {200, 100}},
        // Scale happens before rotation: (1, 0) scaled to (3, 0), turned 90 degrees to (0, 3).
        TransformCase{"scale then rotate", 0, 0, 1, 0, 0, 0, 3, 1, 90, {1, 0}, {0, 3}},
        TransformCase{"rotated parent turns child offset", 100, 100, 1, 90, 10, 0, 1, 1, 0, {0, 0}, {100, 110}},
        TransformCase{"negative scale mirrors", 50, 0, 1, 0, 0, 0, -1, 1, 0, {10, 5}, {40, 5}}));

TEST(DisplayBounds, InEverySpaceThroughScaledRotatedContainers) {
    Chain t;
    t.outer->setPosition(100, 50);
    t.outer->setScale(2);
    t.inner->setRotation(90);
    // The 10 x 20 box turned 90 degrees spans x -20..0, y 0..10 in outer's space.
    expectRect(t.leaf->getBounds(t.leaf.get()), 0, 0, 10, 20);
    expectRect(t.leaf->getBounds(t.inner.get()), 0, 0, 10, 20);
    expectRect(t.leaf->getBounds(t.outer.get()), -20, 0, 20, 10);
    // A null target means global space. Doubling x -20..0 and y 0..10 and adding (100, 50) gives x
    // 60..100 and y 50..70, a 40 x 20 box.
    expectRect(t.leaf->getBounds(nullptr), 60, 50, 40, 20);
    expectRect(t.outer->getBounds(&t.stage), 60, 50, 40, 20);
    // A sibling's space: through the stage and back down.
    auto other = std::make_shared<DisplayContainer>();
    // Placed exactly at the box's global corner, so the result there must start at (0, 0).
    other->setPosition(60, 50);
    t.stage.addChild(other);
    expectRect(t.leaf->getBounds(other.get()), 0, 0, 40, 20);
}

TEST(DisplayBounds, ContainerUnitesVisibleChildrenOnly) {
    auto c = std::make_shared<DisplayContainer>();
    auto a = c->addChild(box(-50, -20, 10, 10));
    auto b = c->addChild(box(30, 0, 20, 20));
    // The boxes span x -50..-40 and 30..50, y -20..-10 and 0..20, so the union is 100 wide and 40
    // high.
    expectRect(c->getBounds(c.get()), -50, -20, 100, 40);
    b->setVisible(false);
    expectRect(c->getBounds(c.get()), -50, -20, 10, 10);
    a->removeFromParent();
    // The container still holds b, but a hidden child adds nothing.
    EXPECT_TRUE(c->getBounds(c.get()).isEmpty());
}

TEST(DisplayBounds, StrokeWidensTheBox) {
    auto s = std::make_shared<Shape>();
    s->graphics().lineStyle(4, 0);
    s->graphics().moveTo(0, 0);
    s->graphics().lineTo(10, 0);
    // Half of the width of 4 is added on every side, at the line's ends too: 10 + 2 + 2 = 14 long.
    expectRect(s->getBounds(s.get()), -2, -2, 14, 4);
}

TEST(DisplaySize, WidthAndHeightSetTheScale) {
    auto s = box(0, 0, 10, 20);
    s->setWidth(30);
    // The scale is the wanted size over the unscaled content's size: 30 / 10 = 3, and below 10 /
    // 20 = 0.5 for the height.
    EXPECT_DOUBLE_EQ(s->scaleX(), 3);
    EXPECT_DOUBLE_EQ(s->width(), 30);
    EXPECT_TRUE(s->setProperty("height", 10));
    EXPECT_DOUBLE_EQ(s->scaleY(), 0.5);
    auto empty = std::make_shared<DisplayContainer>();
    empty->setWidth(50);  // nothing to size: the scale stays
    EXPECT_DOUBLE_EQ(empty->scaleX(), 1);
}

TEST(DisplayProperties, TweenTargetByName) {
    auto s = box(0, 0, 10, 10);
    for (const char* name : {"x", "y", "z", "scaleX", "scaleY", "rotation", "rotationX", "rotationY", "rotationZ", "alpha"}) {
        EXPECT_TRUE(s->setProperty(name, 0.5)) << name;
        EXPECT_DOUBLE_EQ(*s->getProperty(name), 0.5) << name;
    }
    EXPECT_DOUBLE_EQ(s->rotation(), 0.5);  // rotationZ is rotation
    // An unknown name is reported by false on setting and by an empty optional on reading, not by
    // an exception.
    EXPECT_FALSE(s->setProperty("progress", 1));
    EXPECT_FALSE(s->getProperty("progress").has_value());
}

struct ShownCase {
    const char* what;
    bool onStage;
    bool parentVisible;
    double parentAlpha;
    bool selfVisible;
    bool shown;
};

class ShownOnSurface : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownOnSurface, AncestorChain) {
    const ShownCase& c = GetParam();
    Stage stage;
    auto parent = std::make_shared<DisplayContainer>();
    auto self = parent->addChild(box(0, 0, 1, 1));
    // Without this step the parent is the top of the tree, and even a fully visible object counts
    // as not shown.
    if (c.onStage) stage.addChild(parent);
    parent->setVisible(c.parentVisible);
    parent->setAlpha(c.parentAlpha);
    self->setVisible(c.selfVisible);
    EXPECT_EQ(self->isShownOnSurface(), c.shown) << c.what;
}

// Each failing case breaks one condition of the first. The two alpha cases bracket the cutoff:
// 0.005 hides the child although its own alpha is untouched, while 0.01 still shows it.
INSTANTIATE_TEST_SUITE_P(Cases, ShownOnSurface,
                         ::testing::Values(ShownCase{"all shown", true, true, 1, true, true},
                                           ShownCase{"not on a stage", false, true, 1, true, false},
                                           ShownCase{"hidden parent", true, false, 1, true, false},
                                           ShownCase{"parent alpha 0.005", true, true, 0.005, true, false},
                                           ShownCase{"parent alpha 0.01", true, true, 0.01, true, true},
                                           ShownCase{"hidden self", true, true, 1, false, false}));
