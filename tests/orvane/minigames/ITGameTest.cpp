/*
 * Plays the tapping game one frame at a time through MiniGameHarness and checks what a player
 * would notice: taps counted, source text typed, the bar moving, sounds, and the reported result.
 * A tap lowers tapsLeft and starts a short tween of revealedFraction, which drives both the text
 * window and the bar. The outcome is decided on the last tap or the timeout, but gameover and the
 * play-out come some frames later and the result is reported after that. Many expected numbers are
 * therefore frame counts, and they shift if a helper uses more or fewer frames.
 */
#include "orvane/minigames/ITGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MiniGameHarness.h"
#include "nubo/platform/display/TextField.h"
#include "orvane/game/rules/Job.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/VisualTimer.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

constexpr int IT = 8;

// Costs two frames per call, which the frame arithmetic of later tests depends on: five taps use
// up 10 of the 210 frames at difficulty 1.
void tapScreen(MiniGameHarness& h, ITGame& game) { h.tapAt(game.sprite(), 0, 0); }

// A null source field reads as empty text, so callers can compare strings without checking the
// pointer first.
std::string typed(const ITGame& game) { return game.sourceField() ? game.sourceField()->text() : ""; }

TEST(ITGameArt, HasTheBarTheSourceWindowAndBothPlayOuts) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("IT_Minigame");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->childByName("bar"), nullptr);
    auto source = scene->childAs<nubo::TextField>("txt_source");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->multiline());
    ASSERT_NE(art.create("IT_Success"), nullptr);
    ASSERT_NE(art.create("IT_Fail"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ITGame>(MiniGameFactory::create(*Job::jobByID(IT))), nullptr);
}

// Other tests write the length 1012 into their sums, such as 506 for half of it, so a changed
// listing means changing those numbers too. The last character must be a newline for the 36
// newlines to mean 36 complete lines.
TEST(ITGameListing, IsAThousandCharactersOfSourceInThirtySixWholeLines) {
    const auto listing = ITGame::listing();
    EXPECT_EQ(listing.size(), 1012u);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 36);
    EXPECT_EQ(listing.back(), '\n');
    EXPECT_EQ(listing.find('\t'), std::string_view::npos);
}

struct Row {
    int d, taps, frames;
};

TEST(ITGameDifficulty, TapsAndTimeByDifficulty) {
    // Taps rise slowly and level off in places while the time falls at every step, so the pace
    // comes mostly from the clock: 210 / 20 is 10.5 frames per tap at difficulty 1, and 76 / 28 is
    // about 2.7 at difficulty 10.
    const Row rows[] = {{1, 20, 210}, {2, 23, 147}, {3, 25, 120}, {4, 26, 106}, {5, 26, 96},
                        {6, 27, 90},  {7, 27, 85},  {8, 27, 81},  {9, 28, 78},  {10, 28, 76}};
    for (const auto& r : rows) {
        EXPECT_EQ(ITGame::tapsNeeded(r.d), r.taps) << "difficulty " << r.d;
        EXPECT_EQ(ITGame::timeLimit(r.d), r.frames) << "difficulty " << r.d;
    }
    MiniGameHarness h;
    // A started game must take its numbers from the same table as the static functions, here the
    // row for difficulty 4.
    auto game = h.start<ITGame>(4, IT);
    EXPECT_EQ(game->totalTaps(), 26);
    EXPECT_EQ(game->totalFrames(), 106);
}

