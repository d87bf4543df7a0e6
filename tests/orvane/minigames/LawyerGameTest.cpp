/*
 * Plays the swipe-to-block game through MiniGameHarness: objects fly in from six numbered
 * directions, and a swipe turns the lawyer to the pose with the same number, which knocks that
 * object away. Numbers 1 to 3 are left high, middle and low, 4 to 6 the same on the right, and 0
 * is idle. The throw order depends on the harness seed and is known from positions() once the game
 * starts, so tests either search for a seed or read the order and swipe to match. The first hit
 * settles a loss; blocking the whole plan wins. Time is counted in frames, and an object's
 * progress in travel, where 1 is the end of its line.
 */
#include "orvane/minigames/LawyerGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <map>
#include <set>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// Swipes from the lawyer towards `angle` (degrees clockwise from straight up) over `steps`
// move reports of `length` units in all.
void swipe(MiniGameHarness& h, const LawyerGame& game, double angle, int steps = 6, double length = 80) {
    // Screen y grows downwards, hence the minus on the cosine: 0 degrees gives (0, -80), straight
    // up, and 90 gives (80, 0), to the right. The const cast is there only to reach the sprite
    // through a const reference.
    const double r = angle * std::numbers::pi / 180;
    h.dragAt(*const_cast<LawyerGame&>(game).sprite(), {0, 0}, {length * std::sin(r), -length * std::cos(r)}, steps);
}

// Counts plays, not distinct names, so a sound played three times adds three. Passing a group of
// variants makes the count independent of which one was picked.
int countOf(const MiniGameHarness& h, const std::vector<std::string>& names) {
    int n = 0;
    for (const auto& played : h.audio->playedNames())
        n += std::count(names.begin(), names.end(), played) > 0 ? 1 : 0;
    return n;
}

// A seed whose first throw comes from `position`.
std::uint64_t seedForFirst(int position, int difficulty = 1) {
    // Starts a throwaway game per seed, because the order is drawn when the game starts. The
    // caller has to start its own game with the returned seed and the same difficulty to get the
    // same first throw.
    for (std::uint64_t seed = 1; seed < 500; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<LawyerGame>(difficulty, 6);
        if (game->positions().front() == position) return seed;
    }
    // Records the failure but still returns a usable seed, since a function returning a value
    // can't use the fatal ASSERT macros.
    ADD_FAILURE() << "no seed throws first from " << position;
    return 1;
}

// Names table cases after their `name` member.
struct CaseName {
    // The call operator is a template so that one functor serves the parameter structs of several
    // suites; each needs only a name member made of characters that gtest accepts in test names.
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return info.param.name;
    }
};

// In the table below, hop_up + hop_down is one frame less than flight in each row, for example 13
// + 31 = 44 against 45, so the hop is over just before the flight is. Keep the three in step when
// changing a row.
struct PlanCase {
    int d, throws, between, flight, hop_up, hop_down, time_bar;
};

class LawyerPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(LawyerPlan, DifficultySetsThrowsSpacingFlightHopAndTimeBar) {
    const auto c = GetParam();
    const auto p = LawyerGame::planFor(c.d);
    EXPECT_EQ(p.throws, c.throws);
    EXPECT_EQ(p.between, c.between);
    EXPECT_EQ(p.flight, c.flight);
    EXPECT_EQ(p.hop_up, c.hop_up);
    EXPECT_EQ(p.hop_down, c.hop_down);
    EXPECT_EQ(p.time_bar, c.time_bar);
    // The last flight ends two frames before the bar runs out.
    EXPECT_EQ(LawyerGame::FIRST_THROW + (p.throws - 1) * p.between + p.flight, p.time_bar - 3);
}

