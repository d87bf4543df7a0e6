/*
 * Plays the human resources game by touch in a headless harness. Taps and swipes turn two blocks
 * through four kinds, and the handle or the end of the time launches them to be judged against the
 * two kinds asked for. The chosen kind changes with the touch, while the block's clip takes
 * several frames to catch up, so the tests read the game for the choice and wait some frames
 * before they look at the art. Outcomes are awaited through the harness with a limit on the
 * frames.
 */
#include "orvane/minigames/HRGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// A tap may sound as any one of these, so the tests count them together and do not expect a
// particular one.
const std::vector<std::string> TAPS{"UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05"};

// Counts plays and not distinct names, so a sound heard twice adds two.
int count(const MiniGameHarness& h, const std::vector<std::string>& names) {
    int n = 0;
    for (const auto& played : h.audio->playedNames())
        n += std::find(names.begin(), names.end(), played) != names.end() ? 1 : 0;
    return n;
}

std::shared_ptr<nubo::Clip> part(const HRGame& game, const std::string& name) {
    return game.sceneClip()->childAs<nubo::Clip>(name);
}

// In C++ the remainder of a negative number is negative, so 4 is added before the second one: -1
// becomes 3, and 7 becomes 3 as well.
int mod4(int v) { return ((v % 4) + 4) % 4; }

// Taps a block until it has chosen `kind`.
void tapTo(MiniGameHarness& h, HRGame& game, const std::string& block, int kind) {
    auto clip = part(game, block);
    // The distance is worked out once, from the kind chosen before the first tap. A tap goes one
    // kind forward, so from 3 to 1 takes two taps, by way of 0, and a block already at the kind
    // gets none. Any name other than block_top is taken as the bottom block.
    const int now = block == "block_top" ? game.topUserSelection() : game.bottomUserSelection();
    for (int i = 0; i < mod4(kind - now); ++i) h.tapAt(*clip, 0, 0);
}

void pullHandle(MiniGameHarness& h, HRGame& game) { h.tapAt(*part(game, "btn_hire"), -10, 0); }

// Looks at the direct children alone and goes by the symbol they were made from; a clip nested
// deeper is not found.
bool shows(const nubo::DisplayContainer& space, const std::string& symbol) {
    for (const auto& c : space.children())
        if (auto clip = std::dynamic_pointer_cast<nubo::Clip>(c); clip && clip->symbolName() == symbol) return true;
    return false;
}

TEST(HRGameArt, HasTheSymbolsInstancesAndBlockLayout) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("Human_Minigame");
    ASSERT_NE(scene, nullptr);
    for (const char* name : {"btn_hire", "block_top", "block_bottom", "body_upper_dark", "body_upper_light",
                             "body_lower_dark", "body_lower_light"})
        EXPECT_NE(scene->childAs<nubo::Clip>(name), nullptr) << name;
    for (const char* symbol : {"Human_Fail", "Human_Success1"}) {
        auto clip = art.create(symbol);
        ASSERT_NE(clip, nullptr) << symbol;
        for (const char* path : {"body_upper_dark", "body_upper_light", "body_lower_dark", "body_lower_light",
                                 "character_launch.character_top_back", "character_launch.character_bottom",
                                 "blocks.box_body_upper_front", "blocks.box_body_lower"})
            EXPECT_NE(clip->findAs<nubo::Clip>(path), nullptr) << symbol << " " << path;
    }
    EXPECT_GT(art.create("Human_Fail")->frameOfLabel("FailEnd"), 0);
    EXPECT_GT(art.create("Human_Success1")->frameOfLabel("SuccessEnd"), 0);
    auto second = art.create("Human_Success2");
    EXPECT_GT(second->frameOfLabel("SuccessEnd"), 0);
    EXPECT_NE(second->findAs<nubo::Clip>("body_upper_success"), nullptr);

    // Each block rests on R(s) with the face of kind s square on; its frame before shows the
    // face of kind s - 1 turned away.
    for (const char* block : {"block_top", "block_bottom"}) {
        auto clip = scene->childAs<nubo::Clip>(block);
        // Four kinds with twenty frames each, which is why the resting frames lie twenty apart and
        // wrap at 80.
        ASSERT_EQ(clip->totalFrames(), 80) << block;
        for (int s = 0; s < 4; ++s) {
            clip->gotoAndStop(HRGame::restingFrame(s));
            std::vector<int> faces;
            // A face turned away is drawn narrower, so a horizontal scale above 0.95 picks out the
            // one square on. Exactly one must be left, and its frame is the kind plus one, as
            // kinds count from 0 and frames from 1.
            for (const auto& c : clip->children())
                if (auto face = std::dynamic_pointer_cast<nubo::Clip>(c); face && face->scaleX() > 0.95)
                    faces.push_back(face->currentFrame());
            EXPECT_EQ(faces, (std::vector<int>{s + 1})) << block << " kind " << s;
        }
    }
    EXPECT_NE(std::dynamic_pointer_cast<HRGame>(MiniGameFactory::create(*Job::jobByID(2))), nullptr);
}

