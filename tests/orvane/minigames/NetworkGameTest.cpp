/*
 * Plays the dish and satellite game through the harness with real touches and counted frames. A
 * finger turns an object towards its correct angle; after the release the dish's beam grows and
 * locks, the satellite's beam follows, and some frames later the game succeeds with a play-out.
 * When the time runs out first, the dish swings away, sparks sound and the failing play-out
 * follows. The harness seed decides where the satellite lands, so tests that count frames fix it.
 * Angles are in degrees with y growing downwards, so -90 points straight up.
 */
#include "orvane/minigames/NetworkGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// The job id handed to start(), which makes the wave job for this role.
constexpr int ENGINEERING = 7;
constexpr double RAD = std::numbers::pi / 180;

struct Pivot {
    double x, y;
};

// Object 1 is the dish, and other numbers mean the satellite. The result is in the scene clip's
// coordinates, but the tests use it as sprite coordinates, so the clip must sit in the sprite
// without offset or scale.
Pivot pivotOf(const NetworkGame& game, int object) {
    auto o = game.sceneClip()->childByName(object == 1 ? "dish" : "satellite");
    return {o->x(), o->y()};
}

// Puts a finger beside the object (on the side the dish points to; the far side of the
// satellite, which keeps the finger right of the dividing line) and moves it around the pivot
// until it points at `to`. Released unless `hold`; returns where the finger is.
nubo::Point turn(MiniGameHarness& h, NetworkGame& game, int object, double to, bool hold = false, int steps = 6) {
    const auto c = pivotOf(game, object);
    // The finger starts from the angle shown at the moment, not from the target, which can differ
    // while the object is still turning.
    const double from = object == 1 ? game.firstSatelliteRotation() : game.secondSatelliteRotation();
    const double side = object == 1 ? 0 : 180;
    const double r = 60;
    // The start and end points both lie 60 units from the pivot. For the dish at -90 the finger
    // starts 60 above it, and a target of 0 puts the end 60 to its right.
    const auto start = MiniGameHarness::toDevice(*game.sprite(), c.x + r * std::cos((from + side) * RAD),
                                                 c.y + r * std::sin((from + side) * RAD));
    const auto end = MiniGameHarness::toDevice(*game.sprite(), c.x + r * std::cos((to + side) * RAD),
                                               c.y + r * std::sin((to + side) * RAD));
    h.down(start.x, start.y);
    h.frame();
    for (int i = 1; i <= steps; ++i) {
        // The finger takes the straight line between the two points, not the arc. It comes nearer
        // to the pivot on the way, but the last step lands on the wanted angle.
        const double t = double(i) / steps;
        h.move(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t);
        h.frame();
    }
    if (!hold) {
        h.up(end.x, end.y);
        h.frame();
    }
    // A caller that holds has to pass this point to release(), otherwise the finger stays down and
    // the beam stays hidden.
    return end;
}

void release(MiniGameHarness& h, nubo::Point at) {
    h.up(at.x, at.y);
    h.frame();
}

// Counts the segments really shown. That can be fewer than segmentsVisible1(), which counts how
// far the beam has grown, including the part that is hidden again behind its tip.
int visibleSegments(const std::vector<std::shared_ptr<nubo::DisplayObject>>& beam) {
    int n = 0;
    for (const auto& s : beam) n += s->visible() ? 1 : 0;
    return n;
}

// Looks at the record since it was last cleared, so a sound from earlier in the test counts as
// well.
bool played(const MiniGameHarness& h, const std::string& name) { return h.audio->lastPlay(name) != nullptr; }

int countOf(const MiniGameHarness& h, const std::vector<std::string>& names) {
    int n = 0;
    for (const auto& p : h.audio->playedNames()) n += std::count(names.begin(), names.end(), p) > 0 ? 1 : 0;
    return n;
}

// The spark sound comes in three variants, so the tests count over the list and not by one name.
const std::vector<std::string> SPARKS{"UI_sparks_01", "UI_sparks_02", "UI_sparks_03"};

struct LimitCase {
    int d;
    int frames;
    bool satellite_aimed;
};

class NetworkLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(NetworkLimits, DifficultySetsTheTimeAndWhetherTheSatelliteNeedsAiming) {
    const auto c = GetParam();
    // The limits fit a scaling from 270 towards 60 frames: difficulty 5 gives 60 + 210 x 0.1273 =
    // 86.7, cut to 86.
    EXPECT_EQ(NetworkGame::timeLimit(c.d), c.frames);
    MiniGameHarness h;
    auto game = h.start<NetworkGame>(c.d, ENGINEERING);
    EXPECT_EQ(game->totalFrames(), c.frames);
    // Read before the first frame. The flag starts out true when the satellite is already aimed,
    // yet the test that aims the dish finds it false until the satellite's beam has locked, so it
    // must not be taken for a lock here.
    EXPECT_EQ(game->secondSatelliteCorrect(), c.satellite_aimed);
    if (c.satellite_aimed) {
        EXPECT_DOUBLE_EQ(game->secondSatelliteRotateTo(), game->correctAngle2());
    }
    h.frame();
    // Arrows mark what the player has to turn: the dish at every difficulty in the table, and the
    // satellite from 3 on, where it is not aimed beforehand.
    EXPECT_EQ(game->sceneClip()->childByName("satelliteArrows")->visible(), !c.satellite_aimed);
    EXPECT_TRUE(game->sceneClip()->childByName("dishArrows")->visible());
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkLimits,
                         ::testing::Values(LimitCase{1, 270, true}, LimitCase{2, 169, true}, LimitCase{3, 126, false},
                                           LimitCase{4, 102, false}, LimitCase{5, 86, false}, LimitCase{6, 76, false},
                                           LimitCase{7, 68, false}, LimitCase{8, 62, false}));

// What the game and the framework rely on in the art library.
TEST(NetworkGame, TheArtHasTheSceneTheBeamAndThePlayOuts) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("Network_Minigame");
    ASSERT_NE(scene, nullptr);
    for (const char* name : {"dish", "satellite", "house", "dishArrows", "satelliteArrows"})
        EXPECT_NE(scene->childByName(name), nullptr) << name;
    EXPECT_TRUE(art.has("Network_Beam"));
    auto success = art.create("Network_Success");
    ASSERT_NE(success, nullptr);
    EXPECT_GT(success->frameOfLabel("SuccessEnd"), 0);
    auto fail = art.create("Network_Fail");
    ASSERT_NE(fail, nullptr);
    // The label has to come after frame 17, where the ship changes to its surprised look, or the
    // game would report before that is seen.
    EXPECT_GT(fail->frameOfLabel("FailEnd"), 17);
    auto ship = fail->childAs<nubo::Clip>("ship");
    ASSERT_NE(ship, nullptr);
    fail->gotoAndStop(5);
    // The ship is moved off its first frame and set playing, so the return to frame 1 below has
    // something to undo. The main clip must put the ship back and stop it by itself.
    ship->gotoAndPlay(2);
    fail->gotoAndStop(1);
    EXPECT_EQ(ship->currentFrame(), 1);
    EXPECT_FALSE(ship->isPlaying());
    fail->gotoAndStop(17);
    EXPECT_EQ(ship->currentFrameLabel(), "surprised");
    EXPECT_FALSE(ship->isPlaying());
}

TEST(NetworkGame, TheFactoryMakesItForTheNetworkEngineeringRole) {
    EXPECT_NE(std::dynamic_pointer_cast<NetworkGame>(MiniGameFactory::create("NetworkGame")), nullptr);
}