// From difficulty 2 on, the flight is longer than the spacing, 35 against 30 frames, so two
// objects can be in the air together. Throws stop rising at 6, which is also the number of
// directions, as no direction is used twice in a game.
INSTANTIATE_TEST_SUITE_P(Table, LawyerPlan,
                         ::testing::Values(PlanCase{1, 3, 45, 45, 13, 31, 183}, PlanCase{2, 4, 30, 35, 10, 24, 173},
                                           PlanCase{3, 5, 24, 31, 9, 21, 175}, PlanCase{4, 6, 21, 29, 8, 20, 182},
                                           PlanCase{5, 6, 18, 27, 8, 18, 165}, PlanCase{6, 6, 17, 26, 7, 18, 159},
                                           PlanCase{7, 6, 16, 25, 7, 17, 153}, PlanCase{8, 6, 15, 25, 7, 17, 148}));

// What the game and the framework rely on in the art library.
TEST(LawyerGame, TheArtHasThePosesObjectsAndPlayOutFrames) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    for (const char* name : {"Lawyer_Minigame", "Lawyer_Book", "Lawyer_Briefcase", "Lawyer_Fish", "Lawyer_CornerFlash",
                             "Lawyer_BAM", "Lawyer_BAMFail", "Lawyer_Success", "Lawyer_Fail"})
        EXPECT_TRUE(art.has(name)) << name;
    auto scene = art.create("Lawyer_Minigame");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->childByName("cloud"), nullptr);
    auto character = scene->childAs<nubo::Clip>("character");
    ASSERT_NE(character, nullptr);
    for (int pose = 0; pose < LawyerGame::POSES; ++pose) {
        const char* label = LawyerGame::POSE_LABELS()[static_cast<std::size_t>(pose)];
        ASSERT_GT(character->frameOfLabel(label), 0) << label;
        // A pose holds once played.
        character->gotoAndPlay(label);
        character->advance();
        character->advance();
        EXPECT_EQ(character->currentLabel(), label);
    }

    auto success = art.create("Lawyer_Success");
    ASSERT_GE(success->totalFrames(), 70);
    // Frame 64 is checked first to show that the bite is started by frame 65 and was not already
    // there. The play-out must then stop by itself on frame 70.
    success->gotoAndStop(64);
    auto sandwich = success->childAs<nubo::Clip>("sandwich");
    ASSERT_NE(sandwich, nullptr);
    EXPECT_NE(sandwich->currentLabel(), "Bite");
    success->gotoAndPlay(65);
    EXPECT_EQ(sandwich->currentFrameLabel(), "Bite");
    EXPECT_FALSE(sandwich->isPlaying());
    success->gotoAndPlay(70);
    EXPECT_FALSE(success->isPlaying());

    auto fail = art.create("Lawyer_Fail");
    ASSERT_GE(fail->totalFrames(), 55);
    ASSERT_NE(fail->childByName("logo"), nullptr);  // there from frame 1, to be mirrored back
    fail->gotoAndPlay(38);
    auto ninja = fail->findAs<nubo::Clip>("ninja01c.ninja01");
    ASSERT_NE(ninja, nullptr);
    EXPECT_EQ(ninja->currentFrame(), ninja->frameOfLabel("Landing"));
    EXPECT_TRUE(ninja->isPlaying());
    fail->gotoAndPlay(55);
    EXPECT_FALSE(fail->isPlaying());
}

TEST(LawyerGame, TheFactoryMakesItForTheLegalRole) {
    EXPECT_NE(std::dynamic_pointer_cast<LawyerGame>(MiniGameFactory::create("LawyerGame")), nullptr);
}

