/*
 * Plays a tapping game on a headless stage: the chosen foreground items, the sky and the ground
 * must all be branded before time runs out. A tap is aimed by taking an item's box in the scene's
 * coordinates, and branding shows as the clip moving from frame 1 to frame 2. The tests read
 * progress from itemsLeft and the record of played sounds, then step frames through gameover to
 * the reported result. Which items are chosen, and in what order, depends on the harness's seed,
 * so tests ask the game for its choice first.
 */
#include "orvane/minigames/MarketingGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

const std::vector<std::string> TAPS{"UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05"};

// Adds up plays of any of the given names since the harness was made. Tests about later taps
// compare it with an earlier count.
int count(const MiniGameHarness& h, const std::vector<std::string>& names) {
    const auto played = h.audio->playedNames();
    return static_cast<int>(std::count_if(played.begin(), played.end(), [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    }));
}

// The names are copied out, so a loop that taps its way through them is not affected by what the
// taps do to the game's own list.
std::vector<std::string> names(const std::vector<std::shared_ptr<nubo::Clip>>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i->name());
    return out;
}

// The middle of an item's box in the scene's coordinates (the game's container shares them).
nubo::Point middle(const MarketingGame& game, const std::string& name) {
    // The name must belong to a child of the scene, as the clip is used without a check. A box at
    // x 10 with width 40 gives a middle of 30.
    const auto b = game.sceneClip()->childByName(name)->getBounds(game.sceneClip().get());
    return {b.x + b.width / 2, b.y + b.height / 2};
}

// Places inside the sky's box only, and inside the ground's box only.
constexpr nubo::Point SKY_ONLY{-260, -130};
constexpr nubo::Point GROUND_ONLY{-260, 140};

TEST(MarketingGameArt, HasTheSymbolsAndItemsTheGameUses) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("Brands_Minigame");
    ASSERT_NE(scene, nullptr);
    for (const char* item : {"sky", "ground", "building01", "building02", "building03", "building04", "trees"}) {
        auto clip = scene->childAs<nubo::Clip>(item);
        ASSERT_NE(clip, nullptr) << item;
        // The two frames are the item before and after branding, so each one has to start on frame
        // 1.
        EXPECT_EQ(clip->totalFrames(), 2) << item;
        EXPECT_EQ(clip->currentFrame(), 1) << item;
    }
    // The sky's and the ground's boxes meet in a band, and the two test places are as named.
    const auto sky = scene->childByName("sky")->getBounds(scene.get());
    const auto ground = scene->childByName("ground")->getBounds(scene.get());
    EXPECT_TRUE(sky.contains(SKY_ONLY) && !ground.contains(SKY_ONLY));
    EXPECT_TRUE(ground.contains(GROUND_ONLY) && !sky.contains(GROUND_ONLY));
    // With y growing downwards, the sky's bottom edge lies below the ground's top edge. The test
    // of overlapping boxes needs this band, where one place is inside both.
    EXPECT_GT(sky.y + sky.height, ground.y);
    EXPECT_GT(art.create("Brands_Success")->frameOfLabel("SuccessEnd"), 0);
    EXPECT_GT(art.create("Brands_Fail")->frameOfLabel("FailEnd"), 0);
    EXPECT_TRUE(MiniGameFactory::hasGame("MarketingGame"));
    EXPECT_NE(std::dynamic_pointer_cast<MarketingGame>(MiniGameFactory::create(*Job::jobByID(1))), nullptr);
}

// `foreground` leaves out the sky and the ground, which have to be branded at any difficulty.
struct DifficultyRow {
    int d;
    int foreground;
    int frames;
};

class MarketingDifficulty : public ::testing::TestWithParam<DifficultyRow> {};

TEST_P(MarketingDifficulty, ItemsToBrandAndTimeLimit) {
    const auto row = GetParam();
    MiniGameHarness h;
    auto game = h.start<MarketingGame>(row.d, 1);
    EXPECT_EQ(static_cast<int>(game->itemsSelected().size()), row.foreground);
    // The sky and the ground make the extra two: at difficulty 1, 2 chosen items give 4 things to
    // brand.
    EXPECT_EQ(game->itemsLeft(), row.foreground + 2);
    EXPECT_EQ(game->totalFrames(), row.frames);
    EXPECT_EQ(MarketingGame::timeLimit(row.d), row.frames);
}

