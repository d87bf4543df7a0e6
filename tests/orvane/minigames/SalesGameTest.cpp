#include "orvane/minigames/SalesGame.h"

#include <gtest/gtest.h>

#include <map>

#include "MiniGameHarness.h"
#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/host/ManualAccelerometerSource.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/utils/MonitorAccelerometer.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// A fresh monitor per test, over a device with a sensor or (the default) without one.
class SalesGameTest : public ::testing::Test {
protected:
    void SetUp() override { nubo::MonitorAccelerometer::resetShared(); }
    void TearDown() override {
        nubo::MonitorAccelerometer::resetShared();
        nubo::AccelerometerSource::setCurrent(nullptr);
    }
    std::shared_ptr<nubo::ManualAccelerometerSource> withSensor() {
        auto s = std::make_shared<nubo::ManualAccelerometerSource>(true);
        nubo::AccelerometerSource::setCurrent(s);
        return s;
    }
    // One scrub stroke of `pixels` (device pixels) per frame, in `moves` reports, for `frames`
    // frames; the finger stays down.
    static void scrub(MiniGameHarness& h, SalesGame& game, double pixels, int frames, int moves = 1) {
        const auto p = MiniGameHarness::toDevice(*game.sprite(), 0, 0);
        h.down(p.x, p.y);
        h.frame();
        for (int i = 0; i < frames - 1; ++i) {
            for (int m = 1; m <= moves; ++m) {
                const double along = pixels * m / moves;
                h.move(p.x + (i % 2 == 0 ? along : pixels - along), p.y);
            }
            h.frame();
        }
    }
};

std::map<std::string, int> soundFrames(MiniGameHarness& h, int frames) {
    std::map<std::string, int> at;
    std::size_t seen = h.audio->playedNames().size();
    for (int f = 1; f <= frames; ++f) {
        h.frame();
        const auto names = h.audio->playedNames();
        for (; seen < names.size(); ++seen) at.emplace(names[seen], f);
    }
    return at;
}

TEST_F(SalesGameTest, TimeLimitByDifficulty) {
    std::vector<int> frames;
    for (int d = 1; d <= 8; ++d) frames.push_back(SalesGame::timeLimit(d));
    EXPECT_EQ(frames, (std::vector<int>{240, 163, 130, 112, 100, 92, 86, 81}));
    EXPECT_LT(SalesGame::timeLimit(9), 80);
}

TEST_F(SalesGameTest, ShakingTheDeviceClosesTheDeal) {
    auto sensor = withSensor();
    MiniGameHarness h;
    auto game = h.start<SalesGame>(1, 4);
    EXPECT_EQ(sensor->opens, 1);
    EXPECT_TRUE(game->isMonitoring());
    EXPECT_FALSE(game->touchShakeOffered());
    EXPECT_EQ(game->sceneClip()->findAs<nubo::TextField>("txt_shake")->text(), "Shake to close the deal!");

    auto bar = game->sceneClip()->find("bar");
    int frame = 0;
    while (!game->gameover() && frame < 200) {
        sensor->push(frame % 2 ? 0.9 : -0.9, 0.1, 1.0);
        h.frame();
        ++frame;
        if (frame == SalesGame::WARM_UP_FRAMES) {
            EXPECT_EQ(game->progress(), 0);
            EXPECT_EQ(game->sceneClip()->currentFrame(), SalesGame::LAST_ENTRANCE_FRAME);
        }
        if (frame == SalesGame::WARM_UP_FRAMES + 3) {
            // Shaking runs the handshake on past the entrance.
            EXPECT_GT(game->sceneClip()->currentFrame(), SalesGame::LAST_ENTRANCE_FRAME);
            EXPECT_NEAR(game->sceneClip()->find("bar")->x(), -336 + 312 * game->progress(), 1e-9);
        }
    }
    ASSERT_TRUE(game->didSucceed());
    EXPECT_EQ(game->progress(), 1);
    // The bar was placed full before the play-out took the scene away.
    EXPECT_DOUBLE_EQ(bar->x(), SalesGame::BAR_EMPTY_X + SalesGame::BAR_SPAN);
    EXPECT_FALSE(game->isMonitoring());
    EXPECT_FALSE(sensor->isOpen());
    EXPECT_EQ(nubo::MonitorAccelerometer::sharedInstance().interestCount(), 0);
    EXPECT_EQ(h.audio->lastPlay("UI_special_01")->volume, 1);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST_F(SalesGameTest, ScrubbingStandsInForShakingWithoutASensorAndThePromptSaysSo) {
    MiniGameHarness h;
    auto game = h.start<SalesGame>(1, 4);
    ASSERT_TRUE(game->touchShakeOffered());
    EXPECT_EQ(game->sceneClip()->findAs<nubo::TextField>("txt_shake")->text(), "Scrub the screen to shake!");
    // Capped at 0.3 a frame: 0.027 of the bar, full after 38 frames of scrubbing.
    scrub(h, *game, 200, SalesGame::WARM_UP_FRAMES + 37);
    EXPECT_FALSE(game->gameover());
    EXPECT_NEAR(game->progress(), 37 * 0.027, 1e-9);
    auto p = MiniGameHarness::toDevice(*game->sprite(), 100, 0);
    h.move(p.x, p.y);
    h.frame();
    EXPECT_TRUE(game->didSucceed());
    EXPECT_EQ(game->progress(), 1);  // capped, exactly full
}

TEST_F(SalesGameTest, TimeRunningOutFailsWithTheSlapAndTheBlinds) {
    auto sensor = withSensor();
    MiniGameHarness h;
    auto game = h.start<SalesGame>(1, 4);
    h.frames(239);
    EXPECT_FALSE(game->gameover());
    auto at = soundFrames(h, 50);
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    EXPECT_FALSE(sensor->isOpen());
    // The timeout's frame is the first of the delays.
    EXPECT_EQ(at["MG_sales_fail_slap_01"], 15);
    EXPECT_EQ(at["MG_sales_fail_blinds_01"], 45);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 60));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