TEST(LawyerGame, ThrowsComeOnScheduleFromDifferentDirectionsAlongTheirLines) {
    MiniGameHarness h(3);
    auto game = h.start<LawyerGame>(1, 6);
    EXPECT_EQ(game->totalFrames(), 183);
    // Centred on the 568 x 320 stage.
    EXPECT_DOUBLE_EQ(game->sprite()->x(), 284);
    EXPECT_DOUBLE_EQ(game->sprite()->y(), 160);
    std::vector<int> launched_at;
    for (int frame = 1; frame <= 140; ++frame) {
        // Objects stay in the list after they hit, so a growing list marks a launch. The frame
        // count starts at 1 to match the schedule.
        const auto before = game->attackingSprites().size();
        h.frame();
        if (game->attackingSprites().size() > before) launched_at.push_back(frame);
    }
    EXPECT_EQ(launched_at, (std::vector<int>{45, 90, 135}));

    // Start and end points of the six directions.
    struct Line {
        double sx, sy, ex, ey;
    };
    // Positions 4 to 6 are 1 to 3 with x negated. Each line ends a little beyond the centre, on
    // the far side from its start.
    const std::map<int, Line> lines{{1, {-259.8, -200, 17.3, -30}}, {2, {-300, 0, 20, 0}},
                                    {3, {-281.9, 136.8, 18.8, 20.5}}, {4, {259.8, -200, -17.3, -30}},
                                    {5, {300, 0, -20, 0}},           {6, {281.9, 136.8, -18.8, 20.5}}};
    // Each is on the straight line between the two, as far as it has travelled (the first one
    // stopped where it hit the idle lawyer).
    for (const auto& o : game->attackingSprites()) {
        const auto& l = lines.at(o->position);
        EXPECT_NEAR(o->starting_x, l.sx, 0.05);
        // For position 2 at travel 5/45, x is -300 + 320 * 0.111, about -264.4.
        EXPECT_NEAR(o->holder->x(), l.sx + (l.ex - l.sx) * o->travel, 0.05);
        EXPECT_NEAR(o->holder->y(), l.sy + (l.ey - l.sy) * o->travel, 0.05);
    }
    EXPECT_TRUE(game->attackingSprites().front()->hasHit);
    // The third object was launched on frame 135 and the loop ended on frame 140, so it has flown
    // 5 of its 45 frames.
    EXPECT_NEAR(game->attackingSprites().back()->travel, 5.0 / 45, 1e-9);

    // Difficulty 8 throws six times, so six distinct values mean that each direction is used
    // exactly once.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        MiniGameHarness hs(seed);
        auto g = hs.start<LawyerGame>(8, 6);
        std::set<int> distinct(g->positions().begin(), g->positions().end());
        EXPECT_EQ(distinct.size(), 6u) << "seed " << seed;
    }
}

TEST(LawyerGame, BlockingEveryThrowWinsAndPlaysTheLunchBreak) {
    MiniGameHarness h(5);
    auto game = h.start<LawyerGame>(1, 6);
    const auto positions = game->positions();
    // The first throw comes on frame 45, so the object is already in flight when the first swipe
    // is made.
    h.frames(47);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        swipe(h, *game, LawyerGame::POSE_ANGLES()[static_cast<std::size_t>(positions[i])]);
        EXPECT_EQ(game->characterState(), positions[i]);
        EXPECT_EQ(game->sceneClip()->findAs<nubo::Clip>("character")->currentLabel(),
                  LawyerGame::POSE_LABELS()[static_cast<std::size_t>(positions[i])]);
        if (i == 1) {
            // Just before the block, the object close in; then the burst that knocks it away.
            h.framesUntil([&] { return game->attackingSprites()[i]->travel > 0.27; });
            h.shot(MiniGameHarness::shotPath("lawyer_midgame.png"));
            h.framesUntil([&] { return game->attackingSprites()[i]->hasBeenDefended; }, 10);
            h.frames(2);
            h.shot(MiniGameHarness::shotPath("lawyer_block.png"));
        }
        // On to the frame after the next throw.
        if (i + 1 < positions.size()) h.framesUntil([&] { return game->attackingSprites().size() > i + 1; });
        h.frames(2);
    }
    h.frames(10);
    // One sound for each of the three throws. The same group of sounds is used when the lawyer is
    // hit, which is why wasHit is checked as well.
    EXPECT_EQ(countOf(h, {"MG_legal_hit_01", "MG_legal_hit_02", "MG_legal_hit_03"}), 3);
    EXPECT_FALSE(game->wasHit());
    for (const auto& o : game->attackingSprites()) EXPECT_TRUE(o->hasBeenDefended);

    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 200));
    EXPECT_TRUE(game->success());
    ASSERT_NE(h.audio->lastPlay("MG_legal_Shaolin_03"), nullptr);
    EXPECT_EQ(h.audio->lastPlay("MG_legal_eat_01"), nullptr);
    // The eating sound is timed from the start of the play-out. The check above shows it is not
    // played at the decision, and this one that it has come 59 frames later.
    h.frames(59);
    ASSERT_NE(h.audio->lastPlay("MG_legal_eat_01"), nullptr);
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_legal_eat_01")->volume, 0.5);
    // Now 67 frames after the decision, past frame 65 where the sandwich bites but before the
    // play-out stops on frame 70. The result is still pending here and arrives within the next
    // five frames.
    h.frames(8);
    auto sandwich = h.findAs<nubo::Clip>("sandwich");
    ASSERT_NE(sandwich, nullptr);
    EXPECT_EQ(sandwich->currentFrameLabel(), "Bite");
    h.shot(MiniGameHarness::shotPath("lawyer_success.png"));
    EXPECT_TRUE(h.results().empty());
    h.frames(5);
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

