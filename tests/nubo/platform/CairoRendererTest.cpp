#include "nubo/platform/vector/CairoRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"

namespace nubo {
namespace {

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;

std::shared_ptr<Shape> square(double x, double y, double side, std::uint32_t color) {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(color);
    s->graphics().drawRect(x, y, side, side);
    s->graphics().endFill();
    return s;
}

// The box of pixels at least half covered, as (left, top, right, bottom) inclusive; -1 when none.
struct Box {
    int l = -1, t = -1, r = -1, b = -1;
};
Box coverage(const CairoRenderer& r, int column = -1) {
    Box box;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            if (column >= 0 && x != column) continue;
            if ((r.pixel(x, y) >> 24) < 128) continue;
            if (box.l < 0 || x < box.l) box.l = x;
            if (box.t < 0 || y < box.t) box.t = y;
            box.r = std::max(box.r, x);
            box.b = std::max(box.b, y);
        }
    return box;
}

bool near(std::uint32_t argb, std::uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = (argb >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > tolerance) return false;
    }
    return true;
}

TEST(CairoRenderer, SquareLandsAtDeviceScale) {
    auto root = std::make_shared<DisplayContainer>();
    root->addChild(square(10, 10, 20, kRed));
    CairoRenderer r(100, 100, 2.0);
    ASSERT_TRUE(r.render(*root));
    // 10..30 units are 20..60 device pixels.
    EXPECT_EQ(r.pixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(r.pixel(59, 59), 0xFFFF0000u);
    EXPECT_EQ(r.pixel(19, 30), 0u);
    EXPECT_EQ(r.pixel(60, 30), 0u);
    EXPECT_EQ(r.pixel(30, 60), 0u);
}

TEST(CairoRenderer, HalfAlphaBlendsOverTheBackground) {
    auto root = std::make_shared<DisplayContainer>();
    auto s = square(0, 0, 10, kRed);
    s->setAlpha(0.5);
    root->addChild(s);
    CairoRenderer r(10, 10);
    r.setBackground(0xFFFFFFFF);
    r.render(*root);
    EXPECT_TRUE(near(r.pixel(5, 5), 0xFFFF8080)) << std::hex << r.pixel(5, 5);
}

TEST(CairoRenderer, NestedAlphasMultiply) {
    auto root = std::make_shared<DisplayContainer>();
    auto group = std::make_shared<DisplayContainer>();
    group->setAlpha(0.5);
    auto s = square(0, 0, 10, kBlue);
    s->setAlpha(0.5);
    group->addChild(s);
    root->addChild(group);
    CairoRenderer r(10, 10);
    r.render(*root);
    EXPECT_NEAR(static_cast<int>(r.pixel(5, 5) >> 24), 64, 2);
}

TEST(CairoRenderer, ShapeMaskIsAClipRegion) {
    auto root = std::make_shared<DisplayContainer>();
    auto content = square(0, 0, 100, kGreen);
    auto mask = std::make_shared<Shape>();
    mask->graphics().beginFill(0);
    mask->graphics().drawCircle(25, 50, 20);
    mask->graphics().endFill();
    root->addChild(content);
    root->addChild(mask);
    content->setMask(mask);
    CairoRenderer r(100, 100);
    r.render(*root);
    EXPECT_EQ(r.pixel(25, 50), 0xFF00FF00u);   // inside the circle
    EXPECT_EQ(r.pixel(75, 50), 0u);            // outside: hidden, and the mask itself is not drawn
    EXPECT_EQ(r.pixel(25, 10), 0u);
}

TEST(CairoRenderer, BitmapAlphaMasksPixelByPixel) {
    auto root = std::make_shared<DisplayContainer>();
    auto picture = std::make_shared<Bitmap>(std::make_shared<BitmapData>(40, 20, true, 0xFF0000FF));
    // A 2 x 1 mask stretched over the picture: left pixel opaque, right one clear.
    auto maskData = std::make_shared<BitmapData>(2, 1, true, 0);
    maskData->setPixel32(0, 0, 0xFFFFFFFF);
    auto mask = std::make_shared<Bitmap>(maskData, false);
    mask->setScaleX(20);
    mask->setScaleY(20);
    mask->setVisible(false);  // a mask works while invisible
    root->addChild(picture);
    root->addChild(mask);
    picture->setMask(mask);
    CairoRenderer r(40, 20);
    r.render(*root);
    EXPECT_EQ(r.pixel(5, 10), 0xFF0000FFu);
    EXPECT_EQ(r.pixel(18, 10), 0xFF0000FFu);
    EXPECT_EQ(r.pixel(22, 10), 0u);
    EXPECT_EQ(r.pixel(35, 10), 0u);
}

struct CoarseMaskCase {
    const char* what;
    bool bitmapContent;  // a bitmap is masked straight from its pixels, anything else as a group
    bool smoothing;
    double rotation;     // a turned mask takes the general way
};

class CoarseMask : public ::testing::TestWithParam<CoarseMaskCase> {};

// A 4 x 1 mask (clear, opaque, opaque, clear) scaled by 16 over a 64 x 16 picture. Smoothed,
// the opacity ramps linearly between the mask's pixel centres; unsmoothed it shows blocks.
TEST_P(CoarseMask, ScaledUpMaskRampsWhenSmoothedAndShowsBlocksWhenNot) {
    const auto& c = GetParam();
    auto root = std::make_shared<DisplayContainer>();
    std::shared_ptr<DisplayObject> picture;
    if (c.bitmapContent) {
        picture = std::make_shared<Bitmap>(std::make_shared<BitmapData>(64, 16, true, 0xFFFF0000));
    } else {
        picture = square(0, 0, 64, kRed);
    }
    auto maskData = std::make_shared<BitmapData>(4, 1, true, 0);
    maskData->setPixel32(1, 0, 0xFFFFFFFF);
    maskData->setPixel32(2, 0, 0xFFFFFFFF);
    auto mask = std::make_shared<Bitmap>(maskData, c.smoothing);
    mask->setScale(16);
    if (c.rotation != 0) {
        // Turned a full half circle about the middle of its row: the same coverage, but not upright.
        mask->setRotation(c.rotation);
        mask->setPosition(64, 16);
    }
    mask->setVisible(false);
    root->addChild(picture);
    root->addChild(mask);
    picture->setMask(mask);
    CairoRenderer r(64, 16);
    r.render(*root);
    for (int x = 0; x < 64; ++x) {
        const double centre = x + 0.5;
        double expected;
        if (c.smoothing) {
            // Bilinear between pixel centres 8, 24, 40, 56 with nothing beyond the edges.
            const double u = centre / 16 - 0.5;
            auto at = [](int i) { return (i == 1 || i == 2) ? 255.0 : 0.0; };
            const int i = static_cast<int>(std::floor(u));
            const double t = u - i;
            // Row 8 lies just below the centre of the mask's only row: a little of the clear
            // beyond its edge mixes in.
            const double below = 8.5 / 16 - 0.5;
            expected = (at(i) * (1 - t) + at(i + 1) * t) * (1 - below);
        } else {
            expected = (x >= 16 && x < 48) ? 255 : 0;
        }
        const int alpha = static_cast<int>(r.pixel(x, 8) >> 24);
        EXPECT_NEAR(alpha, expected, 3) << c.what << " at " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoarseMask,
                         ::testing::Values(CoarseMaskCase{"bitmap, smoothed", true, true, 0},
                                           CoarseMaskCase{"shape, smoothed", false, true, 0},
                                           CoarseMaskCase{"bitmap, blocks", true, false, 0},
                                           CoarseMaskCase{"shape, blocks", false, false, 0},
                                           CoarseMaskCase{"bitmap, smoothed, turned", true, true, 180}),
                         [](const auto& p) { return std::to_string(p.index); });

TEST(CairoRenderer, OpaqueBitmapIsToldApartFromOneWithSeeThroughPixels) {
    BitmapData data(3, 2, true, 0xFF2EC4B6);
    EXPECT_TRUE(data.opaque());
    data.setPixel32(2, 1, 0x802EC4B6);
    EXPECT_FALSE(data.opaque());
    EXPECT_TRUE(BitmapData(3, 2, false, 0x00123456).opaque());
    // Drawn from either way, the picture looks the same.
    auto root = std::make_shared<DisplayContainer>();
    root->addChild(std::make_shared<Bitmap>(std::make_shared<BitmapData>(4, 4, true, 0xFF2EC4B6)));
    CairoRenderer r(8, 8);
    r.setBackground(0xFFFFFFFF);
    r.render(*root);
    EXPECT_EQ(r.pixel(2, 2), 0xFF2EC4B6u);
    EXPECT_EQ(r.pixel(6, 6), 0xFFFFFFFFu);
}

TEST(CairoRenderer, DepthShrinksTowardTheVanishingPoint) {
    struct Case {
        double z;
        Box expected;
    };
    // Focal length 100, vanishing point (50, 50); a 40-unit square at (0, 0).
    const Case cases[] = {
        {0, {0, 0, 39, 39}},
        {100, {25, 25, 44, 44}},   // twice as far: half the size, halfway to the point
        {300, {38, 38, 47, 47}},
    };
    for (const Case& c : cases) {
        auto root = std::make_shared<DisplayContainer>();
        auto field = std::make_shared<DisplayContainer>();
        field->setPerspectiveFocalLength({50, 50}, 100);
        auto s = square(0, 0, 40, kRed);
        s->setZ(c.z);
        field->addChild(s);
        root->addChild(field);
        CairoRenderer r(100, 100);
        r.render(*root);
        const Box b = coverage(r);
        EXPECT_NEAR(b.l, c.expected.l, 1) << "z " << c.z;
        EXPECT_NEAR(b.t, c.expected.t, 1) << "z " << c.z;
        EXPECT_NEAR(b.r, c.expected.r, 1) << "z " << c.z;
        EXPECT_NEAR(b.b, c.expected.b, 1) << "z " << c.z;
    }
}

TEST(CairoRenderer, TurnAboutYIsProjectiveNotASquash) {
    auto root = std::make_shared<DisplayContainer>();
    auto field = std::make_shared<DisplayContainer>();
    field->setPerspectiveFocalLength({100, 50}, 200);
    auto s = square(0, 0, 60, kRed);  // turns about its left edge
    s->setPosition(70, 20);
    s->setRotationY(60);
    field->addChild(s);
    root->addChild(field);
    CairoRenderer r(200, 100);
    r.render(*root);
    const Box all = coverage(r);
    ASSERT_GE(all.l, 0);
    // Seen straight, cos 60 would halve the width; the edge on the turn axis keeps its height
    // while the other edge, moved in depth, does not (a squash would keep both).
    EXPECT_LT(all.r - all.l, 45);
    EXPECT_GT(all.r - all.l, 15);
    const Box axisEdge = coverage(r, all.l + 1);
    const Box movedEdge = coverage(r, all.r - 1);
    const int axisHeight = axisEdge.b - axisEdge.t, movedHeight = movedEdge.b - movedEdge.t;
    EXPECT_NEAR(axisHeight, 59, 2);
    EXPECT_GT(std::abs(movedHeight - axisHeight), 5);
}

TEST(CairoRenderer, TurnedPicturesStayInsideTheirProjectedCorners) {
    // Strong perspective: parts of a turned picture's box lie near or past the horizon, where
    // a projective fetch overflows unless the result is kept to the quad.
    struct Case {
        double rotationX, rotationY;
    };
    const Case cases[] = {{0, 33}, {0, 80}, {0, 130}, {-60, 0}, {40, -70}};
    for (const Case& c : cases) {
        auto root = std::make_shared<DisplayContainer>();
        auto field = std::make_shared<DisplayContainer>();
        field->setPerspective({100, 60}, 100);
        auto s = square(0, 0, 80, kBlue);
        s->setPosition(60, 20);
        s->setRotationX(c.rotationX);
        s->setRotationY(c.rotationY);
        field->addChild(s);
        root->addChild(field);
        CairoRenderer r(220, 140);
        r.render(*root);
        Point q[4] = {s->localToGlobal({0, 0}), s->localToGlobal({80, 0}), s->localToGlobal({80, 80}),
                      s->localToGlobal({0, 80})};
        // Orientation of the quad, then the signed distance of a pixel centre to each edge.
        double area = 0;
        for (int i = 0; i < 4; ++i) area += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
        int outside = 0, inside = 0;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                if ((r.pixel(x, y) >> 24) == 0) continue;
                ++inside;
                const Point p{x + 0.5, y + 0.5};
                for (int i = 0; i < 4; ++i) {
                    const Point a = q[i], b = q[(i + 1) % 4];
                    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                    const double dist = (area > 0 ? cross : -cross) / (b - a).length();
                    if (dist < -1.5) {
                        ++outside;
                        break;
                    }
                }
            }
        EXPECT_GT(inside, 50) << c.rotationX << " " << c.rotationY;
        EXPECT_EQ(outside, 0) << c.rotationX << " " << c.rotationY;
    }
}

TEST(CairoRenderer, CachedFramesMatchLiveDrawing) {
    auto root = std::make_shared<DisplayContainer>();
    auto group = std::make_shared<DisplayContainer>();
    for (int i = 0; i < 6; ++i) {
        auto s = std::make_shared<Shape>();
        s->graphics().lineStyle(2, 0x2B2D42);
        s->graphics().beginFill(0xFF9F1C);
        s->graphics().drawCircle(10 + i * 12, 20 + i * 5, 9);
        s->graphics().endFill();
        group->addChild(s);
    }
    group->setPosition(3, 4);
    root->addChild(group);
    auto mover = square(0, 0, 12, kBlue);
    root->addChild(mover);

    CairoRenderer cached(120, 80);
    CairoRenderer live(120, 80);
    live.setCaching(false);
    auto same = [&] {
        live.render(*root);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                // Compositing a cached image rounds differently by a unit at most.
                if (!near(cached.pixel(x, y), live.pixel(x, y), 2)) return false;
        return true;
    };
    for (int frame = 0; frame < 4; ++frame) {
        mover->setX(frame * 7);  // keeps the tree changing so the caches are used
        ASSERT_TRUE(cached.render(*root));
        EXPECT_TRUE(same()) << "frame " << frame;
    }
    EXPECT_GT(cached.stats().cacheHits, 0);
    // The cached group moves by whole pixels: blitted, still identical.
    group->setPosition(20, 9);
    cached.render(*root);
    EXPECT_GT(cached.stats().cacheHits, 0);
    EXPECT_TRUE(same());
    // A change inside the cached subtree shows.
    auto first = std::dynamic_pointer_cast<Shape>(group->childAt(0));
    first->graphics().clear();
    first->graphics().beginFill(kGreen);
    first->graphics().drawRect(0, 0, 10, 10);
    first->graphics().endFill();
    cached.render(*root);
    EXPECT_EQ(cached.pixel(25, 14), 0xFF00FF00u);
    EXPECT_TRUE(same());
}

// A subtree wholly off the target keeps no image; slid into view it shows as drawn live.
TEST(CairoRenderer, SubtreeOffTheTargetKeepsNoImageAndShowsWhenMovedIn) {
    struct Case {
        double x0, y0;  // parked off the target
        double x1, y1;  // where it slides to
    };
    const Case cases[] = {{10, 90, 10, 20}, {130, 8, 40, 8}, {-70, -70, 10, 5}, {10, 90, 10, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " + std::to_string(c.x1) + "," +
                     std::to_string(c.y1));
        auto root = std::make_shared<DisplayContainer>();
        auto card = std::make_shared<DisplayContainer>();
        // Circles apart: overlapping soft edges round differently when cached.
        for (int i = 0; i < 4; ++i) {
            auto s = std::make_shared<Shape>();
            s->graphics().lineStyle(2, 0x2B2D42);
            s->graphics().beginFill(0xFF9F1C + i * 0x101010);
            s->graphics().drawCircle(12 + (i % 2) * 24, 12 + (i / 2) * 24, 10);
            s->graphics().endFill();
            card->addChild(s);
        }
        card->setPosition(c.x0, c.y0);
        root->addChild(card);
        // Keeps the tree changing so the caches are used; in the top right corner, clear of the card.
        auto mover = square(0, 0, 6, kBlue);
        root->addChild(mover);

        CairoRenderer cached(100, 70);
        CairoRenderer live(100, 70);
        live.setCaching(false);
        auto wrong = [&] {
            live.render(*root);
            int n = 0;
            for (int y = 0; y < 70; ++y)
                for (int x = 0; x < 100; ++x) n += !near(cached.pixel(x, y), live.pixel(x, y), 2);
            return n;
        };
        for (int frame = 0; frame < 5; ++frame) {
            mover->setX(80 + frame * 3);
            ASSERT_TRUE(cached.render(*root));
            EXPECT_EQ(wrong(), 0) << "frame " << frame;
        }
        // Only the mover's small image (the card's own is about 52 x 52 pixels).
        EXPECT_LT(cached.stats().cachedBytes, 2000u);
        card->setPosition(c.x1, c.y1);
        for (int frame = 0; frame < 4; ++frame) {
            mover->setX(88 + frame);
            ASSERT_TRUE(cached.render(*root));
            EXPECT_EQ(wrong(), 0) << "moved, frame " << frame;
        }
        // Once it shows and stays, it is cached as before.
        EXPECT_GT(cached.stats().cachedBytes, 5000u);
    }
}

// Two large subtrees sliding into view on the same frame get their images on two frames, the
// second drawn live meanwhile: one frame never builds both.
TEST(CairoRenderer, LargeImagesSlidingInTogetherAreMadeOnTwoFrames) {
    constexpr int kW = 1800, kH = 1000;
    auto root = std::make_shared<DisplayContainer>();
    std::vector<std::shared_ptr<DisplayContainer>> cards;
    for (int i = 0; i < 2; ++i) {
        auto card = std::make_shared<DisplayContainer>();
        auto s = std::make_shared<Shape>();
        s->graphics().lineStyle(3, 0x2B2D42);
        s->graphics().beginFill(0xFF9F1C + i * 0x202020);
        s->graphics().drawRoundRect(0, 0, 880, 900, 40, 40);
        s->graphics().endFill();
        card->addChild(s);
        card->setPosition(i * 900, kH + 50);
        root->addChild(card);
        cards.push_back(card);
    }
    auto mover = square(0, 0, 6, kBlue);
    root->addChild(mover);
    CairoRenderer cached(kW, kH);
    CairoRenderer live(kW, kH);
    live.setCaching(false);
    const auto wrong = [&] {
        live.render(*root);
        int n = 0;
        for (int y = 0; y < kH; y += 3)
            for (int x = 0; x < kW; x += 3) n += !near(cached.pixel(x, y), live.pixel(x, y), 2);
        return n;
    };
    for (int frame = 0; frame < 3; ++frame) {
        mover->setX(frame * 3);
        ASSERT_TRUE(cached.render(*root));
    }
    for (auto& card : cards) card->setY(40);
    std::vector<int> builds;
    for (int frame = 0; frame < 3; ++frame) {
        mover->setX(20 + frame);
        ASSERT_TRUE(cached.render(*root));
        builds.push_back(cached.stats().cacheBuilds);
        EXPECT_EQ(wrong(), 0) << "frame " << frame;
    }
    EXPECT_EQ(builds, (std::vector<int>{1, 1, 0}));
    EXPECT_GT(cached.stats().cachedBytes, 2u * 880 * 900 * 4);
}

TEST(CairoRenderer, ObjectsWhollyOffTheFrameAreNotDrawnButTheirEdgesReachingInAre) {
    constexpr int kW = 200, kH = 100;
    struct Case {
        const char* name;
        double x, y;
        int drawn;  // the square always shows; the parked shape and text only where they reach in
        bool edgePainted;
    };
    // The parked shape's thick stroke reaches 9 px past its path; the text box is 60 x 20.
    const Case cases[] = {
        {"below", 20, kH + 20, 1, false},
        {"right", kW + 20, 20, 1, false},
        {"above left", -100, -50, 1, false},
        {"stroke reaching in from the right", kW + 3, 20, 2, true},
        {"half in from below", 20, kH - 10, 3, true},
    };
    for (const Case& c : cases) {
        auto root = std::make_shared<DisplayContainer>();
        root->addChild(square(150, 70, 10, kBlue));
        auto parked = std::make_shared<DisplayContainer>();
        auto s = std::make_shared<Shape>();
        s->graphics().lineStyle(12, kRed);
        s->graphics().drawRect(0, 0, 40, 40);
        parked->addChild(s);
        auto t = std::make_shared<TextField>();
        t->setBox(60, 20);
        t->setSize(14);
        t->setText("Parked");
        t->setPosition(50, 0);
        parked->addChild(t);
        parked->setPosition(c.x, c.y);
        root->addChild(parked);
        CairoRenderer r(kW, kH);
        r.setCaching(false);
        ASSERT_TRUE(r.render(*root));
        EXPECT_EQ(r.stats().drawn, c.drawn) << c.name;
        const int ex = std::clamp(static_cast<int>(c.x), 0, kW - 1), ey = std::clamp(static_cast<int>(c.y), 0, kH - 1);
        EXPECT_EQ((r.pixel(ex, ey + 5) >> 24) != 0, c.edgePainted) << c.name;
    }
}

TEST(CairoRenderer, ImagesMadeInMemoryLetGoMatchImagesMadeFresh) {
    // The first picture is let go; the next, of the same size but another drawing, gets its
    // image in the same memory. Nothing of the first may show, and edges must blend the same.
    constexpr int kW = 300, kH = 200;
    auto picture = [](bool round) {
        auto holder = std::make_shared<DisplayContainer>();
        auto s = std::make_shared<Shape>();
        s->graphics().lineStyle(3, 0x2B2D42);
        s->graphics().beginFill(round ? 0x1F6FEB : 0xFF9F1C, round ? 0.2 : 1.0);
        if (round)
            s->graphics().drawCircle(90, 90, 88);
        else
            s->graphics().drawRect(0, 0, 190, 190);
        s->graphics().endFill();
        holder->addChild(s);
        holder->setPosition(round ? 100.4 : 10, 10.7);
        return holder;
    };
    auto root = std::make_shared<DisplayContainer>();
    CairoRenderer reused(kW, kH);
    root->addChild(picture(false));
    for (int frame = 0; frame < 4; ++frame) {
        root->childAt(0)->setX(10 + frame);
        ASSERT_TRUE(reused.render(*root));
    }
    root->removeChildAt(0);
    root->addChild(picture(true));
    CairoRenderer fresh(kW, kH);
    int built = 0;
    for (int frame = 0; frame < 4; ++frame) {
        root->childAt(0)->setX(100.4 + frame);
        ASSERT_TRUE(reused.render(*root));
        ASSERT_TRUE(fresh.render(*root));
        built += reused.stats().cacheBuilds;
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) differ += reused.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differ, 0) << "frame " << frame;
    }
    EXPECT_GE(built, 1);
}