// Wherever the satellite lands, both aims lie inside what the player can turn to, neither
// starting aim is already right, and the beams are long enough to reach.
TEST(NetworkGame, EveryPlacementOfTheSatelliteCanBeWonAndNeedsThePlayer) {
    // Each seed gives another placement, and sixty of them are tried because a bad corner of the
    // range may turn up only rarely.
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        MiniGameHarness h(seed);
        // Difficulty 3 is the first at which the satellite is not aimed beforehand, so both
        // starting aims can be tested.
        auto game = h.start<NetworkGame>(3, ENGINEERING);
        const auto sat = pivotOf(*game, 2);
        EXPECT_GE(sat.x, 80);
        EXPECT_LT(sat.x, 140);
        EXPECT_GE(sat.y, -150);
        EXPECT_LT(sat.y, -80);
        // The whole tolerance band has to fit inside the dish's range of -130 to 0, so that no
        // part of a right aim is cut off by the end stops.
        EXPECT_GT(game->correctAngle1() - game->tolerance1(), -130) << seed;
        EXPECT_LT(game->correctAngle1() + game->tolerance1(), 0) << seed;
        EXPECT_GT(game->correctAngle2() - game->tolerance2(), 90) << seed;
        EXPECT_LT(game->correctAngle2() + game->tolerance2(), 180) << seed;
        // A starting aim within the tolerance would let the dish lock without a touch from the
        // player.
        EXPECT_GT(std::abs(game->firstSatelliteRotateTo() - game->correctAngle1()), game->tolerance1()) << seed;
        EXPECT_GT(std::abs(game->secondSatelliteRotateTo() - game->correctAngle2()), game->tolerance2()) << seed;
        EXPECT_LE(game->distance1(), NetworkGame::SEGMENTS);
        EXPECT_LE(game->distance2(), NetworkGame::SEGMENTS);
        EXPECT_GT(game->distance1(), 8);
        EXPECT_GT(game->distance2(), 6);
        // Right of the dividing line, the satellite; left of it, the dish.
        EXPECT_LT(pivotOf(*game, 1).x, 50);
    }
}

