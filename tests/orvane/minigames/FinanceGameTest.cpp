/*
 * Plays the finance game frame by frame in a headless harness and checks how its stack leans,
 * falls, wins and reports. Tilt goes in through a manual accelerometer source, or through drags
 * when no source is set, and the tests read back the rotations of the books and the use of the
 * sensor. The accelerometer monitor and the current source are shared, so the fixture replaces
 * both before a game starts and drops them afterwards. Tests that need the stack to stay up steer
 * with FinanceBalance, which works out the next tilt from the rotations it sees.
 */
#include "orvane/minigames/FinanceGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FinanceBalance.h"
#include "MiniGameHarness.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/host/ManualAccelerometerSource.h"
#include "nubo/utils/MonitorAccelerometer.h"
#include "orvane/game/rules/Job.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

constexpr int FINANCE = 9;

// A fresh monitor per test, over a device with a sensor unless a test says otherwise.
class FinanceGameTest : public ::testing::Test {
protected:
    // The monitor is reset before the new source goes in, and both come before a test starts its
    // game, so the opens and closes counted on this source belong to that test alone.
    void SetUp() override {
        nubo::MonitorAccelerometer::resetShared();
        sensor = std::make_shared<nubo::ManualAccelerometerSource>(true);
        nubo::AccelerometerSource::setCurrent(sensor);
    }
    void TearDown() override {
        nubo::MonitorAccelerometer::resetShared();
        nubo::AccelerometerSource::setCurrent(nullptr);
    }
    static nubo::MonitorAccelerometer& monitor() { return nubo::MonitorAccelerometer::sharedInstance(); }
    // One frame with the device tilted by `x` (units of g).
    void tilted(MiniGameHarness& h, double x, int frames = 1) {
        // The reading is pushed before the frame runs, so that frame already works with it; a push
        // after the frame would act one frame late and upset the exact sums in the tests below.
        for (int i = 0; i < frames; ++i) {
            sensor->push(x, 0, 1);
            h.frame();
        }
    }
    // A fall: the device held at `x` until the stack goes.
    void tiltUntilFall(MiniGameHarness& h, FinanceGame& game, double x) {
        // The limit of 180 is the game's full length, so a stack that stays up ends the loop and
        // fails the assertion. A fatal assertion leaves just this helper: the calling test carries
        // on with its next line.
        for (int i = 0; i < 180 && !game.didFall(); ++i) tilted(h, x);
        ASSERT_TRUE(game.didFall());
    }
    std::shared_ptr<nubo::ManualAccelerometerSource> sensor;
};

// An independent sum to hold against totalAngle, which counts the lean of the whole stack as its
// books' rotations added together.
double sumOfRotations(const FinanceGame& game) {
    double s = 0;
    for (const auto& b : game.books()) s += b->rotation();
    return s;
}

TEST(FinanceGameArt, HasTheCarrierTheStackAndBothPlayOuts) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("Finance_Minigame");
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene->childByName("character"), nullptr);
    int books = 0;
    // The books are nested, each clip holding the next one up under the same name, so the count
    // comes from walking down the chain until a clip has no such child.
    for (auto b = scene->childAs<nubo::Clip>("books"); b; b = b->childAs<nubo::Clip>("books")) ++books;
    EXPECT_GE(books, 2);
    auto success = art.create("Finance_Success");
    ASSERT_NE(success, nullptr);
    auto held = success->childAs<nubo::Clip>("books");
    ASSERT_NE(held, nullptr);
    EXPECT_GT(held->frameOfLabel("anim"), 0);
    // The winning play-out is held at frame 22, so a shorter clip would have no such frame to
    // hold.
    EXPECT_GE(success->totalFrames(), 22);
    ASSERT_NE(art.create("Finance_Fail"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<FinanceGame>(MiniGameFactory::create(*Job::jobByID(FINANCE))), nullptr);
}

TEST(FinanceGameDifficulty, FactorAndDriftByDifficulty) {
    const double factor[] = {0.05, 0.41, 0.564, 0.65, 0.705, 0.742, 0.77};
    const double drift[] = {0.2, 0.296, 0.337, 0.36, 0.375, 0.385, 0.392};
    // Difficulties count from 1 and the tables from 0. The expected values are rounded to three
    // decimals, which can be off by 0.0005, hence a tolerance just above that.
    for (int d = 1; d <= 7; ++d) {
        EXPECT_NEAR(FinanceGame::factorFor(d), factor[d - 1], 6e-4) << "difficulty " << d;
        EXPECT_NEAR(FinanceGame::driftSizeFor(d), drift[d - 1], 6e-4) << "difficulty " << d;
    }
}