struct FailCase {
    const char* name;
    int position;
    double scale_x;  // of the play-out
};

class LawyerFail : public ::testing::TestWithParam<FailCase> {};

TEST_P(LawyerFail, TheFirstHitFailsFiveFramesLaterFacingTheThrow) {
    const auto c = GetParam();
    MiniGameHarness h(seedForFirst(c.position));
    auto game = h.start<LawyerGame>(1, 6);
    // Standing idle, the lawyer is hit at travel 0.9.
    ASSERT_TRUE(h.framesUntil([&] { return game->wasHit(); }, 120));
    const auto& object = *game->attackingSprites().front();
    EXPECT_TRUE(object.hasHit);
    // Travel moves in steps of 1/45, so the hit falls on the first frame that reaches the limit,
    // and the tolerance is one such step.
    EXPECT_NEAR(object.travel, 0.9, 1.0 / 45);
    EXPECT_EQ(countOf(h, {"MG_legal_hit_01", "MG_legal_hit_02", "MG_legal_hit_03"}), 1);
    EXPECT_DOUBLE_EQ(h.audio->plays().back()->volume, 1);
    // The newest effect is the last child of the layer, and a hit uses a different burst symbol
    // from a block.
    auto burst = std::dynamic_pointer_cast<nubo::Clip>(game->effectLayer()->childAt(game->effectLayer()->numChildren() - 1));
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->symbolName(), "Lawyer_BAMFail");
    // Later swipes do nothing; the failure shows on the fifth scheduler tick from the hit.
    swipe(h, *game, 90, 1);
    EXPECT_EQ(game->characterState(), 0);
    EXPECT_FALSE(game->gameover());
    h.frame();
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    auto playout = std::dynamic_pointer_cast<nubo::Clip>(game->sprite()->childAt(0));
    ASSERT_NE(playout, nullptr);
    EXPECT_EQ(playout->symbolName(), "Lawyer_Fail");
    // The play-out is drawn for a throw from the left and is mirrored with a scale of -1 for one
    // from the right.
    EXPECT_DOUBLE_EQ(playout->scaleX(), c.scale_x);
    // The logo reads the right way round either way.
    ASSERT_NE(playout->find("logo"), nullptr);
    // The logo carries the same sign as its parent, so for a throw from the right -1 * -1 = 1 and
    // its lettering is not reversed.
    EXPECT_DOUBLE_EQ(playout->scaleX() * playout->find("logo")->scaleX(), 1.0);
    ASSERT_NE(h.audio->lastPlay("UI_fail_fall_01"), nullptr);
    EXPECT_EQ(h.audio->lastPlay("UI_fail_fall_01")->key, "UI_fail_fall_01");
    h.frames(40);
    EXPECT_EQ(playout->findAs<nubo::Clip>("ninja01c.ninja01")->currentFrame() > 1, true);
    h.shot(MiniGameHarness::shotPath(std::string("lawyer_fail_") + c.name + ".png"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 30));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

INSTANTIATE_TEST_SUITE_P(Sides, LawyerFail,
                         ::testing::Values(FailCase{"FromTheLeft", 2, 1}, FailCase{"FromTheRight", 5, -1}),
                         CaseName());

