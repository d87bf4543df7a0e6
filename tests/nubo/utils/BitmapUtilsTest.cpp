/*
 * Checks the flattening of a vector picture into a bitmap held by a clip. The size tests compare
 * pixel counts and displayed bounds: the scale multiplies the pixels but leaves the picture's
 * place and size on the stage as they were. The pixel tests render one scene twice, once as
 * vectors and once flattened, and compare samples of both. Refused arguments and a picture with
 * nothing in it are covered separately.
 */
#include "nubo/utils/BitmapUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/vector/CairoRenderer.h"

namespace nubo {
namespace {

// A filled rectangle without an outline, so its bounds are exactly the numbers given.
std::shared_ptr<Shape> box(double x, double y, double w, double h, std::uint32_t rgb) {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(rgb);
    s->graphics().drawRect(x, y, w, h);
    s->graphics().endFill();
    return s;
}

// picture is the rectangle drawn, scale the pixels per unit, and shown the bounds expected
// afterwards in the clip's own coordinates.
struct SizeCase {
    const char* what;
    Rect picture;
    double scale;
    int pixelsWide, pixelsHigh;
    Rect shown;
};

class BitmapUtilsSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BitmapUtilsSize, ImageHasScaleTimesThePixelsAndStandsWhereThePictureWas) {
    const SizeCase& c = GetParam();
    // Installed before the picture is flattened, because the pixel checks below need real drawing.
    CairoRenderer::installAsBitmapDrawer();
    auto clip = BitmapUtils::toBitmap(box(c.picture.x, c.picture.y, c.picture.width, c.picture.height, 0xFF9F1C),
                                      c.scale);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->bitmap(), nullptr);
    // The clip holds the bitmap and nothing else, so the clip's bounds below are those of the
    // image.
    EXPECT_EQ(clip->numChildren(), 1);
    EXPECT_EQ(clip->childAt(0), clip->bitmap());
    const auto& data = clip->bitmap()->bitmapData();
    ASSERT_NE(data, nullptr);
    // At scale 2 a 100 x 40 picture needs 200 x 80 pixels, while the shown size must stay 100 x
    // 40.
    EXPECT_EQ(data->width(), c.pixelsWide) << c.what;
    EXPECT_EQ(data->height(), c.pixelsHigh) << c.what;
    EXPECT_TRUE(data->transparent());
    EXPECT_TRUE(clip->bitmap()->smoothing());
    const Rect shown = clip->getBounds(clip.get());
    EXPECT_DOUBLE_EQ(shown.x, c.shown.x) << c.what;
    EXPECT_DOUBLE_EQ(shown.y, c.shown.y) << c.what;
    EXPECT_DOUBLE_EQ(shown.width, c.shown.width) << c.what;
    EXPECT_DOUBLE_EQ(shown.height, c.shown.height) << c.what;
    // The picture's first pixel is drawn, the transparent fill stays beyond it.
    EXPECT_EQ(data->getPixel32(0, 0), 0xFFFF9F1Cu) << c.what;
    // Only the alpha byte is checked: a fully opaque last pixel shows that the picture fills the
    // image to its far corner.
    EXPECT_EQ(data->getPixel32(c.pixelsWide - 1, c.pixelsHigh - 1) >> 24, 0xFFu) << c.what;
}

// In the third row a width of 30.5 gives 30 pixels, and the shown width shrinks to 30 with it, so
// the image is not stretched to cover the lost half unit.
INSTANTIATE_TEST_SUITE_P(
    Table, BitmapUtilsSize,
    ::testing::Values(SizeCase{"scale 2", {-50, -20, 100, 40}, 2, 200, 80, {-50, -20, 100, 40}},
                      SizeCase{"scale 1", {-50, -20, 100, 40}, 1, 100, 40, {-50, -20, 100, 40}},
                      // Whole pixels: the fraction of the last column is cut off.
                      SizeCase{"fraction", {10, 5, 30.5, 20}, 1, 30, 20, {10, 5, 30, 20}}),
    [](const auto& c) { return std::to_string(c.index); });

TEST(BitmapUtils, RefusesNoObjectAndScalesNotAboveZero) {
    EXPECT_THROW(BitmapUtils::toBitmap(nullptr, 1), std::invalid_argument);
    // The box itself can be drawn, so the scale alone is the reason for the refusal.
    EXPECT_THROW(BitmapUtils::toBitmap(box(0, 0, 4, 4, 0), 0), std::invalid_argument);
    EXPECT_THROW(BitmapUtils::toBitmap(box(0, 0, 4, 4, 0), -2), std::invalid_argument);
}