TEST(HRGameRules, RestingFramesAndTurns) {
    // The resting frame is 20 * kind - 10, wrapped into the 80 frames: kind 1 rests on 10, and
    // kind 0 would come to -10 and so rests on 70. Kinds wrap the same way, which makes -1 the
    // same as 3 and 4 the same as 0.
    EXPECT_EQ(HRGame::restingFrame(0), 70);
    EXPECT_EQ(HRGame::restingFrame(1), 10);
    EXPECT_EQ(HRGame::restingFrame(2), 30);
    EXPECT_EQ(HRGame::restingFrame(3), 50);
    EXPECT_EQ(HRGame::restingFrame(-1), 50);
    EXPECT_EQ(HRGame::restingFrame(4), 70);
    using F = std::vector<int>;
    // A turn starts on the old resting frame and ends on the new one, with four frames between
    // them taken two at a time. Going forward it plays the stretch that leads up to the new rest.
    // Going back it plays the stretch before the old rest in reverse, then jumps to the new one:
    // from 10 through 9, 7, 5 and 3 to 70.
    EXPECT_EQ(HRGame::get_animate_frames(0, 1), (F{70, 2, 4, 6, 8, 10}));
    EXPECT_EQ(HRGame::get_animate_frames(3, 0), (F{50, 62, 64, 66, 68, 70}));
    EXPECT_EQ(HRGame::get_animate_frames(1, 0), (F{10, 9, 7, 5, 3, 70}));
    EXPECT_EQ(HRGame::get_animate_frames(0, 3), (F{70, 69, 67, 65, 63, 50}));
    // Kinds outside 0 to 3, as the starting turns use them.
    EXPECT_EQ(HRGame::get_animate_frames(4, 3), HRGame::get_animate_frames(0, 3));
    EXPECT_EQ(HRGame::get_animate_frames(-1, 0), HRGame::get_animate_frames(3, 0));
}

// Pairs of a difficulty and the length of its game in frames.
class HRDifficulty : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(HRDifficulty, TimeLimit) {
    const auto [d, frames] = GetParam();
    MiniGameHarness h;
    auto game = h.start<HRGame>(d, 2);
    EXPECT_EQ(game->totalFrames(), frames);
}

INSTANTIATE_TEST_SUITE_P(Table, HRDifficulty,
                         ::testing::Values(std::pair{1, 270}, std::pair{2, 178}, std::pair{3, 139}, std::pair{4, 118},
                                           std::pair{5, 104}, std::pair{6, 94}, std::pair{7, 87}, std::pair{8, 82}));

