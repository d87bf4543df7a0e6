// Depth, 3D turns, perspective and masks written in the art format, as loaded and as drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/platform/display/Clip.h"

using namespace nubo;

namespace {

const std::filesystem::path kDepth = std::filesystem::path(ORVANE_TEST_FIXTURES) / "art" / "depth";

const ArtLibrary& library() {
    static ArtLibrary* lib = [] {
        auto* l = new ArtLibrary();
        l->loadDirectory(kDepth);
        return l;
    }();
    return *lib;
}

std::shared_ptr<Clip> at(const char* symbol, int frame) {
    auto clip = library().create(symbol);
    if (clip) clip->gotoAndStop(frame);
    return clip;
}

struct ValueCase {
    const char* symbol;
    int frame;
    const char* instance;
    const char* property;
    double expected;
};

class ArtDepthValues : public ::testing::TestWithParam<ValueCase> {};

} // namespace

TEST_P(ArtDepthValues, KeyframesSetDepthAndTurns) {
    const ValueCase& c = GetParam();
    auto clip = at(c.symbol, c.frame);
    ASSERT_TRUE(clip);
    auto obj = clip->find(c.instance);
    ASSERT_TRUE(obj) << c.instance;
    EXPECT_NEAR(*obj->getProperty(c.property), c.expected, 1e-9) << c.symbol << " frame " << c.frame << " " << c.property;
}

INSTANTIATE_TEST_SUITE_P(Cases, ArtDepthValues,
                         ::testing::Values(ValueCase{"Turning", 1, "card", "rotationY", 0},
                                           ValueCase{"Turning", 2, "card", "rotationY", 30},  // linear between keys
                                           ValueCase{"Turning", 3, "card", "rotationY", 60},
                                           ValueCase{"Turning", 3, "card", "rotationX", 0},
                                           ValueCase{"Turning", 3, "card", "z", 0},
                                           ValueCase{"Deep", 1, "card", "z", 240},
                                           ValueCase{"Holder", 1, "deep.card", "z", 240}));

TEST(ArtDepth, PerspectiveComesFromTheSymbolOrTheInstance) {
    auto turning = at("Turning", 1);
    ASSERT_TRUE(turning->hasPerspective());
    EXPECT_EQ(turning->vanishingPoint(), (Point{100, 100}));
    EXPECT_NEAR(turning->fieldOfView(), 90, 1e-9);

    auto alone = at("DeepCard", 1);
    EXPECT_FALSE(alone->hasPerspective());
    auto held = at("Holder", 1)->findAs<Clip>("deep");
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->hasPerspective());
    EXPECT_EQ(held->vanishingPoint(), (Point{0, 0}));
}

TEST(ArtDepth, MaskFollowsTheNamedInstanceFromFrameToFrame) {
    auto window = at("Window", 1);
    auto paint = window->find("paint");
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->mask(), window->find("hole"));
    window->gotoAndStop(2);
    // The same paint instance, masked by frame 2's hole (a new instance of that name).
    EXPECT_EQ(window->find("paint"), paint);
    ASSERT_TRUE(window->find("hole"));
    EXPECT_EQ(paint->mask(), window->find("hole"));
    window->gotoAndStop(1);
    EXPECT_EQ(paint->mask(), window->find("hole"));
}

namespace {

// Columns and rows holding at least half-covered pixels, inclusive; and whether any pixel was
// pure black (the mask's own fill, which must not show).
struct Ink {
    int l = -1, t = -1, r = -1, b = -1;
    bool black = false;
};
Ink inkOf(const CairoRenderer& r) {
    Ink ink;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const std::uint32_t p = r.pixel(x, y);
            if ((p >> 24) < 128) continue;
            if ((p & 0xFFFFFF) == 0) ink.black = true;
            if (ink.l < 0 || x < ink.l) ink.l = x;
            if (ink.t < 0 || y < ink.t) ink.t = y;
            ink.r = std::max(ink.r, x);
            ink.b = std::max(ink.b, y);
        }
    return ink;
}

struct DrawCase {
    const char* what;
    const char* symbol;
    int frame;
    int l, t, r, b;  // expected box, within a few pixels
    int tolerance;
};

class ArtDepthDrawn : public ::testing::TestWithParam<DrawCase> {};

} // namespace

TEST_P(ArtDepthDrawn, RendererShowsWhatTheArtSays) {
    const DrawCase& c = GetParam();
    auto clip = at(c.symbol, c.frame);
    ASSERT_TRUE(clip);
    CairoRenderer r(200, 200, 1.0);
    r.render(*clip);
    Ink ink = inkOf(r);
    EXPECT_FALSE(ink.black) << c.what << ": a mask is not drawn itself";
    EXPECT_NEAR(ink.l, c.l, c.tolerance) << c.what;
    EXPECT_NEAR(ink.t, c.t, c.tolerance) << c.what;
    EXPECT_NEAR(ink.r, c.r, c.tolerance) << c.what;
    EXPECT_NEAR(ink.b, c.b, c.tolerance) << c.what;
}

// Field of view 90 over 480 units: focal length 240, so z = 240 halves the size toward the
// vanishing point. A 60 degree turn about y brings one edge 43 units nearer (x 1.22: right
// edge at 130.5, 36.6 tall either side) and takes the other as far away (x 0.85: left edge at 78.8).
INSTANTIATE_TEST_SUITE_P(
    Cases, ArtDepthDrawn,
    ::testing::Values(DrawCase{"flat card", "Turning", 1, 50, 70, 149, 129, 1},
                      DrawCase{"turned card", "Turning", 3, 79, 64, 130, 136, 1},
                      DrawCase{"deep card, symbol perspective", "Deep", 1, 75, 85, 124, 114, 1},
                      DrawCase{"deep card, instance perspective", "Holder", 1, 75, 85, 124, 114, 1},
                      DrawCase{"masked paint", "Window", 1, 50, 50, 149, 149, 1},
                      DrawCase{"masked paint, next mask", "Window", 2, 0, 0, 39, 39, 1}));