TEST(NetworkGame, AimingTheDishWinsAtDifficultyOneOnceTheFingerIsOff) {
    MiniGameHarness h(4);
    auto game = h.start<NetworkGame>(1, ENGINEERING);
    // Kept to show later that growing and locking only show and hide existing objects and add none
    // to the scene.
    const auto children = game->sceneClip()->numChildren();
    ASSERT_EQ(game->beams1().size(), 30u);
    ASSERT_EQ(game->beams2().size(), 30u);
    // The beams sit just beneath their objects.
    EXPECT_EQ(game->sceneClip()->childIndex(*game->beamParent1()) + 1,
              game->sceneClip()->childIndex(*game->sceneClip()->childByName("dish")));
    EXPECT_EQ(game->sceneClip()->childIndex(*game->beamParent2()) + 1,
              game->sceneClip()->childIndex(*game->sceneClip()->childByName("satellite")));

    // Held down, because the first checks are about what must not happen until the finger is
    // lifted.
    const auto finger = turn(h, *game, 1, game->correctAngle1(), /*hold*/ true);
    EXPECT_EQ(game->isMovingSatellite(), 1);
    EXPECT_NEAR(game->firstSatelliteRotateTo(), game->correctAngle1(), 1e-6);
    // While the finger is down the unlocked beam is hidden and nothing locks.
    h.frames(10);
    EXPECT_FALSE(game->firstSatelliteCorrect());
    EXPECT_EQ(game->segmentsVisible1(), 0);
    EXPECT_FALSE(game->beamParent1()->visible());
    EXPECT_EQ(game->sceneClip()->childByName("dish")->rotation(), game->firstSatelliteRotation());

    // Clears earlier sounds, so the counts below belong to the release alone.
    h.audio->clearRecord();
    release(h, finger);
    EXPECT_EQ(countOf(h, {"UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05"}), 1);
    EXPECT_FALSE(played(h, "UI_unavailable_01"));
    // 3, 6, 9 segments in the first three frames, the lock in the fourth.
    std::vector<int> grown{game->segmentsVisible1()};
    // release() has already run one frame, which gave the first three segments. Two more make the
    // three values compared.
    for (int i = 0; i < 2; ++i) {
        h.frame();
        grown.push_back(game->segmentsVisible1());
    }
    EXPECT_EQ(grown, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(visibleSegments(game->beams1()), 4);  // segments 6 to 9
    EXPECT_FALSE(game->firstSatelliteCorrect());
    h.frame();
    ASSERT_TRUE(game->firstSatelliteCorrect());
    // The held aim was only close to the correct angle. Locking sets it to exactly that angle,
    // hence the stricter comparison.
    EXPECT_DOUBLE_EQ(game->firstSatelliteRotateTo(), game->correctAngle1());

    // The pre-aimed satellite locks on the fifth frame after the dish.
    h.frames(4);
    EXPECT_FALSE(game->sceneClip()->childByName("dishArrows")->visible());
    EXPECT_FALSE(game->secondSatelliteCorrect());
    h.frame();
    ASSERT_TRUE(game->secondSatelliteCorrect());
    ASSERT_TRUE(played(h, "MG_engineering_beam_01"));
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_engineering_beam_01")->volume, 0.25);
    h.frame();
    // A locked beam is cut to the distance to its target and does not run on to the full 30
    // segments.
    EXPECT_EQ(game->segmentsVisible1(), game->distance1());
    h.shot(MiniGameHarness::shotPath("network_locked.png"));
    EXPECT_EQ(game->sceneClip()->numChildren(), children);  // nothing made during play

    // With the frame just run, these are the second to ninth after the satellite's lock, and the
    // tenth brings the decision.
    h.frames(8);
    EXPECT_FALSE(game->gameover());
    h.frame();
    ASSERT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    EXPECT_FALSE(played(h, "MG_engineering_success_01"));
    // The success sound belongs to the play-out and is not there at the decision; it has to have
    // played 24 frames later.
    h.frames(24);
    ASSERT_TRUE(played(h, "MG_engineering_success_01"));
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_engineering_success_01")->volume, 0.5);
    h.frames(10);
    h.shot(MiniGameHarness::shotPath("network_success.png"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 30));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST(NetworkGame, AMissedAimSoundsUnavailableOnRelease) {
    MiniGameHarness h(4);
    auto game = h.start<NetworkGame>(1, ENGINEERING);
    // Three tolerances off is a clear miss, so the release should sound refused and the dish must
    // not lock.
    turn(h, *game, 1, game->correctAngle1() - 3 * game->tolerance1());
    ASSERT_TRUE(played(h, "UI_unavailable_01"));
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("UI_unavailable_01")->volume, 0.25);
    // Growing three segments a frame, the beam needs ten frames for its 30, so twenty are plenty
    // and also show that it stops there.
    h.frames(20);
    EXPECT_FALSE(game->firstSatelliteCorrect());
    EXPECT_EQ(game->segmentsVisible1(), 30);  // an unlocked beam grows to its full length
}

TEST(NetworkGame, RunningOutOfTimeSwingsTheDishAwayAndCallsTheAlien) {
    MiniGameHarness h(4);
    auto game = h.start<NetworkGame>(1, ENGINEERING);
    // Difficulty 1 allows 270 frames. One short of that nothing has happened, and the next frame
    // is the timeout.
    h.frames(269);
    EXPECT_EQ(countOf(h, SPARKS), 0);
    h.frame();
    EXPECT_TRUE(game->didFail());
    EXPECT_EQ(countOf(h, SPARKS), 1);
    EXPECT_DOUBLE_EQ(h.audio->plays().back()->volume, 1);
    EXPECT_DOUBLE_EQ(game->firstSatelliteRotateTo(), -120);
    // Running out of time is not yet the decision: didFail() is set now, and gameover() follows
    // after the swing.
    EXPECT_FALSE(game->gameover());
    EXPECT_FALSE(game->sceneClip()->childByName("dishArrows")->visible());

    // The dish swings at no more than 4 degrees a frame; touches do nothing now.
    double before = game->firstSatelliteRotation();
    const auto dish = pivotOf(*game, 1);
    // A point 40 to the right of the dish, where a press would start a turn if touches still
    // counted.
    const auto p = MiniGameHarness::toDevice(*game->sprite(), dish.x + 40, dish.y);
    h.down(p.x, p.y);
    h.frame();
    EXPECT_EQ(game->isMovingSatellite(), 0);
    EXPECT_LE(std::abs(game->firstSatelliteRotation() - before), 4 + 1e-9);
    for (int i = 0; i < 5; ++i) {
        before = game->firstSatelliteRotation();
        h.move(p.x, p.y + 150);
        h.frame();
        EXPECT_LE(std::abs(game->firstSatelliteRotation() - before), 4 + 1e-9);
        // The finger moves far down, which would pull the aim towards 0. The target has to stay at
        // the -120 set by the timeout.
        EXPECT_DOUBLE_EQ(game->firstSatelliteRotateTo(), -120);
    }
    release(h, {p.x, p.y + 150});
    EXPECT_FALSE(game->beamParent2()->visible());
    // The scheduler tick of the timeout's own frame is the first of the twelve.
    h.frames(3);
    // One frame after the press, five moves, the release and these three make ten frames since the
    // timeout. The eleventh brings the second sparks.
    EXPECT_EQ(countOf(h, SPARKS), 1);
    h.frame();
    EXPECT_EQ(countOf(h, SPARKS), 2);
    EXPECT_FALSE(game->firstSatelliteCorrect());
    h.shot(MiniGameHarness::shotPath("network_swing.png"));

    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 40));
    EXPECT_FALSE(game->success());
    ASSERT_TRUE(played(h, "MG_engineering_beam_01"));
    // The beam sound is louder here than at a lock in a won game, 0.5 against 0.25.
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_engineering_beam_01")->volume, 0.5);
    auto playout = std::dynamic_pointer_cast<nubo::Clip>(game->sprite()->childAt(0));
    ASSERT_NE(playout, nullptr);
    ASSERT_EQ(playout->symbolName(), "Network_Fail");
    auto ship = playout->childAs<nubo::Clip>("ship");
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->currentFrame(), 1);
    EXPECT_FALSE(ship->isPlaying());
    // The phone sounds on the fifteenth frame after the decision. One frame later the clip, which
    // began on frame 1, has made sixteen steps and stands on 17.
    h.frames(14);
    EXPECT_FALSE(played(h, "MG_engineering_operations_alien_phone_01"));
    h.frame();
    ASSERT_TRUE(played(h, "MG_engineering_operations_alien_phone_01"));
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_engineering_operations_alien_phone_01")->volume, 0.5);
    h.frame();
    EXPECT_EQ(playout->currentFrame(), 17);
    EXPECT_EQ(ship->currentFrameLabel(), "surprised");
    EXPECT_FALSE(ship->isPlaying());
    // With the sixteen frames already run, the greeting falls on the thirtieth frame after the
    // decision.
    h.frames(13);
    EXPECT_FALSE(played(h, "MG_engineering_operations_alien_hello_01"));
    h.frame();
    ASSERT_TRUE(played(h, "MG_engineering_operations_alien_hello_01"));
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_engineering_operations_alien_hello_01")->volume, 2);
    h.frames(10);
    h.shot(MiniGameHarness::shotPath("network_fail.png"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 30));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    // The game's own sounds stop with it.
    EXPECT_TRUE(h.audio->lastPlay("MG_engineering_operations_alien_hello_01")->finished);
}