// From difficulty 4 on, all five foreground items are in use, so only the time gets tighter: 106
// frames there, 81 at difficulty 8.
INSTANTIATE_TEST_SUITE_P(Table, MarketingDifficulty,
                         ::testing::Values(DifficultyRow{1, 2, 210}, DifficultyRow{2, 3, 147}, DifficultyRow{3, 4, 120},
                                           DifficultyRow{4, 5, 106}, DifficultyRow{5, 5, 96}, DifficultyRow{6, 5, 90},
                                           DifficultyRow{7, 5, 85}, DifficultyRow{8, 5, 81}),
                         [](const auto& c) { return "d" + std::to_string(c.param.d); });

TEST(MarketingGame, BrandingEverythingAtDifficultyOneWins) {
    MiniGameHarness h;
    auto game = h.start<MarketingGame>(1, 1);
    ASSERT_EQ(game->itemsSelected().size(), 2u);
    // Noted before the first tap, so the loop works from the choice as it was at the start.
    const auto chosen = names(game->itemsSelected());
    h.frames(10);
    for (const auto& name : chosen) {
        const auto at = middle(*game, name);
        h.tapAt(game->sprite(), at.x, at.y);
    }
    h.shot(MiniGameHarness::shotPath("marketing_mid.png"));
    h.tapAt(game->sprite(), SKY_ONLY.x, SKY_ONLY.y);
    // Two items and the sky are done out of four, so only the ground is left and the game must
    // still be running.
    EXPECT_EQ(game->itemsLeft(), 1);
    EXPECT_FALSE(game->gameover());
    h.tapAt(game->sprite(), GROUND_ONLY.x, GROUND_ONLY.y);
    EXPECT_EQ(game->itemsLeft(), 0);
    EXPECT_EQ(count(h, TAPS), 4);
    // The success sound belongs to the last tap itself and is already there before gameover.
    ASSERT_NE(h.audio->lastPlay("MG_brands_success_02"), nullptr);
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_brands_success_02")->volumes.front(), 1);
    // The countdown stopped with the last tap; the play-out follows five frames on.
    EXPECT_EQ(game->timeBar(), nullptr);
    EXPECT_TRUE(h.framesUntil([&] { return game->gameover(); }, 6));
    EXPECT_TRUE(game->success());
    h.frames(20);
    h.shot(MiniGameHarness::shotPath("marketing_success.png"));
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    EXPECT_EQ(h.audio->lastPlay("MG_brands_fail_01"), nullptr);
}

TEST(MarketingGame, TimeRunningOutFailsAndLaterTapsDoNothing) {
    MiniGameHarness h;
    auto game = h.start<MarketingGame>(1, 1);
    const auto at = middle(*game, "building01");
    h.tapAt(game->sprite(), at.x, at.y);
    h.frames(207);  // the tap took two frames of the 210
    // Two frames for the tap and 207 more make 209, one short of the limit. The next frame is the
    // 210th and ends the game.
    EXPECT_FALSE(game->gameover());
    h.frame();
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    ASSERT_NE(h.audio->lastPlay("MG_brands_fail_01"), nullptr);
    const int taps = count(h, TAPS);
    h.tapAt(game->sprite(), SKY_ONLY.x, SKY_ONLY.y);
    EXPECT_EQ(count(h, TAPS), taps);
    // One of the four things was branded before the timeout. The late tap on the sky must leave
    // the other three as they were.
    EXPECT_EQ(game->itemsLeft(), 3);
    h.frames(20);
    h.shot(MiniGameHarness::shotPath("marketing_fail.png"));
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

TEST(MarketingGame, TouchesAfterTheLastBrandPlayNothing) {
    MiniGameHarness h;
    auto game = h.start<MarketingGame>(1, 1);
    for (const auto& name : names(game->itemsSelected())) {
        const auto at = middle(*game, name);
        h.tapAt(game->sprite(), at.x, at.y);
    }
    h.tapAt(game->sprite(), SKY_ONLY.x, SKY_ONLY.y);
    h.tapAt(game->sprite(), GROUND_ONLY.x, GROUND_ONLY.y);
    // All sounds are counted here, not only taps, so a repeated success sound would be noticed as
    // well.
    const auto played = h.audio->playedNames().size();
    h.tapAt(game->sprite(), GROUND_ONLY.x, GROUND_ONLY.y);
    EXPECT_EQ(h.audio->playedNames().size(), played);
}

TEST(MarketingGame, OfficeTowerIsAlwaysChosenAndUnchosenItemsAreHiddenAndUntappable) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<MarketingGame>(2, 1);
        // Difficulty 2 chooses three of the five foreground items, which leaves the two in items()
        // that the loop below taps.
        ASSERT_EQ(game->itemsSelected().size(), 3u);
        EXPECT_EQ(game->itemsSelected().front()->name(), "building01");
        ASSERT_EQ(game->items().size(), 2u);
        for (const auto& hidden : game->items()) {
            EXPECT_FALSE(hidden->visible());
            const auto at = middle(*game, hidden->name());
            h.tapAt(game->sprite(), at.x, at.y);
            // Only the hidden item is checked, because the same tap may still brand the sky or the
            // ground behind it.
            EXPECT_EQ(hidden->currentFrame(), 1) << "seed " << seed << " " << hidden->name();
        }
    }
}