TEST_F(FinanceGameTest, TheTimeIsSixSecondsAtEveryDifficultyAndTheDriftSideIsAFairDraw) {
    // Three difficulties with eight seeds make 24 games. Both sides must turn up among them, so
    // the count has to lie strictly between 0 and 24; how evenly they split is not checked.
    int right = 0;
    for (int d : {1, 4, 8}) {
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            MiniGameHarness h(seed);
            auto game = h.start<FinanceGame>(d, FINANCE);
            EXPECT_EQ(game->totalFrames(), 180);
            // The sign of the drift is its side and the magnitude its size, so the size is
            // compared without the sign.
            EXPECT_NEAR(std::fabs(game->drift()), FinanceGame::driftSizeFor(d), 1e-12);
            EXPECT_EQ(game->factor(), FinanceGame::factorFor(d));
            if (game->drift() > 0) ++right;
        }
    }
    EXPECT_GT(right, 0);
    EXPECT_LT(right, 24);
}

TEST_F(FinanceGameTest, HeldLevelTheDriftAloneLeansTheStackFurtherEveryFrame) {
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    EXPECT_EQ(sensor->opens, 1);
    const double drift = game->drift();
    double lean = 0, ramp = 0;
    for (int f = 1; f <= 70; ++f) {
        tilted(h, 0);
        // The push grows by a sixtieth of the drift a frame and is whole from frame 60 on. After
        // 70 frames that adds up to 29.5 + 11 = 40.5 times the drift, about 8.1 degrees at
        // difficulty 1, where the drift is 0.2.
        ramp += f < 60 ? drift * f / 60 : drift;
        // The bottom book takes the ramped drift; the lean grows toward its side.
        EXPECT_NEAR(game->books()[0]->rotation(), ramp, 1e-9) << f;
        // Multiplying both sides by the drift makes one comparison serve for either side: a lean
        // growing to the left has a negative drift, and the product still rises.
        EXPECT_GT(game->totalAngle() * drift, lean * drift) << f;
        lean = game->totalAngle();
    }
    EXPECT_NEAR(game->totalAngle(), sumOfRotations(*game), 1e-12);
    EXPECT_FALSE(game->didFall());
}

TEST_F(FinanceGameTest, EachBookPassesPartOfItsLeanToTheOneAbove) {
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(4, FINANCE);
    tilted(h, 0, 10);
    std::vector<double> before;
    for (const auto& b : game->books()) before.push_back(b->rotation());
    tilted(h, 0.2);
    // Still coming alive: the push is 11/60 of its full size on the eleventh frame.
    double push = (0.2 * -3 + game->drift()) * 11 / 60;
    // Works up from the bottom book. The push on a book is the rotation the one below has just
    // reached in this same frame, times the factor, plus 0.2 that is not ramped. With a factor of
    // 0.65, a book at 1 degree pushes the next by 0.85. The expected rotation is carried upwards,
    // not the measured one, so an error low down shows in the books above too.
    for (std::size_t i = 0; i < before.size(); ++i) {
        const double r = before[i] + push;
        EXPECT_NEAR(game->books()[i]->rotation(), r, 1e-9) << i;
        push = r * game->factor() + 0.2;
    }
}

TEST_F(FinanceGameTest, ABookNeverTurnsPastSixtyDegrees) {
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    // Sixty frames take the game past its opening ramp, so the next push on the bottom book is the
    // whole drift of 0.2. From 59.99 that would reach 60.19, and the limit must bring it back to
    // exactly 60.
    tilted(h, 0, 60);
    const double side = game->drift() > 0 ? 1 : -1;
    auto& books = game->books();
    books[0]->setRotation(59.99 * side);
    // Leaning the second book the other way keeps the sum of the rotations near 20 degrees.
    // Without it the bottom book's 60 alone would be past the angles at which the stack falls, and
    // the limit could not be seen on a standing stack.
    books[1]->setRotation(-40 * side);
    for (std::size_t i = 2; i < books.size(); ++i) books[i]->setRotation(0);
    tilted(h, 0);
    EXPECT_EQ(books[0]->rotation(), 60 * side);
    EXPECT_FALSE(game->didFall());
}