TEST(BitmapUtils, NothingToDrawGivesAnEmptyImage) {
    // An empty shape is not an error: the clip still gets a bitmap, and its image is 0 pixels
    // wide.
    auto clip = BitmapUtils::toBitmap(std::make_shared<Shape>(), 2);
    ASSERT_NE(clip->bitmap(), nullptr);
    EXPECT_EQ(clip->bitmap()->bitmapData()->width(), 0);
    EXPECT_TRUE(clip->getBounds(clip.get()).isEmpty());
}

// A small scene with outlines, curves, a translucent shadow and colours side by side.
std::shared_ptr<DisplayContainer> picture() {
    // Every call builds a new tree. A display object has one parent, so the direct and the
    // flattened version cannot share one scene.
    auto p = std::make_shared<DisplayContainer>();
    // Children are drawn in the order they are added, so the sky has to come first and the sun
    // last.
    p->addChild(box(-60, -30, 120, 60, 0x7FD3F7));
    auto hill = std::make_shared<Shape>();
    hill->graphics().beginFill(0x8CCB5E);
    hill->graphics().moveTo(-60, 30);
    hill->graphics().curveTo(-10, -20, 60, 30);
    hill->graphics().endFill();
    p->addChild(hill);
    auto shadow = std::make_shared<Shape>();
    shadow->graphics().beginFill(0x2B2D42, 0.25);
    shadow->graphics().drawEllipse(0, 14, 40, 10);
    shadow->graphics().endFill();
    p->addChild(shadow);
    auto sun = std::make_shared<Shape>();
    sun->graphics().lineStyle(2, 0x2B2D42);
    sun->graphics().beginFill(0xFF9F1C);
    sun->graphics().drawCircle(0, 0, 12);
    sun->graphics().endFill();
    // The circle is drawn around its own origin and then moved, which puts the sun's centre at
    // (30, -10) in the scene.
    sun->setPosition(30, -10);
    p->addChild(sun);
    return p;
}

// Compares the four 8-bit channels of two packed colours one by one. Comparing the whole numbers
// would let a small change in a high byte outweigh everything below it.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

class BitmapUtilsPixels : public ::testing::TestWithParam<double> {};

// The flattened picture drawn at its display scale looks like the vector one drawn directly.
TEST_P(BitmapUtilsPixels, FlattenedPictureMatchesTheVectorOne) {
    const double scale = GetParam();
    CairoRenderer::installAsBitmapDrawer();
    // The scene is 120 x 60 around its origin. Placed at (80, 50) in a 160 x 100 area it keeps an
    // empty margin of 20 units on each side.
    const int w = static_cast<int>(160 * scale), h = static_cast<int>(100 * scale);
    auto direct = std::make_shared<DisplayContainer>();
    auto vector = picture();
    vector->setPosition(80, 50);
    direct->addChild(vector);
    auto flat_root = std::make_shared<DisplayContainer>();
    auto flat = BitmapUtils::toBitmap(picture(), scale);
    flat->setPosition(80, 50);
    flat_root->addChild(flat);

    // Both renderers get the same pixel size and scale, so equal coordinates mean the same point
    // of the scene.
    CairoRenderer a(w, h, scale), b(w, h, scale);
    a.render(*direct);
    b.render(*flat_root);
    int compared = 0, differing = 0;
    // Every third pixel in both directions is enough: at scale 1 that makes 54 x 34 = 1836
    // samples, above the minimum of 1000 checked below.
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            ++compared;
            // A difference of up to 3 per channel is accepted, which leaves room for rounding
            // where colours are blended.
            if (!near(a.pixel(x, y), b.pixel(x, y), 3)) {
                ++differing;
                ADD_FAILURE() << "at " << x << "," << y << std::hex << " vector " << a.pixel(x, y) << " flattened "
                              << b.pixel(x, y);
                // Stops at the sixth difference, so a broken picture does not flood the output.
                if (differing > 5) return;
            }
        }
    EXPECT_GT(compared, 1000);
    // The samples really cover the picture: sky, hill, shadow and sun.
    EXPECT_EQ(a.pixel(int(30 * scale), int(30 * scale)), 0xFF7FD3F7u);
    // With the scene at (80, 50), this is its point (-10, 26), inside the hill and left of the
    // shadow.
    EXPECT_EQ(a.pixel(int(70 * scale), int(76 * scale)), 0xFF8CCB5Eu);
    // The point (110, 40) is the centre of the sun: 80 + 30 and 50 - 10.
    EXPECT_EQ(a.pixel(int(110 * scale), int(40 * scale)), 0xFFFF9F1Cu);
    EXPECT_EQ(b.pixel(int(110 * scale), int(40 * scale)), 0xFFFF9F1Cu);
    // The corner lies in the margin, where the flattened version must leave the background fully
    // transparent.
    EXPECT_EQ(b.pixel(0, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, BitmapUtilsPixels, ::testing::Values(1.0, 2.0),
                         [](const auto& c) { return "x" + std::to_string(static_cast<int>(c.param)); });

} // namespace
} // namespace nubo
