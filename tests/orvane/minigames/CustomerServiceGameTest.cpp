/*
 * Drives the river-crossing game headlessly, one frame at a time, and checks its timing, log
 * layout, jumps, sounds and reported result. A test starts a game from a seed, takes tap frames
 * from the game's own plan or from the search in crossing(), and hands them to play(), which
 * presses the screen on those frames. Frame numbers count from the start of the game, so a frame
 * advanced outside play() must be allowed for in the next call's range. A result reaches the
 * harness some frames after the game is decided, so tests wait for it separately.
 */
#include "orvane/minigames/CustomerServiceGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

#include "CustomerServiceCrossing.h"
#include "MiniGameHarness.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;
using testing::crossing;
using Game = CustomerServiceGame;

// Counts exact matches over everything played since the harness was made, so a sound that wrongly
// plays twice shows up, which lastPlay() alone would not reveal.
int countPlayed(const MiniGameHarness& h, const std::string& name) {
    const auto names = h.audio->playedNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// Plays frames 1..last (counted from begin), tapping the screen at the start of the listed frames.
void play(MiniGameHarness& h, Game& game, int first, int last, const std::set<int>& taps) {
    const auto p = MiniGameHarness::toDevice(*game.sprite(), 0, 100);
    // `first` is only a label for the next frame to run: nothing checks it against the game, so a
    // wrong value shifts every tap.
    for (int f = first; f <= last; ++f) {
        // The press comes before the frame and the release after it, so the game sees the finger
        // down during frame f itself.
        if (taps.count(f)) h.down(p.x, p.y);
        h.frame();
        if (taps.count(f)) h.up(p.x, p.y);
    }
}

TEST(CustomerServiceGame, TimeLimitAndBaseSpeedByDifficulty) {
    std::vector<int> frames;
    for (int d = 1; d <= 8; ++d) frames.push_back(Game::timeLimit(d));
    EXPECT_EQ(frames, (std::vector<int>{240, 182, 157, 144, 135, 129, 124, 121}));
    // Below 120 frames a sixth of the time is at most 19, less than the usual minimum slot of 20;
    // the plan test's std::min allows for that.
    EXPECT_LT(Game::timeLimit(9), 120);
    // The scaled distance is 120 at difficulty 1, and 120 / 240 frames gives 0.5 pixels a frame.
    EXPECT_DOUBLE_EQ(Game::baseSpeed(1), 0.5);
    for (int d = 1; d <= 8; ++d)
        EXPECT_NEAR(Game::baseSpeed(d), MiniGame::scaleDifficulty(d, 120, 300) / Game::timeLimit(d), 1e-12);
}

struct PlanCase {
    int difficulty;
    std::uint64_t seed;
};

class CustomerServicePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CustomerServicePlan, LogsPassTheirPlannedPointsAndAPlannedCrossingWins) {
    const auto c = GetParam();
    MiniGameHarness h(c.seed);
    auto game = h.start<Game>(c.difficulty, 5);
    const int total = Game::timeLimit(c.difficulty);
    const auto& slots = game->slots();
    // The division comes first and drops the remainder: 182 frames give 5 * 30 = 150, not 151.
    // What is left over is spare time after the planned slots.
    EXPECT_EQ(std::accumulate(slots.begin(), slots.end(), 0), 5 * (total / 6));
    for (int i = 0; i < Game::SLOTS; ++i) EXPECT_GE(slots[i], std::min(total / 6, i == 0 ? 30 : 20)) << i;

    const double v = Game::baseSpeed(c.difficulty);
    const auto& plan = game->plan();
    for (int i = 0; i < Game::LOGS; ++i) {
        // Each log is half as fast again as the one before: at difficulty 1 the speeds are 0.5,
        // 0.75, 1.125 and 1.6875.
        EXPECT_NEAR(plan[i].speed, v * std::pow(1.5, i), 1e-9);
        if (c.difficulty == 1) {
            EXPECT_EQ(plan[i].direction, 1);
        }
        EXPECT_NEAR(plan[i].start_x + plan[i].direction * plan[i].speed * plan[i].landing_frame, plan[i].point, 1e-9);
        // The rider of this log takes off from the next point in time to land as the next log
        // passes it.
        if (i + 1 < Game::LOGS) {
            // The hero's x is frozen during a jump, so the log carries him only for the slot less
            // the airborne steps; counting the whole slot would put the take-off point too far
            // along.
            EXPECT_NEAR(plan[i].point + plan[i].direction * plan[i].speed * (slots[i + 1] - Game::AIRBORNE_STEPS),
                        plan[i + 1].point, 1e-9);
        }
    }
    // Log4 is first, the far bank last; log1 is highest up.
    ASSERT_EQ(game->targets().size(), 5u);
    EXPECT_EQ(game->targets()[0]->name(), "log4_box");
    EXPECT_EQ(game->targets()[3]->name(), "log1_box");
    EXPECT_NEAR(game->targets()[4]->y(), game->targets()[3]->y() - 28, 1e-9);

