/*
 * Checks how a screen size is turned into a scale, a nominal stage size and an asset scale, first
 * from a table of screens and then for snapping coordinates to device pixels.
 */
#include "nubo/simple/ScreenFit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace nubo {
namespace {

struct FitCase {
    double w, h;
    int nominalW, nominalH;
    // Without a list the scale is the smaller of the two ratios of screen to nominal size; with
    // one it must come from the list.
    std::optional<std::vector<double>> candidates;
    double scale;
    int stageW, stageH, assets;
    // Lets the test framework name a failing case by its screen size.
    friend std::ostream& operator<<(std::ostream& o, const FitCase& c) {
        return o << c.w << "x" << c.h << (c.candidates ? " listed" : "");
    }
};

class ScreenFitCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(ScreenFitCases, Fits) {
    const auto& c = GetParam();
    ScreenFit fit = ScreenFit::forSize(c.w, c.h, c.nominalW, c.nominalH, c.candidates);
    EXPECT_NEAR(fit.display_scale_factor, c.scale, 1e-9);
    EXPECT_EQ(fit.nominal_stage_width, c.stageW);
    EXPECT_EQ(fit.nominal_stage_height, c.stageH);
    EXPECT_EQ(fit.asset_scale_factor, c.assets);
    EXPECT_EQ(fit.viewport.width, c.w);
    EXPECT_EQ(fit.viewport.height, c.h);
}

// For 1280x720 both ratios to 480x270 are about 2.67, so 2 fits, 4 does not, and the stage is
// 640x360.
const std::vector<double> kAppList{1, 1.5, 2, 4};

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenFitCases,
    ::testing::Values(FitCase{960, 640, 480, 320, {}, 2, 480, 320, 2},
                      FitCase{1136, 640, 480, 320, {}, 2, 568, 320, 2},
                      FitCase{1024, 768, 480, 320, {}, 1024.0 / 480, 480, 360, 4},
                      FitCase{480, 320, 480, 320, {}, 1, 480, 320, 1},
                      FitCase{2560, 1600, 480, 320, {}, 5, 512, 320, 4},
                      FitCase{1000, 700, 480, 320, {}, 1000.0 / 480, 480, 336, 4},
                      // With a list: the last fitting candidate wins.
                      FitCase{1280, 720, 480, 270, kAppList, 2, 640, 360, 2},
                      FitCase{800, 450, 480, 270, kAppList, 1.5, 533, 300, 2},
                      // Nothing fits: defaults stay.
                      FitCase{400, 200, 480, 270, kAppList, 1, 0, 0, 1}));

TEST(ScreenFit, AlignSnapsToTheDevicePixelGridHalvesUp) {
    ScreenFit fit = ScreenFit::forSize(960, 640, 480, 320);
    EXPECT_DOUBLE_EQ(fit.align(10.2), 10.0);
    EXPECT_DOUBLE_EQ(fit.align(10.25), 10.5);
    // At scale 2 the grid step is 0.5: -10.25 becomes -20.5 pixels, and the half goes up to -20,
    // giving -10.
    EXPECT_DOUBLE_EQ(fit.align(-10.25), -10.0);
    EXPECT_DOUBLE_EQ(fit.align(10.74), 10.5);
}

} // namespace
} // namespace nubo