TEST_F(FinanceGameTest, FullTiltMovesTheCarrierAndStackOneAndAHalfUnitsAFrameWithABob) {
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    auto character = game->sceneClip()->childByName("character");
    auto bottom = game->books()[0];
    // Tilts beyond half a g count as half.
    for (int f = 1; f <= 20; ++f) {
        tilted(h, 0.9);
        EXPECT_EQ(game->input(), 0.5);
        EXPECT_NEAR(character->x(), 1.5 * f, 1e-9);
        EXPECT_NEAR(bottom->x(), 1.5 * f, 1e-9);
        // The bob follows the size of a sine that starts at zero: no lift on the first frame, then
        // 10 * sin(0.5) * 0.5, about 2.4 units, on the second. It is taken off y, so the carrier
        // and the bottom book rise together from their resting heights of -49 and 114.
        const double bump = std::fabs(std::sin((f - 1) * 0.5) * 10) * 0.5;
        EXPECT_NEAR(character->y(), -49 - bump, 1e-9) << f;
        EXPECT_NEAR(bottom->y(), 114 - bump, 1e-9) << f;
    }
    // Movement is three units a frame for a whole g, so a quarter to the left takes 0.75 off the
    // 30 units gathered in twenty frames at 1.5.
    tilted(h, -0.25);
    EXPECT_NEAR(character->x(), 30 - 0.75, 1e-9);
}