    // Logs move at their speeds, frame by frame.
    std::array<double, Game::LOGS> before{};
    for (int i = 0; i < Game::LOGS; ++i) before[i] = game->targets()[i]->x();
    // This uses up frame 1, which is why the search and the play below both begin at frame 2.
    h.frame();
    for (int i = 0; i < Game::LOGS; ++i)
        EXPECT_NEAR(game->targets()[i]->x() - before[i], plan[i].direction * plan[i].speed, 1e-9);

    const auto taps = crossing(*game, total, 2);
    // Five taps are four logs and the far bank; an empty list means the search found no route, and
    // playing on would prove nothing.
    ASSERT_EQ(taps.size(), 5u) << "no way across";
    play(h, *game, 2, total, {taps.begin(), taps.end()});
    EXPECT_TRUE(game->didSucceed()) << "difficulty " << c.difficulty << " seed " << c.seed;
    EXPECT_FALSE(game->didFail());
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomerServicePlan,
                         ::testing::Values(PlanCase{1, 1}, PlanCase{1, 7}, PlanCase{2, 3}, PlanCase{3, 11}, PlanCase{5, 5},
                                           PlanCase{8, 2}, PlanCase{8, 9}, PlanCase{12, 4}),
                         [](const ::testing::TestParamInfo<PlanCase>& c) {
                             // Test names must be unique within the suite, so the seed is needed
                             // to tell apart cases that share a difficulty.
                             return "d" + std::to_string(c.param.difficulty) + "_seed" + std::to_string(c.param.seed);
                         });

// Tapping JUMP_FRAMES frames before each log's planned landing, then on the frame after the last
// landing, crosses: every seed, every difficulty.
TEST(CustomerServiceGame, FollowingThePlanWinsEverySeedAtEveryDifficulty) {
    for (int d = 1; d <= 10; ++d) {
        int won = 0;
        const int seeds = 40;
        for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
            MiniGameHarness h(seed);
            auto game = h.start<Game>(d, 5);
            std::set<int> taps;
            for (const auto& log : game->plan()) taps.insert(log.landing_frame - Game::JUMP_FRAMES);
            // The far bank has no landing point to wait for, so the first frame after landing on
            // the last log will do.
            const int bank = game->plan().back().landing_frame + 1;
            taps.insert(bank);
            // Play stops on the frame the last jump lands, so a win that came any later would not
            // be counted.
            play(h, *game, 1, bank + Game::JUMP_FRAMES, taps);
            won += game->didSucceed() && !game->didFail() ? 1 : 0;
        }
        EXPECT_EQ(won, seeds) << "difficulty " << d;
    }
}

TEST(CustomerServiceGame, DirectionsAreDrawnFromDifficultyTwo) {
    std::set<int> seen;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<Game>(2, 5);
        for (const auto& log : game->plan()) seen.insert(log.direction);
    }
    // Six seeds with four logs each give 24 draws, and both directions must turn up among them.
    EXPECT_EQ(seen, (std::set<int>{-1, 1}));
}

TEST(CustomerServiceGame, AJumpLandsInItsTenthFrameAndIgnoresTapsInTheAir) {
    MiniGameHarness h;
    auto game = h.start<Game>(1, 5);
    const int tap = game->plan()[0].landing_frame - Game::JUMP_FRAMES;
    // The later two taps fall while the hero is in the air; a second jump sound would mean one of
    // them was taken.
    play(h, *game, 1, tap + 3, {tap, tap + 2, tap + 3});
    EXPECT_EQ(countPlayed(h, "UI_jump_01"), 1);
    EXPECT_EQ(h.audio->lastPlay("UI_jump_01")->volume, 0.5);
    play(h, *game, tap + 4, tap + 8, {});
    EXPECT_TRUE(game->isJumping());
    // In the air he belongs to the scene, so no log carries him; on landing he becomes a child of
    // the log and moves with it.
    EXPECT_EQ(game->man()->parent(), game->sceneClip().get());
    // The tap frame is the jump's first, so tap + 9 is its tenth.
    play(h, *game, tap + 9, tap + 9, {});
    EXPECT_FALSE(game->isJumping());
    EXPECT_EQ(game->man()->parent(), game->targets()[0].get());
    EXPECT_EQ(game->nextLog(), game->targets()[1]);
    EXPECT_EQ(game->man()->y(), 0);
}

