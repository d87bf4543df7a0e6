/*
 * Changes the window size under a running app and checks which scene, layout and scale come out.
 * On the title the new fit applies at once, through the loading scene if another set of bitmaps is
 * needed. During a run the old layout is kept and only scaled, and the new fit stays pending until
 * the title returns.
 */
#include <gtest/gtest.h>

#include "nubo/platform/display/Stage.h"
#include "orvane/app/TitleSceneHarness.h"
#include "orvane/app/screens/LoadingScene.h"
#include "orvane/app/services/Resources.h"
#include "orvane/game/scene/GameScene.h"

using orvane::testing::TitleSceneHarness;

namespace {

// The stage gets both sizes before refit(), which has to find the new ones there.
void resize(TitleSceneHarness& h, int w, int h_px) {
    h.stage->setPixelSize(w, h_px);
    h.stage->setFullScreenSize(w, h_px);
    h.app->refit();
}

// The expected outcome for one window size in device pixels; stage_w and stage_h are in layout
// points, that is pixels divided by scale.
struct Fit {
    int width, height;
    bool loads;  // the asset scale changed: the bitmaps are loaded again
    int stage_w, stage_h;
    double scale;
    const char* suffix;
};

// GoogleTest picks this up to show the parameter in messages; without it the struct would appear
// as raw bytes.
void PrintTo(const Fit& f, std::ostream* os) { *os << f.width << "x" << f.height; }

class TitleResize : public ::testing::TestWithParam<Fit> {};

TEST_P(TitleResize, TheTitleIsLaidOutAgainAtTheNewSize) {
    const Fit f = GetParam();
    TitleSceneHarness h;  // 1136 x 640: 568 x 320 at scale 2
    // Holding the old scene keeps its address in use, so the comparison below cannot be fooled by
    // a new scene in the same memory.
    auto before = h.app->scene();
    resize(h, f.width, f.height);
    auto now = h.app->scene();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, before);
    EXPECT_EQ(std::dynamic_pointer_cast<orvane::LoadingScene>(now) != nullptr, f.loads);
    if (!f.loads) {
        EXPECT_NE(std::dynamic_pointer_cast<orvane::TitleScene>(now), nullptr);
    }
    const auto& fit = nubo::App::screen();
    EXPECT_EQ(fit.nominal_stage_width, f.stage_w);
    EXPECT_EQ(fit.nominal_stage_height, f.stage_h);
    EXPECT_DOUBLE_EQ(fit.display_scale_factor, f.scale);
    EXPECT_EQ(orvane::Resources::image_suffix, f.suffix);
    // The scene draws at the new scale: no picture is stretched afterwards.
    EXPECT_DOUBLE_EQ(now->sprite()->scaleX(), f.scale);
    EXPECT_DOUBLE_EQ(now->screen().display_scale_factor, f.scale);
    EXPECT_FALSE(h.app->refitPending());
}

// For 1920 x 1080 the height gives 1080 / 320 = 3.375, and 1920 / 3.375 = 568.9 is cut to 568. The
// harness starts on "x2", so only the rows with another suffix load again.
INSTANTIATE_TEST_SUITE_P(Sizes, TitleResize,
                         ::testing::Values(Fit{960, 640, false, 480, 320, 2.0, "x2"},
                                           Fit{1200, 640, false, 600, 320, 2.0, "x2"},
                                           Fit{1920, 1080, true, 568, 320, 3.375, "x4"},
                                           Fit{480, 320, true, 480, 320, 1.0, "x1"}));

TEST(Resize, ARunKeepsItsLayoutScaledToFitAndTheTitleAfterItTakesTheNewFit) {
    TitleSceneHarness h;
    ASSERT_TRUE(h.tap("btn_play"));
    auto game = std::dynamic_pointer_cast<orvane::GameScene>(h.app->scene());
    ASSERT_NE(game, nullptr);
    h.frames(10);
    resize(h, 1000, 640);
    EXPECT_EQ(h.app->scene(), game);
    EXPECT_TRUE(h.app->refitPending());
    const auto& kept = nubo::App::screen();
    EXPECT_EQ(kept.nominal_stage_width, 568);
    EXPECT_EQ(kept.nominal_stage_height, 320);
    // The width is the tighter side: 1000 / 568 is about 1.76, while 640 / 320 would allow 2.
    EXPECT_DOUBLE_EQ(kept.display_scale_factor, 1000.0 / 568);
    EXPECT_DOUBLE_EQ(game->sprite()->scaleX(), 1000.0 / 568);
    // Centred: bars above and below.
    EXPECT_EQ(kept.viewport.x, 0);
    // The picture is 563 pixels high, which leaves 77, and half of that rounds down to a bar of
    // 38.
    EXPECT_EQ(kept.viewport.y, std::floor((640 - std::floor(320 * 1000.0 / 568)) / 2));
    EXPECT_EQ(h.app->root()->y(), kept.viewport.y);
    h.frames(5);

    // Leaving the run applies the pending fit: 1000 x 640 at scale 2 is 500 x 320. The suffix
    // stays "x2", so the title follows without a loading scene.
    game->goToTitle();
    auto title = std::dynamic_pointer_cast<orvane::TitleScene>(h.app->scene());
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(h.app->refitPending());
    EXPECT_EQ(nubo::App::screen().nominal_stage_width, 500);
    EXPECT_EQ(nubo::App::screen().nominal_stage_height, 320);
    EXPECT_EQ(h.app->root()->y(), 0);
    EXPECT_DOUBLE_EQ(title->sprite()->scaleX(), 2.0);
}

} // namespace