TEST_F(FinanceGameTest, HoldingTheStackUpUntilTheTimeRunsOutWins) {
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    testing::FinanceBalance hand;
    // The hand reads the rotations left by the last frame, as its tilt is worked out before the
    // reading is pushed. After 179 frames the game is one short of its 180, so nothing may be
    // decided yet.
    for (int f = 1; f <= 179; ++f) tilted(h, hand.next(*game));
    EXPECT_FALSE(game->gameover());
    EXPECT_TRUE(game->isMonitoring());
    tilted(h, hand.next(*game));
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    EXPECT_FALSE(game->isMonitoring());
    // This game was the monitor's one user, so giving up its interest also closes the sensor, at
    // the win itself and not after the play-out.
    EXPECT_EQ(monitor().interestCount(), 0);
    EXPECT_FALSE(sensor->isOpen());
    // The delivered stack holds at frame 22 while its books take their bow.
    auto clip = std::dynamic_pointer_cast<nubo::Clip>(game->sprite()->childAt(0));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->symbolName(), "Finance_Success");
    auto at = h.soundFrames(30);
    EXPECT_EQ(at["MG_finance_success_01"], 29);
    EXPECT_EQ(h.audio->lastPlay("MG_finance_success_01")->volume, 1);
    auto books = clip->childAs<nubo::Clip>("books");
    ASSERT_NE(books, nullptr);
    EXPECT_TRUE(books->isPlaying() || books->currentFrame() > 1);
    EXPECT_GT(books->currentFrame(), books->frameOfLabel("anim"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    // Leaving the play-out must not let go of the sensor a second time.
    EXPECT_EQ(sensor->closes, 1);
}

// A tilt held until the stack falls, and the side it should fall to: 1 for right, -1 for left. At
// difficulty 1 a tilt of -0.5 pushes the bottom book by 1.5 once the ramp is over, far more than
// the drift of 0.2, so the tilt decides the side whichever way the drift goes.
struct FallCase {
    const char* name;
    double tilt;
    int direction;
};

class FinanceFall : public FinanceGameTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(FinanceFall, TheStackTopplesToItsSideAndThePlayOutFacesIt) {
    const auto c = GetParam();
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    // Another user of the monitor keeps it open: the game's own interest goes exactly once.
    monitor().addInterest();
    tiltUntilFall(h, *game, c.tilt);
    EXPECT_EQ(game->fallDirection(), c.direction);
    EXPECT_GT(std::fabs(game->totalAngle()), 50);
    EXPECT_FALSE(game->isMonitoring());
    // The clock has to stop with the fall, or the time could still run out and count as a win.
    EXPECT_FALSE(game->timing());
    EXPECT_EQ(monitor().interestCount(), 1);
    EXPECT_EQ(h.audio->lastPlay("MG_finance_fail_01")->volume, 0.5);
    EXPECT_FALSE(game->gameover());

    // Frozen: tilting moves nothing now.
    auto character = game->sceneClip()->childByName("character");
    const double x = character->x(), r = game->books()[0]->rotation();
    // The tilt is turned round so that a stack or carrier still taking input would visibly move.
    // These eight frames follow the fall's own, which makes nine, and the game must not be over
    // yet.
    tilted(h, -c.tilt, 8);
    EXPECT_EQ(character->x(), x);
    EXPECT_EQ(game->books()[0]->rotation(), r);
    EXPECT_FALSE(game->gameover());
    tilted(h, 0);  // the tenth frame from the fall's
    ASSERT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    auto clip = game->sprite()->childAt(0);
    EXPECT_EQ(std::dynamic_pointer_cast<nubo::Clip>(clip)->symbolName(), "Finance_Fail");
    // One clip serves for both sides, mirrored by a horizontal scale of -1 when the stack fell to
    // the left.
    EXPECT_EQ(clip->scaleX(), c.direction);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    EXPECT_EQ(monitor().interestCount(), 1);
    EXPECT_TRUE(sensor->isOpen());
    // Gives back the interest this test took for itself; the game's own went at the fall.
    monitor().removeInterest();
}

// Tilting right pushes the bottom book left, so the stack goes over to the left.
INSTANTIATE_TEST_SUITE_P(Sides, FinanceFall,
                         ::testing::Values(FallCase{"right", -0.5, 1}, FallCase{"left", 0.5, -1}),
                         [](const ::testing::TestParamInfo<FallCase>& c) { return std::string(c.param.name); });

TEST_F(FinanceGameTest, AGameQuitMidwayLetsTheSensorGoOnce) {
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    tilted(h, 0.1, 20);
    h.scene->remove(game);  // as the game scene does when the run is quit from the pause menu
    EXPECT_EQ(monitor().interestCount(), 0);
    EXPECT_EQ(sensor->closes, 1);
    // Ending the timer on a game already taken out of the scene must not release the sensor again.
    game->endTimer();
    EXPECT_EQ(sensor->closes, 1);
}

// A sideways drag in the game sprite's units and the input it should give. 120 units make the full
// 0.5, so 60 give 0.25, and anything further, such as 300, stays at 0.5.
struct DragCase {
    const char* name;
    double dx;
    double input;
};

class FinanceDrag : public FinanceGameTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(FinanceDrag, WithoutASensorADragSidewaysTilts) {
    const auto c = GetParam();
    // The source has to be gone before the game starts, since the prompt and the offer to drag are
    // checked as soon as it is up.
    nubo::AccelerometerSource::setCurrent(nullptr);  // no sensor
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    ASSERT_TRUE(game->dragTiltOffered());
    auto prompt = game->sceneClip()->findAs<nubo::TextField>("txt_instruction");
    EXPECT_EQ(prompt->text(), FinanceGame::DESKTOP_PROMPT);
    // Either wording fits the instruction's box.
    for (const char* words : {FinanceGame::DESKTOP_PROMPT, FinanceGame::TOUCH_PROMPT, "Tilt to keep the books upright!"}) {
        prompt->setText(words);
        EXPECT_LE(prompt->textWidth(), prompt->boxWidth() - 2 * nubo::TextField::kGutter) << words;
        EXPECT_EQ(prompt->numLines(), 1) << words;
    }
    const auto from = MiniGameHarness::toDevice(*game->sprite(), 20, 0);
    // The touch also ends 30 units lower, which must leave the input unchanged: just the sideways
    // distance counts.
    const auto to = MiniGameHarness::toDevice(*game->sprite(), 20 + c.dx, 30);
    h.down(from.x, from.y);
    h.frame();
    // The touch began at x 20 and still gives no tilt, because the drag is measured from where the
    // finger went down and not from the middle.
    EXPECT_EQ(game->input(), 0);
    h.move(to.x, to.y);
    h.frame();
    EXPECT_NEAR(game->input(), c.input, 1e-9);
    h.up(to.x, to.y);
    h.frame();
    EXPECT_EQ(game->input(), 0);
}

INSTANTIATE_TEST_SUITE_P(Offsets, FinanceDrag,
                         ::testing::Values(DragCase{"right_half", 60, 0.25}, DragCase{"left_full", -120, -0.5},
                                           DragCase{"beyond", 300, 0.5}, DragCase{"none", 0, 0}),
                         [](const ::testing::TestParamInfo<DragCase>& c) { return std::string(c.param.name); });

TEST_F(FinanceGameTest, WithASensorTheArtSaysToTiltAndTouchesDoNothing) {
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    EXPECT_FALSE(game->dragTiltOffered());
    EXPECT_EQ(game->sceneClip()->findAs<nubo::TextField>("txt_instruction")->text(), "Tilt to keep the books upright!");
    // Without a sensor this drag of 120 units would be a full tilt.
    h.dragAt(*game->sprite(), {0, 0}, {120, 0});
    EXPECT_EQ(game->input(), 0);
}

TEST_F(FinanceGameTest, ADragHeldSteadyWinsWithoutASensor) {
    nubo::AccelerometerSource::setCurrent(nullptr);
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    testing::FinanceBalance hand;
    const auto from = MiniGameHarness::toDevice(*game->sprite(), 0, 40);
    h.down(from.x, from.y);
    for (int f = 0; f < 180 && !game->gameover(); ++f) {
        // Turns the wanted tilt back into the drag that produces it, so a tilt of 0.25 needs half
        // the full distance. The touch started at x 0, which lets the offset serve directly as the
        // position.
        const double dx = hand.next(*game) * FinanceGame::DRAG_FOR_FULL_TILT / FinanceGame::MAX_TILT;
        const auto p = MiniGameHarness::toDevice(*game->sprite(), dx, 40);
        h.move(p.x, p.y);
        h.frame();
    }
    EXPECT_TRUE(game->success());
}

// An ending to play for and the symbol of the play-out that is taken away for it.
struct MissingPlayout {
    const char* name;
    bool win;
    const char* playout;
};

class FinanceWithoutPlayout : public FinanceGameTest, public ::testing::WithParamInterface<MissingPlayout> {};

TEST_P(FinanceWithoutPlayout, TheResultIsReportedAtTheDecisionAndTheSensorLetGo) {
    const auto c = GetParam();
    MiniGameHarness h;
    auto game = h.start<FinanceGame>(1, FINANCE);
    // Taken away after the game has started and before it is decided, so the absence is met when
    // the ending wants its clip.
    testing::MissingArt missing({c.playout});
    ASSERT_TRUE(missing.holds());
    testing::FinanceBalance hand;
    for (int f = 0; f < 200 && !game->gameover(); ++f) tilted(h, c.win ? hand.next(*game) : -0.5);
    // No further frames are run before this check: with no clip to wait for, the result has to be
    // there as soon as the game is over.
    EXPECT_EQ(h.results(), (std::vector<bool>{c.win}));
    EXPECT_EQ(monitor().interestCount(), 0);
    EXPECT_EQ(sensor->closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Endings, FinanceWithoutPlayout,
                         ::testing::Values(MissingPlayout{"Success", true, "Finance_Success"},
                                           MissingPlayout{"Failure", false, "Finance_Fail"}),
                         [](const ::testing::TestParamInfo<MissingPlayout>& c) { return std::string(c.param.name); });

TEST_F(FinanceGameTest, Shots) {
    {
        MiniGameHarness h;
        auto game = h.start<FinanceGame>(1, FINANCE);
        testing::FinanceBalance hand;
        for (int f = 0; f < 90; ++f) tilted(h, hand.next(*game));
        // Six frames of full tilt give the picture a visible lean. The hand is not asked during
        // them, so its next turn term covers the whole gap. With 90 frames before and up to 84
        // after, the total is the 180 of a full game.
        tilted(h, 0.5, 6);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("finance_play.png")), "");
        for (int f = 0; f < 84 && !game->gameover(); ++f) tilted(h, hand.next(*game));
        ASSERT_TRUE(game->success());
        h.frames(40);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("finance_success.png")), "");
    }
    for (const auto& [tilt, name] : {std::pair{-0.5, "finance_fail_right.png"}, std::pair{0.5, "finance_fail_left.png"}}) {
        MiniGameHarness h;
        auto game = h.start<FinanceGame>(1, FINANCE);
        tiltUntilFall(h, *game, tilt);
        // Ten frames bring up the failing play-out and thirty more carry it on to a pose worth a
        // picture.
        h.frames(10 + 30);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath(name)), "");
    }
}

} // namespace
} // namespace orvane