struct MissingPlayoutCase {
    const char* name;
    bool aim;             // turn the dish onto the satellite, or let the time run out
    const char* playout;  // the symbol taken away
};

class NetworkWithoutPlayout : public ::testing::TestWithParam<MissingPlayoutCase> {};

TEST_P(NetworkWithoutPlayout, TheDecisionReportsAtOnce) {
    const auto& c = GetParam();
    MiniGameHarness h(4);
    auto game = h.start<NetworkGame>(1, ENGINEERING);
    // Taken away only after the game has built its scene, so just the play-out is missing. Being
    // declared after the harness, it is also destroyed first and leaves an empty library, which
    // the next harness loads again.
    testing::MissingArt missing({c.playout});
    ASSERT_TRUE(missing.holds());
    if (c.aim) turn(h, *game, 1, game->correctAngle1());
    // The limit of 400 covers the slower case, which needs the full 270 frames and then the swing
    // of the dish. framesUntil stops as soon as the game is over, so the checks below see the
    // frame of the decision.
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 400));
    EXPECT_EQ(game->success(), c.aim);
    // Reported in the frame of the decision; the sounds it keeps stop with it.
    EXPECT_EQ(h.results(), (std::vector<bool>{c.aim}));
    if (!c.aim) {
        ASSERT_TRUE(played(h, "MG_engineering_beam_01"));
        EXPECT_TRUE(h.audio->lastPlay("MG_engineering_beam_01")->finished);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, NetworkWithoutPlayout,
                         ::testing::Values(MissingPlayoutCase{"Success", true, "Network_Success"},
                                           MissingPlayoutCase{"Failure", false, "Network_Fail"}),
                         [](const ::testing::TestParamInfo<MissingPlayoutCase>& p) { return std::string(p.param.name); });