TEST(CairoRenderer, FlattenedObjectsDoNotStopTheFrame) {
    // Cairo stops drawing after a singular matrix; objects scaled to nothing must not get there.
    struct Case {
        const char* what;
        double scaleX;
        bool asMask;
    };
    const Case cases[] = {{"scale 0", 0, false}, {"mask at scale 0", 0, true}, {"scale NaN", std::nan(""), false}};
    for (const Case& c : cases) {
        auto root = std::make_shared<DisplayContainer>();
        auto flat = square(0, 0, 10, kGreen);
        flat->setScaleX(c.scaleX);
        auto masked = square(0, 0, 10, kRed);
        root->addChild(flat);
        root->addChild(masked);
        if (c.asMask) masked->setMask(flat);
        auto after = square(10, 0, 10, kBlue);
        root->addChild(after);
        CairoRenderer r(20, 10);
        r.render(*root);
        EXPECT_EQ(r.pixel(15, 5), 0xFF0000FFu) << c.what;
        EXPECT_EQ(r.pixel(5, 5), c.asMask ? 0u : 0xFFFF0000u) << c.what;
    }
}

TEST(CairoRenderer, UnchangedTreeIsNotDrawnAgain) {
    auto root = std::make_shared<DisplayContainer>();
    auto s = square(0, 0, 10, kRed);
    root->addChild(s);
    CairoRenderer r(20, 20);
    EXPECT_TRUE(r.render(*root));
    EXPECT_FALSE(r.render(*root));
    EXPECT_TRUE(r.stats().skipped);
    EXPECT_FALSE(r.frame().changed);
    EXPECT_EQ(r.pixel(5, 5), 0xFFFF0000u);
    s->setX(10);
    EXPECT_TRUE(r.render(*root));
    EXPECT_EQ(r.pixel(5, 5), 0u);
    EXPECT_EQ(r.pixel(15, 5), 0xFFFF0000u);
}