struct ShakeCase {
    const char* name;
    double pixels;      // scrubbed per frame after the entrance
    double progress;    // after one such frame
    bool animates;
};

class SalesShake : public SalesGameTest, public ::testing::WithParamInterface<ShakeCase> {};

TEST_P(SalesShake, OnlyShakesAboveTheThresholdFillTheBarAndRunTheScene) {
    const auto& c = GetParam();
    MiniGameHarness h;
    auto game = h.start<SalesGame>(1, 4);
    // Wild scrubbing during the entrance counts for nothing.
    scrub(h, *game, 300, SalesGame::WARM_UP_FRAMES);
    EXPECT_EQ(game->progress(), 0);
    EXPECT_EQ(game->sceneClip()->currentFrame(), SalesGame::LAST_ENTRANCE_FRAME);
    h.up(0, 0);
    h.frame();
    EXPECT_EQ(game->progress(), 0);
    scrub(h, *game, c.pixels, 2);
    EXPECT_NEAR(game->progress(), c.progress, 1e-12);
    EXPECT_EQ(game->sceneClip()->isPlaying(), c.animates);
    h.frames(3);  // no scrub: the scene stops, the bar stays
    EXPECT_FALSE(game->sceneClip()->isPlaying());
    EXPECT_NEAR(game->progress(), c.progress, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, SalesShake,
                         ::testing::Values(ShakeCase{"below_threshold", 0.8, 0, false},
                                           ShakeCase{"above_threshold", 1, 0.09 * 0.006, true},
                                           ShakeCase{"capped", 1000, 0.09 * 0.3, true}),
                         [](const ::testing::TestParamInfo<ShakeCase>& c) { return std::string(c.param.name); });

TEST_F(SalesGameTest, ATimeoutOnTheFrameTheBarWouldFillStillFails) {
    MiniGameHarness h;
    auto game = h.start<SalesGame>(8, 4);
    ASSERT_EQ(SalesGame::timeLimit(8), 81);
    // 29.67 pixels a frame is 0.178 of shake: 62 frames leave the bar just short, the 63rd
    // would fill it, but that is the timeout's frame.
    scrub(h, *game, 0.178 / SalesGame::TOUCH_SHAKE_PER_PIXEL, 80);
    EXPECT_FALSE(game->gameover());
    EXPECT_GT(game->progress(), 0.99);
    auto p = MiniGameHarness::toDevice(*game->sprite(), 0, 0);
    h.move(p.x, p.y);
    h.frame();
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    EXPECT_LT(game->progress(), 1);
}

struct ScrubCase {
    const char* name;
    int width, height;   // of the window
    double speed;        // pixels a second, back and forth
    bool wins;
};

class SalesScrub : public SalesGameTest, public ::testing::WithParamInterface<ScrubCase> {};

// Scrubbing counts in the pixels the touches come in, so a window size changes nothing; a brisk
// scrub closes the hardest deal in time and a lazy one does not.
TEST_P(SalesScrub, ABriskScrubWinsAtDifficultyEightAtAnyWindowSize) {
    const auto& c = GetParam();
    MiniGameHarness h(1, c.width, c.height);
    auto game = h.start<SalesGame>(8, 4);
    ASSERT_TRUE(game->touchShakeOffered());
    // A mouse reports about twice a frame.
    scrub(h, *game, c.speed / 30, SalesGame::timeLimit(8) + 1, 2);
    EXPECT_TRUE(game->gameover()) << c.name;
    EXPECT_EQ(game->success(), c.wins) << c.name << " progress " << game->progress();
}

INSTANTIATE_TEST_SUITE_P(Cases, SalesScrub,
                         ::testing::Values(ScrubCase{"brisk_1136x640", 1136, 640, 1000, true},
                                           ScrubCase{"brisk_1920x1080", 1920, 1080, 1000, true},
                                           ScrubCase{"lazy_1136x640", 1136, 640, 600, false},
                                           ScrubCase{"lazy_1920x1080", 1920, 1080, 600, false}),
                         [](const ::testing::TestParamInfo<ScrubCase>& c) { return std::string(c.param.name); });

TEST_F(SalesGameTest, PromptWobblesFromTheFirstFrame) {
    MiniGameHarness h;
    auto game = h.start<SalesGame>(1, 4);
    h.frames(3);
    EXPECT_NEAR(game->shakeCounter(), 0.3, 1e-12);
    auto prompt = game->sceneClip()->find("txt_shake");
    EXPECT_NEAR(prompt->y(), -131.9 + 3 * std::sin(3.0) * std::sin(0.3), 1e-9);
}

TEST_F(SalesGameTest, Shots) {
    {
        MiniGameHarness h;
        auto game = h.start<SalesGame>(1, 4);
        scrub(h, *game, 120, 40);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("sales_play.png")), "");
        scrub(h, *game, 200, 30);
        ASSERT_TRUE(game->didSucceed());
        h.frames(40);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("sales_success.png")), "");
    }
    MiniGameHarness h;
    h.start<SalesGame>(1, 4);
    h.frames(240 + 18);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("sales_fail_slap.png")), "");
    h.frames(35);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("sales_fail.png")), "");
}

} // namespace
} // namespace orvane