// At difficulty 4 all five foreground items are chosen, in a random order; the trees overlap
// the flats. A place inside both of them and inside the sky's and the ground's boxes brands,
// tap by tap: the later chosen of the two, the other, the sky, the ground, then nothing.
TEST(MarketingGame, OverlappingBoxesBrandOneThingPerTapInOrder) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<MarketingGame>(4, 1);
        const auto chosen = names(game->itemsSelected());
        ASSERT_EQ(chosen.size(), 5u);
        const auto flats = game->sceneClip()->childByName("building03")->getBounds(game->sceneClip().get());
        const auto trees = game->sceneClip()->childByName("trees")->getBounds(game->sceneClip().get());
        const auto sky = game->sceneClip()->childByName("sky")->getBounds(game->sceneClip().get());
        const auto ground = game->sceneClip()->childByName("ground")->getBounds(game->sceneClip().get());
        // The larger left edge and the largest top edge give the corner where the boxes begin to
        // overlap, and 4 more moves the point inside. With left edges at 10 and 30, x would be 34.
        const nubo::Point at{std::max(flats.x, trees.x) + 4, std::max({flats.y, trees.y, ground.y}) + 4};
        // The sum above only looks at left and top edges, so this makes sure that the point has
        // not passed the right or bottom edge of any box.
        ASSERT_TRUE(flats.contains(at) && trees.contains(at) && sky.contains(at) && ground.contains(at));

        const auto flats_at = std::find(chosen.begin(), chosen.end(), "building03") - chosen.begin();
        const auto trees_at = std::find(chosen.begin(), chosen.end(), "trees") - chosen.begin();
        // The order of choice decides which of the two takes the first tap. It varies with the
        // seed, so the expected names are worked out for each game.
        const std::string later = flats_at > trees_at ? "building03" : "trees";
        const std::string earlier = flats_at > trees_at ? "trees" : "building03";
        // Looks the clip up again at each call, so it gives the frame after the latest tap.
        auto frame = [&](const std::string& n) { return game->sceneClip()->childAs<nubo::Clip>(n)->currentFrame(); };

        h.tapAt(game->sprite(), at.x, at.y);
        EXPECT_EQ(frame(later), 2);
        EXPECT_EQ(frame(earlier), 1);
        EXPECT_EQ(frame("sky"), 1);
        EXPECT_EQ(frame("ground"), 1);
        h.tapAt(game->sprite(), at.x, at.y);
        EXPECT_EQ(frame(earlier), 2);
        EXPECT_EQ(frame("sky"), 1);
        h.tapAt(game->sprite(), at.x, at.y);
        EXPECT_EQ(frame("sky"), 2);
        EXPECT_EQ(frame("ground"), 1);
        h.tapAt(game->sprite(), at.x, at.y);
        EXPECT_EQ(frame("ground"), 2);
        EXPECT_EQ(count(h, TAPS), 4);
        // Five items, the sky and the ground make 7, and four taps leave 3: the other foreground
        // items, which this place does not reach.
        EXPECT_EQ(game->itemsLeft(), 3);
        // Everything under the finger is branded now, so a fifth tap must neither sound nor count.
        h.tapAt(game->sprite(), at.x, at.y);
        EXPECT_EQ(count(h, TAPS), 4);
        EXPECT_EQ(game->itemsLeft(), 3);
    }
}

} // namespace
} // namespace orvane