TEST(NetworkGame, AtDifficultyThreeTheSatelliteTurnedFirstLocksOnceTheDishDoes) {
    MiniGameHarness h(9);
    auto game = h.start<NetworkGame>(3, ENGINEERING);
    // The satellite is turned while the dish is still wrong. Its aim is kept, but its beam stays
    // hidden and cannot lock before the dish does.
    turn(h, *game, 2, game->correctAngle2());
    EXPECT_NEAR(game->secondSatelliteRotateTo(), game->correctAngle2(), 1e-6);
    h.frames(10);
    EXPECT_FALSE(game->secondSatelliteCorrect());
    EXPECT_FALSE(game->beamParent2()->visible());
    EXPECT_EQ(game->segmentsVisible2(), 0);
    h.shot(MiniGameHarness::shotPath("network_midgame.png"));

    turn(h, *game, 1, game->correctAngle1());
    // No further touch on the satellite is needed: the dish has five frames to lock and the
    // satellite six more after that.
    ASSERT_TRUE(h.framesUntil([&] { return game->firstSatelliteCorrect(); }, 5));
    ASSERT_TRUE(h.framesUntil([&] { return game->secondSatelliteCorrect(); }, 6));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

struct BoundCase {
    const char* name;
    int object;
    double dx, dy;  // the finger's run, starting beside the object
    // The angle at which the aim must stop in that direction.
    double bound;
};

class NetworkBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(NetworkBounds, TurningStopsAtTheEndsOfTheRange) {
    const auto c = GetParam();
    MiniGameHarness h(2);
    // At difficulty 3 the limit is 126 frames. Three runs of 8 frames with 10 after each take 54,
    // so the timeout cannot move the dish's target during the test.
    auto game = h.start<NetworkGame>(3, ENGINEERING);
    const auto o = pivotOf(*game, c.object);
    // Below the satellite, right of the dish: a straight run turns them by 0.3 degrees a unit.
    const double sx = o.x + (c.object == 1 ? 60 : 0);
    const double sy = o.y + (c.object == 1 ? 0 : 100);
    // Three runs, each well past what is left of the range.
    for (int run = 0; run < 3; ++run) {
        h.dragAt(*game->sprite(), {sx, sy}, {sx + c.dx, sy + c.dy}, 6);
        h.frames(10);
    }
    // The target angle is checked, not the shown one, as the end stops apply to it and the picture
    // may still be turning.
    const double target = c.object == 1 ? game->firstSatelliteRotateTo() : game->secondSatelliteRotateTo();
    EXPECT_DOUBLE_EQ(target, c.bound);
    EXPECT_FALSE(game->firstSatelliteCorrect());
}

// Angles grow clockwise on the screen. Right of the dish a run downwards raises its angle to 0 and
// one upwards lowers it to -130; below the satellite a run to the left raises the angle to 235.
INSTANTIATE_TEST_SUITE_P(Table, NetworkBounds,
                         ::testing::Values(BoundCase{"DishDown", 1, 0, 150, 0}, BoundCase{"DishUp", 1, 0, -150, -130},
                                           BoundCase{"SatelliteLeft", 2, -150, 0, 235},
                                           BoundCase{"SatelliteRight", 2, 150, 0, 90}),
                         [](const ::testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

TEST(NetworkGame, ATimeoutBetweenTheSatelliteLockAndThePlayOutStillSucceeds) {
    MiniGameHarness h(4);
    auto game = h.start<NetworkGame>(1, ENGINEERING);
    // Leaves 20 frames, of which the turn uses 8. If the beams lock as fast as in the test that
    // aims the dish, after 3 and 5 more, 4 are left, while the decision comes 10 frames after the
    // second lock. The timeout thus falls in between.
    ASSERT_TRUE(h.framesUntil([&] { return game->framesLeft() == 20; }, 300));
    turn(h, *game, 1, game->correctAngle1());
    ASSERT_TRUE(h.framesUntil([&] { return game->firstSatelliteCorrect(); }, 5));
    ASSERT_TRUE(h.framesUntil([&] { return game->secondSatelliteCorrect(); }, 6));
    // These two checks make sure that the countdown is still running after both locks, without
    // which the test would prove nothing.
    ASSERT_TRUE(game->timing());
    ASSERT_LT(game->framesLeft(), 10);
    ASSERT_TRUE(h.framesUntil([&] { return !game->timing(); }, 10));
    // Once both beams are locked the timeout must not start the failing swing, and so there are no
    // sparks.
    EXPECT_FALSE(game->didFail());
    EXPECT_EQ(countOf(h, SPARKS), 0);
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 10));
    EXPECT_TRUE(game->success());
}

} // namespace
} // namespace orvane