struct MissingPlayoutCase {
    const char* name;
    bool block;           // swipe towards every throw, or stand idle
    const char* playout;  // the symbol taken away
};

class LawyerWithoutPlayout : public ::testing::TestWithParam<MissingPlayoutCase> {};

TEST_P(LawyerWithoutPlayout, TheDecisionReportsAtOnce) {
    const auto& c = GetParam();
    MiniGameHarness h(5);
    auto game = h.start<LawyerGame>(1, 6);
    // Only the play-out symbol is taken away, and only once the game has started, so play up to
    // the decision is the same as usual.
    testing::MissingArt missing({c.playout});
    ASSERT_TRUE(missing.holds());
    // Same blocking sequence as in the winning test: turn to each object in flight and hold the
    // pose until the next launch. Without it the idle lawyer is hit by the first throw and the
    // game is lost.
    if (c.block) {
        const auto positions = game->positions();
        h.frames(47);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            swipe(h, *game, LawyerGame::POSE_ANGLES()[static_cast<std::size_t>(positions[i])]);
            if (i + 1 < positions.size()) h.framesUntil([&] { return game->attackingSprites().size() > i + 1; });
            h.frames(2);
        }
    }
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 400));
    EXPECT_EQ(game->success(), c.block);
    // Reported in the frame of the decision, with the ending's own sound.
    EXPECT_EQ(h.results(), (std::vector<bool>{c.block}));
    EXPECT_NE(h.audio->lastPlay(c.block ? "MG_legal_Shaolin_03" : "UI_fail_fall_01"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Endings, LawyerWithoutPlayout,
                         ::testing::Values(MissingPlayoutCase{"Success", true, "Lawyer_Success"},
                                           MissingPlayoutCase{"Failure", false, "Lawyer_Fail"}),
                         CaseName());

TEST(LawyerGame, AfterTheFirstHitNoLaterObjectIsKnockedAway) {
    // The first throw comes from the left high and hits the lawyer guarding the right low at
    // travel 0.7; the second one, from the right low, would be blocked just after that.
    std::uint64_t seed = 0;
    // The search stops at the first seed whose order begins with 1 and then 6, as the case needs
    // both throws in this sequence.
    for (std::uint64_t s = 1; s < 2000 && !seed; ++s) {
        MiniGameHarness probe(s);
        auto g = probe.start<LawyerGame>(8, 6);
        if (g->positions()[0] == 1 && g->positions()[1] == 6) seed = s;
    }
    ASSERT_NE(seed, 0u);
    MiniGameHarness h(seed);
    auto game = h.start<LawyerGame>(8, 6);
    // Swiped before any throw, so no object can attract the aim, and 150 degrees gives pose 6 by
    // angle alone.
    swipe(h, *game, 150);
    ASSERT_EQ(game->characterState(), 6);
    ASSERT_TRUE(h.framesUntil([&] { return game->wasHit(); }, 80));
    // At difficulty 8 the second object starts 15 frames after the first. The first needs about 18
    // of its 25 frames to reach travel 0.7, so both are in the air at the hit.
    ASSERT_EQ(game->attackingSprites().size(), 2u);
    // Longer than the whole 25-frame flight, so the second object has had its chance to be blocked
    // or to hit. It must do neither, although the lawyer still holds the pose that matches it.
    h.frames(30);
    EXPECT_FALSE(game->attackingSprites()[1]->hasBeenDefended);
    EXPECT_FALSE(game->attackingSprites()[1]->hasHit);
    EXPECT_EQ(countOf(h, {"MG_legal_hit_01", "MG_legal_hit_02", "MG_legal_hit_03"}), 1);
}

// Travel at the end of a 45-frame flight: a tween's closing step updates once more.
constexpr double END = 46.0 / 45;

struct HitCase {
    const char* name;
    double pose_swipe;  // swiped before the throw; NAN: stay idle
    int pose;
    bool blocked;
    double hit_travel;
};

class LawyerHitPoint : public ::testing::TestWithParam<HitCase> {};

TEST_P(LawyerHitPoint, AnObjectFromTheLeftMiddleHitsWhereThePoseLeavesItOpen) {
    const auto c = GetParam();
    MiniGameHarness h(seedForFirst(2));
    auto game = h.start<LawyerGame>(1, 6);
    h.frames(2);
    // NAN marks the idle case and needs isnan, because it compares unequal even to itself. The
    // swipe comes well before the first throw on frame 45, so the angle alone chooses the pose.
    if (!std::isnan(c.pose_swipe)) swipe(h, *game, c.pose_swipe);
    ASSERT_EQ(game->characterState(), c.pose);
    ASSERT_TRUE(h.framesUntil([&] { return game->attackingSprites().size() == 1; }, 60));
    ASSERT_TRUE(h.framesUntil([&] {
        const auto& o = *game->attackingSprites().front();
        return o.hasHit || o.hasBeenDefended;
    }, 60));
    const auto& o = *game->attackingSprites().front();
    EXPECT_EQ(o.hasBeenDefended, c.blocked);
    if (!c.blocked) {
        EXPECT_NEAR(o.travel, c.hit_travel, 1.0 / 45);
    }
}

// How far the object gets depends on the pose: 0.9 when idle, 0.7 for poses 1 and 6, and its full
// flight for 3, 4 and 5. Only pose 2, matching its direction, blocks it. The travel of 0 in the
// guarded row is not compared.
INSTANTIATE_TEST_SUITE_P(
    Table, LawyerHitPoint,
    ::testing::Values(HitCase{"Idle", NAN, 0, false, 0.9}, HitCase{"LeftHigh", -45, 1, false, 0.7},
                      HitCase{"RightLow", 150, 6, false, 0.7}, HitCase{"LeftLow", -150, 3, false, END},
                      HitCase{"RightHigh", 30, 4, false, END}, HitCase{"RightMiddle", 90, 5, false, END},
                      HitCase{"Guarded", -90, 2, true, 0}),
    CaseName());

struct AimCase {
    const char* name;
    int object_position;  // 0: no object in flight
    double angle;
    int pose;
};

class LawyerAim : public ::testing::TestWithParam<AimCase> {};

TEST_P(LawyerAim, SwipesNearTheNextObjectSnapToItsDirection) {
    const auto c = GetParam();
    MiniGameHarness h(c.object_position ? seedForFirst(c.object_position) : 1);
    auto game = h.start<LawyerGame>(1, 6);
    // One frame after the first launch, so exactly one object is there to attract the swipe.
    if (c.object_position) h.frames(46);
    ASSERT_EQ(game->attackingSprites().size(), c.object_position ? 1u : 0u);
    swipe(h, *game, c.angle);
    EXPECT_EQ(game->characterState(), c.pose);
}

// An object at position 2 comes from -90 degrees. A swipe at -55 is 35 degrees away and snaps to
// it, though the angle alone would give pose 1; one at -30 is 60 degrees away and keeps pose 1.
// Likewise 75 becomes 6 with an object there and stays 5 without.
INSTANTIATE_TEST_SUITE_P(Table, LawyerAim,
                         ::testing::Values(AimCase{"SnapsFromMinus55", 2, -55, 2}, AimCase{"TooFarAtMinus30", 2, -30, 1},
                                           AimCase{"SnapsFrom75", 6, 75, 6}, AimCase{"NoObjectAt75", 0, 75, 5},
                                           AimCase{"UpIsRightHigh", 0, 0, 4}, AimCase{"LeftLowNoObject", 0, -130, 3}),
                         CaseName());

TEST(LawyerGame, PoseFromTheSwipeAngleKeepsItsBoundaries) {
    // The two sides mirror each other, and a boundary belongs to the pose further down: 70 is
    // already 5 and 110 already 6, as -70 is 2 and -110 is 3. Straight up counts as the right
    // side, and both signs of 180 mean idle.
    const std::vector<std::pair<double, int>> cases{{0, 4},     {69.9, 4}, {70, 5},     {109.9, 5}, {110, 6},
                                                    {179.9, 6}, {180, 0},  {-180, 0},   {-0.1, 1},  {-70, 2},
                                                    {-69.9, 1}, {-110, 3}, {-109.9, 2}, {-179.9, 3}};
    for (const auto& [a, pose] : cases) EXPECT_EQ(LawyerGame::poseForAngle(a), pose) << a;
}

TEST(LawyerGame, SwipingStraightDownReturnsToIdle) {
    MiniGameHarness h;
    auto game = h.start<LawyerGame>(1, 6);
    swipe(h, *game, 90);
    ASSERT_EQ(game->characterState(), 5);
    // Only straight down gives idle, since 179.9 is still pose 6.
    swipe(h, *game, 180);
    EXPECT_EQ(game->characterState(), 0);
    EXPECT_EQ(game->sceneClip()->findAs<nubo::Clip>("character")->currentLabel(), "Idle");
}

TEST(LawyerGame, ADragKeptOnThePoseSoundsOnEveryReportButChangesNothing) {
    MiniGameHarness h;
    auto game = h.start<LawyerGame>(1, 6);
    const std::vector<std::string> swipes{"MG_legal_swipe_01", "MG_legal_swipe_03"};
    // Six reports of 13.3 units each: the third is the first 30 units out and turns the pose;
    // the rest of that touch is ignored.
    swipe(h, *game, 90);
    EXPECT_EQ(countOf(h, swipes), 1);
    // The same direction again: every report from 30 units on sounds, none changes the pose.
    swipe(h, *game, 90);
    // On the second swipe the reports lie at 13.3, 26.7, 40, 53.3, 66.7 and 80 units. The last
    // four are past 30 and each sounds, so 1 + 4 = 5.
    EXPECT_EQ(countOf(h, swipes), 5);
    EXPECT_EQ(game->characterState(), 5);
    for (const auto& play : h.audio->plays())
        if (play->name.rfind("MG_legal_swipe", 0) == 0) {
            EXPECT_DOUBLE_EQ(play->volume, 0.25);
        }
}

struct LateCase {
    const char* name;
    double swipe_after_travel;
    bool blocked;
};

class LawyerLateBlock : public ::testing::TestWithParam<LateCase> {};

TEST_P(LawyerLateBlock, ThePoseMustBeTakenBeforeTheObjectIsPastNinetyFivePercent) {
    const auto c = GetParam();
    MiniGameHarness h(seedForFirst(2));
    auto game = h.start<LawyerGame>(1, 6);
    swipe(h, *game, 90);  // pose 5 leaves a left-middle throw open until its end
    // With pose 5 held, nothing stops the object before the end of its line, so the wait can reach
    // the late case as well.
    ASSERT_TRUE(h.framesUntil([&] {
        return !game->attackingSprites().empty() && game->attackingSprites().front()->travel > c.swipe_after_travel;
    }, 120));
    // One long move report turns the pose within a frame.
    swipe(h, *game, -90, 1);
    EXPECT_EQ(game->characterState(), 2);
    // Gives the object time to finish its flight in the late case, so that the hit has been
    // registered before wasHit is read.
    h.frames(4);
    EXPECT_EQ(game->attackingSprites().front()->hasBeenDefended, c.blocked);
    EXPECT_EQ(game->wasHit(), !c.blocked);
}

INSTANTIATE_TEST_SUITE_P(Table, LawyerLateBlock,
                         ::testing::Values(LateCase{"InTime", 0.5, true}, LateCase{"TooLate", 0.95, false}),
                         CaseName());

TEST(LawyerGame, TheCloudDriftsBackOverTheWholeGame) {
    MiniGameHarness h;
    auto game = h.start<LawyerGame>(8, 6);
    auto cloud = game->sceneClip()->childByName("cloud");
    ASSERT_NE(cloud, nullptr);
    const double start = cloud->x();
    // Linear over the 148 frames of the time bar (the game is decided before it ends).
    h.frames(60);
    EXPECT_NEAR(cloud->x(), start + 20.0 * 60 / 148, 1e-6);
}

} // namespace
} // namespace orvane