TEST(CustomerServiceGame, AMissedLogFailsWithItsSounds) {
    MiniGameHarness h;
    auto game = h.start<Game>(1, 5);
    // Log4 passes the hero at its landing frame and drifts half a pixel a frame: 110 frames
    // later it is out of reach.
    const int tap = game->plan()[0].landing_frame + 110;
    // By the landing at tap + 9 the log has moved on for 119 frames, 59.5 pixels past the hero.
    play(h, *game, 1, tap + 9, {tap});
    EXPECT_TRUE(game->didFail());
    EXPECT_TRUE(game->gameover());
    EXPECT_EQ(h.audio->lastPlay("UI_extra_impact_01")->volume, 0.5);
    EXPECT_EQ(h.audio->lastPlay("UI_whoosh_dbl_01")->volume, 1);
    EXPECT_EQ(h.audio->lastPlay("MG_customer_service_fail_01")->volume, 0.5);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

TEST(CustomerServiceGame, TimeRunningOutFailsAndTheFailSoundStopsWithTheGame) {
    MiniGameHarness h;
    auto game = h.start<Game>(1, 5);
    // The limit is 240 frames, so the game must still be running after 239 and end on the next
    // one.
    h.frames(239);
    EXPECT_FALSE(game->gameover());
    h.frame();
    EXPECT_TRUE(game->didFail());
    auto sound = h.audio->lastPlay("MG_customer_service_fail_01");
    ASSERT_TRUE(sound);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    EXPECT_TRUE(sound->stopped || sound->finished);
}

TEST(CustomerServiceGame, ATimeoutDuringAJumpFailsOnceAndTheMissStillSounds) {
    MiniGameHarness h;
    auto game = h.start<Game>(1, 5);
    // A jump far too late for log4, started three frames before the time runs out.
    play(h, *game, 1, 247, {237});
    // The jump begun in frame 237 would land in frame 246, six frames after the time runs out;
    // playing to 247 takes in that landing.
    EXPECT_TRUE(game->didFail());
    EXPECT_FALSE(game->isJumping());
    EXPECT_EQ(countPlayed(h, "UI_extra_impact_01"), 1);
    EXPECT_EQ(countPlayed(h, "UI_whoosh_dbl_01"), 1);
    EXPECT_EQ(countPlayed(h, "MG_customer_service_fail_01"), 1);
    // Summed over the whole list, so a second failure would be caught whichever of the names it
    // played.
    int fail_sounds = 0;
    for (const auto& name : MiniGame::FAIL_SOUNDS()) fail_sounds += countPlayed(h, name);
    EXPECT_EQ(fail_sounds, 1);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

TEST(CustomerServiceGame, TheFarBankIsNeverMissed) {
    MiniGameHarness h(3);
    auto game = h.start<Game>(1, 5);
    auto taps = crossing(*game, Game::timeLimit(1));
    ASSERT_EQ(taps.size(), 5u);
    // The last tap is held back, leaving the hero riding log1 with only the bank ahead.
    play(h, *game, 1, taps[3] + Game::JUMP_FRAMES, {taps.begin(), taps.end() - 1});
    ASSERT_EQ(game->nextLog(), game->targets()[4]);
    // Ride log1 until it is well away from the far bank's middle.
    while (std::fabs(game->manSceneX()) <= 80 && !game->gameover()) h.frame();
    ASSERT_FALSE(game->gameover());
    const auto p = MiniGameHarness::toDevice(*game->sprite(), 0, 100);
    h.tapDevice(p.x, p.y);
    // The tap itself takes two frames, so nine more are enough to complete the ten-frame jump.
    h.frames(9);
    EXPECT_TRUE(game->didSucceed());
    EXPECT_FALSE(game->didFail());
}

TEST(CustomerServiceGame, RidingOffTheScreenFails) {
    int carried_off = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<Game>(8, 5);
        const int total = Game::timeLimit(8);
        auto taps = crossing(*game, total);
        ASSERT_EQ(taps.size(), 5u);
        // Log1 drifts at 3.375 times the base speed; stay on it.
        play(h, *game, 1, taps[3] + Game::JUMP_FRAMES, {taps.begin(), taps.end() - 1});
        ASSERT_EQ(game->nextLog(), game->targets()[4]);
        while (!game->gameover()) h.frame();
        // Where the hero is when the game ends tells the two causes of failure apart; only seeds
        // that carried him past the edge are checked further.
        if (std::fabs(game->manSceneX()) <= MiniGame::stageWidth() / 2) continue;  // the time ran out first
        ++carried_off;
        EXPECT_TRUE(game->didFail());
        EXPECT_GT(game->framesLeft(), 0);
        EXPECT_EQ(h.audio->lastPlay("MG_customer_service_fail_01")->volume, 0.5);
    }
    // Without this the test would pass even if every seed had been skipped above.
    EXPECT_GT(carried_off, 0);
}

TEST(CustomerServiceGame, Shots) {
    {
        MiniGameHarness h(5);
        auto game = h.start<Game>(1, 5);
        auto taps = crossing(*game, 240);
        ASSERT_EQ(taps.size(), 5u);
        // Five frames after the third tap the hero is in mid-jump, which is the moment pictured.
        // The full tap list can be passed to both calls, since play() acts only on frames within
        // its range.
        play(h, *game, 1, taps[2] + 5, {taps.begin(), taps.end()});
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("customer_play.png")), "");
        play(h, *game, taps[2] + 6, taps[4] + 10, {taps.begin(), taps.end()});
        EXPECT_TRUE(game->didSucceed());
        h.frames(25);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("customer_success.png")), "");
    }
    MiniGameHarness h;
    h.start<Game>(1, 5);
    // The whole time limit passes without a tap, then 25 frames more let the failure scene get
    // under way.
    h.frames(240 + 25);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("customer_fail.png")), "");
}

} // namespace
} // namespace orvane