TEST(HRGame, MatchingBothBlocksAndPullingTheHandleWins) {
    MiniGameHarness h(3);
    auto game = h.start<HRGame>(1, 2);
    // Neither block starts on the kind asked for, so a win needs at least one touch on each. Other
    // tests here rely on this.
    EXPECT_NE(game->topUserSelection(), game->topSelection());
    EXPECT_NE(game->bottomUserSelection(), game->bottomSelection());
    // The figure in the scene shows what is wanted: its parts stand on the frame of the kind asked
    // for, plus one.
    EXPECT_EQ(part(*game, "body_upper_dark")->currentFrame(), game->topSelection() + 1);
    EXPECT_EQ(part(*game, "body_lower_light")->currentFrame(), game->bottomSelection() + 1);
    // Lets the blocks finish the turns they make at the start before they are touched.
    h.frames(15);
    tapTo(h, *game, "block_top", game->topSelection());
    tapTo(h, *game, "block_bottom", game->bottomSelection());
    h.frames(8);
    h.shot(MiniGameHarness::shotPath("hr_mid.png"));
    // The choice was made at the taps; this checks that the drawn block has caught up and come to
    // rest on it.
    EXPECT_EQ(part(*game, "block_top")->currentFrame(), HRGame::restingFrame(game->topSelection()));
    pullHandle(h, *game);
    EXPECT_TRUE(game->hasLaunched());
    ASSERT_NE(h.audio->lastPlay("UI_switch_01"), nullptr);
    h.frames(10);
    EXPECT_NE(h.audio->lastPlay("UI_whoosh_03"), nullptr);
    ASSERT_TRUE(shows(*game->sprite(), "Human_Success1"));
    EXPECT_FALSE(game->gameover());  // not decided during the first play-out
    h.shot(MiniGameHarness::shotPath("hr_success1.png"));
    // A win is decided as the second play-out comes up, so the game may not be over any earlier.
    ASSERT_TRUE(h.framesUntil([&] { return shows(*game->sprite(), "Human_Success2"); }, 60));
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    ASSERT_NE(h.audio->lastPlay("MG_human_success_01"), nullptr);
    h.frames(20);
    h.shot(MiniGameHarness::shotPath("hr_success2.png"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    EXPECT_EQ(h.audio->lastPlay("MG_human_fail_01"), nullptr);
    // The success sound belongs to the game and stops with it.
    EXPECT_TRUE(h.audio->lastPlay("MG_human_success_01")->stopped);
}

TEST(HRGame, PullingTheHandleAtOnceAlwaysFails) {
    // The starting kinds depend on the seed, so several are tried; as both blocks start wrong, a
    // launch without a touch has to lose with each of these.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<HRGame>(1, 2);
        pullHandle(h, *game);
        // The launch first waits for the blocks' opening turns, so the decision comes some frames
        // after the pull.
        ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 20)) << seed;
        EXPECT_FALSE(game->success());
        ASSERT_TRUE(shows(*game->sprite(), "Human_Fail"));
        auto clip = std::dynamic_pointer_cast<nubo::Clip>(game->sprite()->childAt(0));
        // The failing clip is dressed from both sides of the comparison: the launched figure and
        // the boxes take the kinds the player chose, while the waiting body keeps the kind asked
        // for.
        EXPECT_EQ(clip->findAs<nubo::Clip>("character_launch.character_top_back")->currentFrame(),
                  game->topUserSelection() + 1);
        EXPECT_EQ(clip->findAs<nubo::Clip>("blocks.box_body_lower")->currentFrame(), game->bottomUserSelection() + 1);
        EXPECT_EQ(clip->findAs<nubo::Clip>("body_lower_dark")->currentFrame(), game->bottomSelection() + 1);
        // The failing sound is not heard as the clip appears but within the next ten frames.
        EXPECT_EQ(h.audio->lastPlay("MG_human_fail_01"), nullptr);
        h.frames(10);
        EXPECT_NE(h.audio->lastPlay("MG_human_fail_01"), nullptr);
        // One seed is enough for the picture, since all of them would write to the same path.
        if (seed == 1) {
            h.frames(12);
            h.shot(MiniGameHarness::shotPath("hr_fail.png"));
        }
        ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
        EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    }
}

// Which of the blocks are turned to the right kind before the time runs out.
struct TimeoutCase {
    const char* name;
    bool match_top;
    bool match_bottom;
};

class HRTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(HRTimeout, TheTimeoutJudgesTheBlocksAsTheyStand) {
    const auto c = GetParam();
    MiniGameHarness h(5);
    auto game = h.start<HRGame>(3, 2);
    if (c.match_top) tapTo(h, *game, "block_top", game->topSelection());
    if (c.match_bottom) tapTo(h, *game, "block_bottom", game->bottomSelection());
    // The handle is left alone, so it is the clock that launches. Difficulty 3 lasts 139 frames,
    // which the limit of 200 covers.
    ASSERT_TRUE(h.framesUntil([&] { return game->hasLaunched(); }, 200));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 200));
    // One matching block is not enough. A block left alone is sure to be wrong, because neither
    // starts on the kind asked for.
    EXPECT_EQ(h.results(), (std::vector<bool>{c.match_top && c.match_bottom}));
}

INSTANTIATE_TEST_SUITE_P(Table, HRTimeout,
                         ::testing::Values(TimeoutCase{"Both", true, true}, TimeoutCase{"TopOnly", true, false},
                                           TimeoutCase{"BottomOnly", false, true}, TimeoutCase{"Neither", false, false}),
                         [](const auto& c) { return std::string(c.param.name); });

struct TouchCase {
    const char* name;
    nubo::Point to;  // where the touch ends, in the block's coordinates, from (0, 0)
    int change;      // kinds on
    // Whether the touch counts as a swipe, which expects one swipe sound and no tap sound;
    // otherwise it is the reverse.
    bool swipe;
};

class HRBlockTouch : public ::testing::TestWithParam<TouchCase> {};

TEST_P(HRBlockTouch, ASwipeTurnsOnceAndAnythingElseTapsOnRelease) {
    const auto c = GetParam();
    MiniGameHarness h(2);
    auto game = h.start<HRGame>(1, 2);
    h.frames(15);
    const int before = game->topUserSelection();
    // The touch moves in eight steps, so a long swipe is past the limit for several of them and
    // must still turn the block once. The limit is more than five units sideways: 6 is a swipe and
    // 5 a tap. A swipe to the left goes one kind on and one to the right goes one back, so from
    // kind 0 a right swipe gives 3.
    h.dragAt(*part(*game, "block_top"), {0, 0}, c.to, 8);
    EXPECT_EQ(game->topUserSelection(), mod4(before + c.change));
    EXPECT_EQ(count(h, {"UI_swipe_bright_01"}), c.swipe ? 1 : 0);
    EXPECT_EQ(count(h, TAPS), c.swipe ? 0 : 1);
    if (c.swipe) {
        EXPECT_DOUBLE_EQ(h.audio->lastPlay("UI_swipe_bright_01")->volumes.front(), 0.25);
    }
    // Gives the turn time to end, so that the drawn block can be compared with the chosen kind.
    h.frames(8);
    EXPECT_EQ(part(*game, "block_top")->currentFrame(), HRGame::restingFrame(game->topUserSelection()));
}