TEST(ITGame, TwentyTapsWinAtDifficultyOneFillingTheBarAndTypingEverything) {
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    auto bar = game->sceneClip()->childByName("bar");
    EXPECT_EQ(bar->x(), ITGame::BAR_EMPTY_X);
    EXPECT_EQ(typed(*game), "");
    for (int i = 0; i < 19; ++i) tapScreen(h, *game);
    EXPECT_FALSE(game->didSucceed());
    EXPECT_EQ(game->tapsLeft(), 1);
    // Each key stroke is one of the three, quietly.
    for (const char* name : {"Ui_keyboard_01", "Ui_keyboard_02", "Ui_keyboard_03"}) {
        if (auto play = h.audio->lastPlay(name)) {
            EXPECT_EQ(play->volume, 0.25) << name;
        }
    }

    tapScreen(h, *game);
    EXPECT_TRUE(game->didSucceed());
    // The reveal tween runs for three frames and the tap itself covers two of them, so the bar and
    // text reach their final values only after a further wait.
    h.frames(2);
    EXPECT_EQ(bar->x(), -40);
    EXPECT_EQ(game->revealedFraction(), 1);
    const auto listing = ITGame::listing();
    EXPECT_EQ(typed(*game), std::string(listing.substr(listing.size() - 400)));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST(ITGame, TheWinAndItsSoundsFollowTheLastTapOnTheirFrames) {
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    for (int i = 0; i < 19; ++i) tapScreen(h, *game);
    // The last tap is pressed and released by hand instead of through tapScreen, so that the frame
    // which registers it can be counted as frame 0.
    const auto p = MiniGameHarness::toDevice(*game->sprite(), 0, 0);
    h.down(p.x, p.y);
    h.frame();  // the last tap: frame 0
    ASSERT_TRUE(game->didSucceed());
    h.up(p.x, p.y);
    // Counting the tap's frame as 0, a delay of n frames ends on frame n - 1.
    const std::size_t before = h.soundCount();
    h.frames(8);
    EXPECT_FALSE(game->gameover());
    EXPECT_EQ(h.soundCount(), before);
    auto at = h.soundFrames(45);  // frames 9 to 53
    // Converts a delay into an index within the 45 recorded frames. A delay of 30 ends on frame
    // 29, and as 8 frames have already passed it is found at index 21.
    const auto on = [](int delay) { return delay - 1 - 8; };
    EXPECT_TRUE(game->gameover() || !h.results().empty());
    EXPECT_EQ(at["UI_extra_impact"], on(30));
    EXPECT_EQ(at["UI_special_05"], on(32));
    EXPECT_EQ(at["UI_extra_impact_03"], on(38));
    EXPECT_EQ(at["UI_coin_01"], on(38));
    EXPECT_EQ(at["MG_it_strongman_01"], on(45));
    EXPECT_EQ(h.audio->lastPlay("UI_coin_01")->volume, 0.25);
    EXPECT_EQ(h.audio->lastPlay("MG_it_strongman_01")->volume, 0.5);
    // The success sound came with the decision, on frame 9.
    const auto& succeed = MiniGame::SUCCEED_SOUNDS();
    std::string first;
    // Any one of the success sounds will do. Index 1 is frame 9, where a delay of 10 frames ends.
    for (const auto& [name, frame] : at)
        if (frame == 1 && std::find(succeed.begin(), succeed.end(), name) != succeed.end()) first = name;
    EXPECT_FALSE(first.empty());
}

TEST(ITGame, HalfTheTapsTypeHalfTheListingAndTheWindowShowsTheLastFourHundred) {
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    for (int i = 0; i < 10; ++i) tapScreen(h, *game);
    h.frames(2);
    EXPECT_EQ(game->revealedFraction(), 0.5);
    const auto listing = ITGame::listing();
    // Half of 1012 characters is 506, and the window keeps the last 400 of those, so it starts at
    // character 106.
    EXPECT_EQ(typed(*game), std::string(listing.substr(506 - 400, 400)));
    // The bar travels from -300 when empty to -40 when full, 260 units, so half the taps move it
    // by 130.
    EXPECT_NEAR(game->sceneClip()->childByName("bar")->x(), -300 + 130, 1e-9);
    // Scrolled to the newest line, which is more than the window holds.
    auto field = game->sourceField();
    EXPECT_GT(field->maxScrollV(), 1);
    EXPECT_EQ(field->scrollV(), field->maxScrollV());
}

TEST(ITGame, TheRevealEasesOutOverThreeFramesAndAnyFractionShowsAtMostFourHundred) {
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    tapScreen(h, *game);  // two frames: 5/9 and 8/9 of the way to 1/20
    EXPECT_NEAR(game->revealedFraction(), 8.0 / 9 * 0.05, 1e-12);
    EXPECT_EQ(typed(*game).size(), 45u);  // 1012 * 0.0444 = 44.98, raised
    h.frame();
    EXPECT_NEAR(game->revealedFraction(), 0.05, 1e-12);
    EXPECT_EQ(typed(*game).size(), 51u);  // 50.6, raised
    // The fractions surround the point where the window starts to slide. 0.39525 gives 399.99,
    // raised to 400, which still starts at 0; 0.61 gives 617.32, raised to 618, which starts at
    // 218.
    for (const double f : {0.0, 0.3, 0.39525, 0.61, 1.0}) {
        game->setRevealedFraction(f);
        // The tiny subtraction keeps a product that should be whole, but lands a hair above it
        // through rounding, from being raised to the next character.
        const auto end = static_cast<std::size_t>(std::ceil(1012 * f - 1e-9));
        const auto start = end > 400 ? end - 400 : 0;
        EXPECT_EQ(typed(*game), std::string(ITGame::listing().substr(start, end - start))) << f;
    }
}

TEST(ITGame, TimeRunningOutLosesWithFireAndAScream) {
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    for (int i = 0; i < 5; ++i) tapScreen(h, *game);
    // The five taps took 10 frames, so this stops after frame 209 of 210, and the next frame
    // recorded below is the timeout itself.
    h.frames(209 - 10);
    EXPECT_FALSE(game->gameover());
    auto at = h.soundFrames(40);
    EXPECT_TRUE(game->didFail());
    EXPECT_FALSE(game->success());
    // The timeout's frame is the first of the delays.
    EXPECT_EQ(at["MG_it_fire_01"], 10);
    EXPECT_EQ(at["MG_it_scream_01"], 25);
    EXPECT_EQ(h.audio->lastPlay("MG_it_fire_01")->volume, 1);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 60));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

