/*
 * Checks how a container with a perspective projects a child that has depth or is turned about the
 * y axis. A shared fixture puts one 20-unit square into such a container, and the tests compare
 * transforms, bounds and hit tests with the projection worked out by hand. A point at depth z
 * moves toward the vanishing point by the factor f / (f + z), with f the focal length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/Stage.h"

using namespace nubo;

namespace {

constexpr double kFocal = 500;
// Given in the container's own coordinates; it lies off the origin so that y must shift with depth
// too.
const Point kVanish{0, -190};

struct Field {
    Stage stage{960, 640};
    std::shared_ptr<DisplayContainer> field = std::make_shared<DisplayContainer>();
    std::shared_ptr<Shape> thing = std::make_shared<Shape>();
    Field() {
        stage.addChild(field);
        field->setPerspectiveFocalLength(kVanish, kFocal);
        thing->graphics().beginFill(0);
        // Centred on the shape's origin, so the position set by a test is the middle of the
        // square.
        thing->graphics().drawRect(-10, -10, 20, 20);
        thing->graphics().endFill();
        field->addChild(thing);
    }
};

} // namespace

struct DepthCase {
    const char* what;
    double x, y, z;
    Point local;
    Point expected;  // in the field's coordinates
};

class PerspectiveDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(PerspectiveDepth, PositionAndSizeScaleTowardTheVanishingPoint) {
    const DepthCase& c = GetParam();
    Field f;
    f.thing->setPosition(c.x, c.y);
    f.thing->setZ(c.z);
    // For the far case, x is (100 + 10) * 0.5 = 55 and y is -190 + (0 + 190) * 0.5 = -95.
    Point p = f.thing->transformTo(f.field.get()).apply(c.local);
    EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.what;
    EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.what;
    // The way back lands on the same local point.
    Point back = f.thing->transformTo(f.field.get()).inverted().apply(p);
    EXPECT_NEAR(back.x, c.local.x, 1e-9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerspectiveDepth,
    ::testing::Values(DepthCase{"z 0 is the plane itself", 100, 0, 0, {10, 0}, {110, 0}},
                      // f / (f + z) = 0.5: halfway to the vanishing point, half size.
                      DepthCase{"far: half size", 100, 0, 500, {10, 0}, {55, -95}},
                      // f / (f + z) = 2: nearer and larger.
                      DepthCase{"near: double size", 100, 0, -250, {10, 0}, {220, 190}}));

TEST(Perspective, BoundsAndHitTestFollowTheProjection) {
    Field f;
    f.field->setPosition(480, 320);
    f.thing->setPosition(100, 0);
    f.thing->setZ(500);
    // The 20-unit box at half size around (50, -95) in the field.
    Rect b = f.thing->getBounds(f.field.get());
    EXPECT_NEAR(b.x, 45, 1e-9);
    EXPECT_NEAR(b.width, 10, 1e-9);
    EXPECT_NEAR(b.y, -100, 1e-9);
    // The square covers x 45 to 55 in the field, so 53 hits and 58 misses. Without projection it
    // would span 90 to 110 and both would miss.
    EXPECT_TRUE(f.thing->hitTestPoint(480 + 53, 320 - 95, true));
    EXPECT_FALSE(f.thing->hitTestPoint(480 + 58, 320 - 95, true));  // beyond the projected box
}

TEST(Perspective, BehindTheEyeIsNotShownOrHit) {
    Field f;
    // Here f + z is -10, so the plain formula would give a factor of -50, a mirrored and enlarged
    // picture. Such content has to be dropped instead.
    f.thing->setZ(-kFocal - 10);
    EXPECT_TRUE(f.thing->getBounds(f.field.get()).isEmpty());
    EXPECT_FALSE(f.thing->hitTestPoint(0, 0, true));
}

TEST(Perspective, TurnAboutYIsATrueProjection) {
    Field f;
    f.thing->setRotationY(60);
    Homography h = f.thing->transformTo(f.field.get());
    // The factor changes along the turned shape, which no affine matrix can express.
    EXPECT_FALSE(h.isAffine());
    // Local (10, 0) turns to X = 10 cos 60, Z = -10 sin 60, then projects.
    double X = 10 * std::cos(std::numbers::pi / 3), Z = -10 * std::sin(std::numbers::pi / 3);
    // Z is about -8.66, so s is about 1.0176 and the point lands near (5.09, 3.35).
    double s = kFocal / (kFocal + Z);
    Point p = h.apply(Point{10, 0});
    EXPECT_NEAR(p.x, kVanish.x + (X - kVanish.x) * s, 1e-9);
    EXPECT_NEAR(p.y, kVanish.y + (0 - kVanish.y) * s, 1e-9);
}

TEST(Perspective, WithoutAProjectingAncestorDepthIsIgnored) {
    DisplayContainer plain;
    auto s = std::make_shared<Shape>();
    plain.addChild(s);
    s->setPosition(100, 0);
    s->setZ(500);
    Point p = s->transformTo(&plain).apply(Point{10, 0});
    // Depth 500 would bring x to 55 under the projection used above; here it stays at 100 + 10.
    EXPECT_NEAR(p.x, 110, 1e-9);
}

TEST(Perspective, FieldOfViewGivesTheFocalLength) {
    DisplayContainer c;
    c.setPerspective({0, 0}, 90);
    // Half the 480-unit plane over tan(45 degrees).
    EXPECT_NEAR(c.focalLength(), 240, 1e-9);
    EXPECT_NEAR(c.fieldOfView(), 90, 1e-9);
}