INSTANTIATE_TEST_SUITE_P(Table, HRBlockTouch,
                         ::testing::Values(TouchCase{"FarLeft", {-90, 0}, 1, true},
                                           TouchCase{"FarRight", {90, 0}, -1, true},
                                           TouchCase{"JustOverFiveLeft", {-6, 0}, 1, true},
                                           TouchCase{"JustOverFiveRight", {6, 0}, -1, true},
                                           TouchCase{"FiveIsATap", {5, 0}, 1, false},
                                           TouchCase{"VerticalIsATap", {0, 40}, 1, false},
                                           TouchCase{"BackAndForthSwipesOnce", {-80, 10}, 1, true}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(HRGame, FourTapsBringABlockBackToItsKind) {
    MiniGameHarness h(4);
    auto game = h.start<HRGame>(1, 2);
    const int before = game->bottomUserSelection();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        h.tapAt(*part(*game, "block_bottom"), 0, 0);
        // The kind is noted straight after the tap, without waiting for the turn, so a choice that
        // changed late would put the list out of step.
        seen.push_back(game->bottomUserSelection());
    }
    EXPECT_EQ(seen, (std::vector<int>{mod4(before + 1), mod4(before + 2), mod4(before + 3), before}));
}

TEST(HRGame, TheBottomBlockStartsTurningEightFramesAfterTheTop) {
    MiniGameHarness h(6);
    auto game = h.start<HRGame>(1, 2);
    auto top = part(*game, "block_top");
    auto bottom = part(*game, "block_bottom");
    const int top_start = top->currentFrame();
    const int bottom_start = bottom->currentFrame();
    // The top block starts one kind past its own and turns back, while the bottom one starts one
    // kind before and turns forward. The sums may give 4 or -1, which restingFrame wraps.
    EXPECT_EQ(top_start, HRGame::restingFrame(game->topUserSelection() + 1));
    EXPECT_EQ(bottom_start, HRGame::restingFrame(game->bottomUserSelection() - 1));
    int top_moved = 0, bottom_moved = 0;
    for (int f = 1; f <= 20; ++f) {
        h.frame();
        // Zero stands for not moved yet, so just the first frame with a change is kept. Twenty
        // frames are enough for the later start and the turn that follows.
        if (!top_moved && top->currentFrame() != top_start) top_moved = f;
        if (!bottom_moved && bottom->currentFrame() != bottom_start) bottom_moved = f;
    }
    ASSERT_GT(top_moved, 0);
    // The gap between the two starts is checked and not the frame of either, so a shared delay
    // would not matter.
    EXPECT_EQ(bottom_moved - top_moved, 8);
    EXPECT_EQ(top->currentFrame(), HRGame::restingFrame(game->topUserSelection()));
    EXPECT_EQ(bottom->currentFrame(), HRGame::restingFrame(game->bottomUserSelection()));
}

TEST(HRGame, LaunchingMidTurnWaitsForBothBlocksAndJudgesTheChosenKinds) {
    MiniGameHarness h(7);
    auto game = h.start<HRGame>(1, 2);
    // Pull while the top block's last turn is still on its way.
    tapTo(h, *game, "block_bottom", game->bottomSelection());
    // The top block is tapped last, and as it starts on a wrong kind it gets at least one tap, so
    // its turn is still under way when the handle is pulled.
    tapTo(h, *game, "block_top", game->topSelection());
    EXPECT_FALSE(game->topAnimateFrames().empty());
    pullHandle(h, *game);
    ASSERT_TRUE(game->hasLaunched());
    bool waited_for_turns = true;
    ASSERT_TRUE(h.framesUntil(
        [&] {
            // The launch is flagged at the pull itself, so it cannot tell when the waiting ends.
            // The switch sound can: it is held back until the blocks are at rest. If it is heard
            // while either block still has frames to play, the flag below is cleared.
            const bool resolved = h.audio->lastPlay("UI_switch_01") != nullptr;
            if (resolved && (!game->topAnimateFrames().empty() || !game->bottomAnimateFrames().empty()))
                waited_for_turns = false;
            return resolved;
        },
        30));
    EXPECT_TRUE(waited_for_turns);
    EXPECT_EQ(part(*game, "block_top")->currentFrame(), HRGame::restingFrame(game->topSelection()));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 200));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST(HRGame, TouchesAfterTheLaunchChangeNothing) {
    MiniGameHarness h(8);
    auto game = h.start<HRGame>(1, 2);
    pullHandle(h, *game);
    const int top = game->topUserSelection();
    auto block = part(*game, "block_top");
    // Once launched, the block may no longer be on the stage, where a tap could be aimed at it, so
    // it is tapped just when it is still there.
    if (block && block->stage()) h.tapAt(*block, 0, 0);
    EXPECT_EQ(game->topUserSelection(), top);
    // The pull itself makes no tap sound either, so the count has to be zero and not one.
    EXPECT_EQ(count(h, TAPS), 0);
}

} // namespace
} // namespace orvane