struct AfterCase {
    const char* name;
    bool win;
};

class ITGameAfter : public ::testing::TestWithParam<AfterCase> {};

TEST_P(ITGameAfter, TapsAfterTheOutcomePlayNothingAndChangeNothing) {
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    if (GetParam().win) {
        for (int i = 0; i < 20; ++i) tapScreen(h, *game);
        ASSERT_TRUE(game->didSucceed());
    } else {
        h.frames(210);
        ASSERT_TRUE(game->didFail());
    }
    // Lets the reveal tween finish first. Otherwise revealedFraction could still move by itself
    // and look like an effect of the late taps.
    h.frames(3);
    const int left = game->tapsLeft();
    const double revealed = game->revealedFraction();
    const auto sounds = h.audio->playedNames();
    // rfind with position 0 matches only at the start of the name, so this counts the key stroke
    // sounds by prefix.
    const auto keys = std::count_if(sounds.begin(), sounds.end(), [](const std::string& n) { return n.rfind("Ui_keyboard", 0) == 0; });
    for (int i = 0; i < 3; ++i) h.tapDevice(568, 320);
    const auto after = h.audio->playedNames();
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& n) { return n.rfind("Ui_keyboard", 0) == 0; }), keys);
    EXPECT_EQ(game->tapsLeft(), left);
    EXPECT_EQ(game->revealedFraction(), revealed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ITGameAfter, ::testing::Values(AfterCase{"won", true}, AfterCase{"lost", false}),
                         [](const ::testing::TestParamInfo<AfterCase>& c) { return std::string(c.param.name); });

TEST(ITGame, ALastTapJustBeforeTheTimeRunsOutStillWins) {
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    for (int i = 0; i < 19; ++i) tapScreen(h, *game);
    ASSERT_TRUE(h.framesUntil([&] { return game->framesLeft() <= 4; }, 300));
    const auto p = MiniGameHarness::toDevice(*game->sprite(), 0, 0);
    h.down(p.x, p.y);
    h.frame();  // frames left 3 after this one
    h.up(p.x, p.y);
    ASSERT_TRUE(game->didSucceed());
    h.frames(3);
    // The countdown has run out meanwhile and changed nothing.
    EXPECT_FALSE(game->timing());
    EXPECT_EQ(game->timeBar(), nullptr);
    EXPECT_FALSE(game->gameover());
    EXPECT_FALSE(game->didFail());
    EXPECT_EQ(h.audio->lastPlay("MG_it_fire_01"), nullptr);
    // Together with the three frames above this makes nine after the deciding tap, the frame on
    // which the win's delay ends. The expired countdown must not have turned it into a loss.
    h.frames(6);
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

struct MissingPlayout {
    const char* name;
    bool win;
    const char* playout;
};

class ITGameWithoutPlayout : public ::testing::TestWithParam<MissingPlayout> {};

TEST_P(ITGameWithoutPlayout, TheResultIsReportedAtTheDecision) {
    const auto c = GetParam();
    MiniGameHarness h;
    auto game = h.start<ITGame>(1, IT);
    testing::MissingArt missing({c.playout});
    ASSERT_TRUE(missing.holds());
    if (c.win) {
        for (int i = 0; i < 20; ++i) tapScreen(h, *game);
    }
    // The limit of 300 covers the losing case, which sits through the full 210 frames. The result
    // is read in the same frame that gameover turns true, with no wait for a play-out, and the
    // vector comparison also rules out a second report.
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 300));
    EXPECT_EQ(h.results(), (std::vector<bool>{c.win}));
}

INSTANTIATE_TEST_SUITE_P(Endings, ITGameWithoutPlayout,
                         ::testing::Values(MissingPlayout{"Success", true, "IT_Success"},
                                           MissingPlayout{"Failure", false, "IT_Fail"}),
                         [](const ::testing::TestParamInfo<MissingPlayout>& c) { return std::string(c.param.name); });

TEST(ITGame, Shots) {
    {
        MiniGameHarness h;
        auto game = h.start<ITGame>(1, IT);
        for (int i = 0; i < 13; ++i) tapScreen(h, *game);
        h.frames(3);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("it_play.png")), "");
        for (int i = 0; i < 7; ++i) tapScreen(h, *game);
        // The first 10 frames cover the delay between the last tap and the play-out, and the other
        // 30 let the play-out get under way before the picture is taken.
        h.frames(10 + 30);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("it_success.png")), "");
    }
    MiniGameHarness h;
    h.start<ITGame>(1, IT);
    h.frames(210 + 32);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("it_fail.png")), "");
}

} // namespace
} // namespace orvane