TEST(CairoRenderer, DrawsIntoBitmapData) {
    CairoRenderer::installAsBitmapDrawer();
    auto s = square(0, 0, 10, kRed);
    s->setPosition(500, 500);  // the source's own placement is not used
    BitmapData data(20, 20);
    data.draw(*s, Matrix::translation(5, 0));
    EXPECT_EQ(data.getPixel32(8, 5), 0xFFFF0000u);
    EXPECT_EQ(data.getPixel32(2, 5), 0u);
}

TEST(CairoRenderer, TextDrawsInsideItsBox) {
    auto root = std::make_shared<DisplayContainer>();
    auto t = std::make_shared<TextField>();
    t->setBox(80, 30);
    t->setSize(20);
    t->setColor(0x2B2D42);
    t->setText("Hello");
    t->setPosition(10, 10);
    root->addChild(t);
    CairoRenderer r(120, 60);
    r.render(*root);
    const Box b = coverage(r);
    ASSERT_GE(b.l, 0) << "no text pixels";
    EXPECT_GE(b.l, 10);
    EXPECT_GE(b.t, 10);
    EXPECT_LE(b.r, 90);
    EXPECT_LE(b.b, 40);
}

// The frame reports, per band of rows, the columns it may have painted; the composer lays only
// those over the picture, so a painted pixel outside them would be lost.
TEST(CairoRenderer, PaintedBandsHoldEveryPaintedPixel) {
    struct Case {
        const char* what;
        std::function<void(DisplayContainer&)> build;
    };
    const Case cases[] = {
        {"sharp miter joins", [](DisplayContainer& root) {
             auto s = std::make_shared<Shape>();
             s->graphics().lineStyle(9, kRed, 1, LineCap::Square, LineJoin::Miter, 10);
             s->graphics().moveTo(40, 60);
             s->graphics().lineTo(70, 20);
             s->graphics().lineTo(100, 60);
             s->setPosition(3.5, 40.25);
             root.addChild(s);
         }},
        {"curve far from its ends", [](DisplayContainer& root) {
             auto s = std::make_shared<Shape>();
             s->graphics().lineStyle(3, kBlue);
             s->graphics().moveTo(20, 100);
             s->graphics().curveTo(60, 0, 100, 100);
             root.addChild(s);
         }},
        {"turned and scaled text", [](DisplayContainer& root) {
             auto t = std::make_shared<TextField>();
             t->setBox(90, 30);
             t->setSize(18);
             t->setText("Wavy text");
             t->setPosition(60, 70);
             t->setRotation(35);
             t->setScaleX(1.4);
             root.addChild(t);
         }},
        {"turned bitmap", [](DisplayContainer& root) {
             auto b = std::make_shared<Bitmap>(std::make_shared<BitmapData>(30, 20, true, 0xFF00FF00));
             b->setPosition(150, 40);
             b->setRotation(-50);
             b->setScale(1.7);
             root.addChild(b);
         }},
        {"shape and bitmap masks", [](DisplayContainer& root) {
             auto picture = square(20, 20, 60, kGreen);
             auto clip = std::make_shared<Shape>();
             clip->graphics().beginFill(0);
             clip->graphics().drawCircle(50, 50, 25);
             clip->graphics().endFill();
             root.addChild(picture);
             root.addChild(clip);
             picture->setMask(clip);
             auto second = square(120, 20, 60, kRed);
             auto maskData = std::make_shared<BitmapData>(4, 4, true, 0xFF000000);
             auto mask = std::make_shared<Bitmap>(maskData);
             mask->setPosition(130, 30);
             mask->setScale(8);
             root.addChild(second);
             root.addChild(mask);
             second->setMask(mask);
         }},
        {"turned in depth", [](DisplayContainer& root) {
             auto field = std::make_shared<DisplayContainer>();
             field->setPerspective({120, 60}, 150);
             auto s = square(0, 0, 70, kBlue);
             s->setPosition(80, 30);
             s->setRotationY(55);
             s->setRotationX(-20);
             field->addChild(s);
             root.addChild(field);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = std::make_shared<DisplayContainer>();
        auto scene = std::make_shared<DisplayContainer>();
        c.build(*scene);
        root->addChild(scene);
        // A small mover keeps the frames changing, so the steady scene is cached and blitted.
        auto mover = square(0, 0, 4, kRed);
        root->addChild(mover);
        CairoRenderer r(240, 160, 1.25);
        for (int frame = 0; frame < 4; ++frame) {
            mover->setX(frame * 5);
            scene->setX(frame * 1.5);
            r.render(*root);
            const VectorFrame f = r.frame();
            ASSERT_NE(f.bands, nullptr);
            ASSERT_EQ(f.band_count, (r.height() + f.band_rows - 1) / f.band_rows);
            int lost = 0, painted = 0;
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x) {
                    if ((r.pixel(x, y) >> 24) == 0) continue;
                    ++painted;
                    const auto [first, last] = f.bands[y / f.band_rows];
                    lost += x < first || x >= last;
                }
            EXPECT_GT(painted, 0) << "frame " << frame;
            EXPECT_EQ(lost, 0) << "frame " << frame;
        }
    }
}

TEST(CairoRenderer, PaintedBandsStayNearWhatWasDrawn) {
    auto root = std::make_shared<DisplayContainer>();
    root->addChild(square(100, 100, 10, kRed));
    CairoRenderer r(400, 300);
    r.render(*root);
    const VectorFrame f = r.frame();
    ASSERT_NE(f.bands, nullptr);
    for (int b = 0; b < f.band_count; ++b) {
        const auto [first, last] = f.bands[b];
        const int y0 = b * f.band_rows, y1 = y0 + f.band_rows;
        if (y1 <= 98 || y0 >= 112) {
            EXPECT_GE(first, last) << "band " << b;
        } else {
            EXPECT_GE(first, 96) << "band " << b;
            EXPECT_LE(last, 114) << "band " << b;
        }
    }
    // A painted background covers everything.
    r.setBackground(0xFF102030);
    r.render(*root);
    const VectorFrame all = r.frame();
    for (int b = 0; b < all.band_count; ++b) {
        EXPECT_EQ(all.bands[b].first, 0);
        EXPECT_EQ(all.bands[b].second, 400);
    }
}

// Each frame clears only what the frame before painted: nothing of an earlier frame stays.
TEST(CairoRenderer, AFrameLeavesNothingOfTheOneBefore) {
    auto root = std::make_shared<DisplayContainer>();
    auto mover = square(0, 0, 12, kRed);
    root->addChild(mover);
    CairoRenderer r(200, 150);
    struct Step {
        const char* what;
        double x, y;
        std::uint32_t background;
        int width;
        bool shown = true;
    };
    const Step steps[] = {
        {"first frame", 10, 10, 0, 200},
        {"moves along its band", 120, 12, 0, 200},
        {"moves to another band", 30, 110, 0, 200},
        {"a painted background", 60, 60, 0xFF102030, 200},
        {"clear again", 90, 20, 0, 200},
        {"nothing drawn", 90, 20, 0, 200, false},
        {"shown again", 50, 70, 0, 200},
        {"a new size", 40, 100, 0, 160},
        {"moves after the new size", 100, 10, 0, 160},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        mover->setPosition(step.x, step.y);
        mover->setVisible(step.shown);
        r.setBackground(step.background);
        r.setSize(step.width, 150);
        r.render(*root);
        CairoRenderer fresh(step.width, 150);
        fresh.setBackground(step.background);
        fresh.render(*root);
        int differing = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < step.width; ++x) differing += r.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A translucent rectangle over the whole frame, alone or over and under other drawing, and
// the tree moved between frames: the frame holds the very pixels the general fill makes.
TEST(CairoRenderer, ABackdropOverTheWholeFrameMatchesTheGeneralFill) {
    struct Case {
        const char* what;
        bool shapeUnder, shapeOver, masked;
        double left, top, width, height;  // the backdrop, in stage units
    };
    const Case cases[] = {
        {"alone", false, false, false, -50, -40, 300, 200},
        {"over a shape", true, false, false, -50, -40, 300, 200},
        {"under a shape", false, true, false, -50, -40, 300, 200},
        {"over and under", true, true, false, -50, -40, 300, 200},
        {"exactly the frame", true, false, false, 0, 0, 80, 60},
        {"short of the frame", true, false, false, 0, 0, 79.5, 60},
        {"masked", true, false, true, -50, -40, 300, 200},
    };
    constexpr double kScale = 1.5;
    constexpr int W = 120, H = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = std::make_shared<DisplayContainer>();
        auto under = square(10, 30, 20, kRed);
        under->setAlpha(0.7);
        if (c.shapeUnder) root->addChild(under);
        auto backdrop = std::make_shared<Shape>();
        backdrop->graphics().beginFill(0x2B2D42, 0.55);
        backdrop->graphics().drawRect(c.left, c.top, c.width, c.height);
        backdrop->graphics().endFill();
        backdrop->setAlpha(0.8);
        root->addChild(backdrop);
        if (c.shapeOver) root->addChild(square(40, 5, 15, kBlue));
        if (c.masked) backdrop->setMask(square(5, 5, 60, kGreen));
        if (c.masked) root->addChild(backdrop->mask());
        CairoRenderer r(W, H, kScale);
        // A cached image of the backdrop would round differently; this is about the frame's own fill.
        r.setCaching(false);
        for (int frame = 0; frame < 3; ++frame) {
            under->setX(10 + frame * 13);
            backdrop->setAlpha(0.8 - frame * 0.2);
            r.render(*root);
            BitmapData reference(W, H);
            CairoRenderer::drawToBitmap(reference, *root, Matrix::scaling(kScale, kScale), true);
            int differing = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    differing += r.pixels()[y * (r.strideBytes() / 4) + x] != reference.data()[y * W + x];
            EXPECT_EQ(differing, 0) << "frame " << frame;
        }
    }
}

} // namespace
} // namespace nubo
