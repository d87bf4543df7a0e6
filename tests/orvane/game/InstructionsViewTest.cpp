/*
 * Drives the instruction cards shown over a freshly launched game scene through simulated touch
 * input, and checks what the player would see. The fixture starts the scene and takes the view
 * from it; the tests then step frames until the view has a touch area, drag, tap or press Skip,
 * and compare the page, the position of the card group, the dots and the card animations. Pages
 * count from 0, while cards and the frames of the dots count from 1. Closing the view is followed
 * through to the saved intro flag and the first wave.
 */
#include "orvane/game/scene/InstructionsView.h"

#include "nubo/platform/display/TextField.h"

#include <gtest/gtest.h>

#include "nubo/utils/TouchArea.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/minigames/MiniGameHarness.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

class InstructionsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameScene::makeTitleScene = [] { return std::make_shared<nubo::Scene>(); };
        scene = std::make_shared<GameScene>();
        h.app->setScene(scene);  // a fresh launch: the instructions are due
        view = scene->instructionsView();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the view
        // without checking it again.
        ASSERT_NE(view, nullptr);
    }
    // The hook belongs to the class and not to a scene, so it would stay set for later tests if it
    // were not cleared here.
    void TearDown() override { GameScene::makeTitleScene = nullptr; }

    // The view has no touch area at first, so a test that drags or taps has to wait here before
    // sending input.
    void waitForTouchArea() { ASSERT_TRUE(h.framesUntil([&] { return view->touchArea() != nullptr; }, 40)); }
    // A drag across the view by (dx, dy) nominal points from its centre, then 12 frames to settle.
    void drag(double dx, double dy, int settle = 12) {
        const auto from = h.nominalToDevice(284, 160);
        // Offsets are nominal points, converted to device pixels before dragging: drag(-100, 0)
        // goes from x 284 to x 184 on the stage whatever the device scale.
        const auto to = h.nominalToDevice(284 + dx, 160 + dy);
        h.dragDevice(from, to, 6);
        h.frames(settle);
    }
    std::shared_ptr<nubo::Clip> group() const { return view->clip()->childAs<nubo::Clip>("instructionsGroup"); }
    int navFrame() const { return view->clip()->childAs<nubo::Clip>("pageNavigation")->currentFrame(); }
    // Takes the card number from 1 to 6, not the page: page 0 shows card 1. The single zero in the
    // name fits one-digit numbers only.
    std::shared_ptr<nubo::Clip> animation(int card) const {
        return group()->findAs<nubo::Clip>("InstructionCard0" + std::to_string(card) + ".animation");
    }

    // Declared first and so destroyed last: the harness with its app outlives the fixture's
    // pointers to the scene and the view.
    MiniGameHarness h;
    std::shared_ptr<GameScene> scene;
    std::shared_ptr<InstructionsView> view;
};

TEST_F(InstructionsViewTest, PartsRiseIntoPlaceAndTheTouchAreaComesWithThePageDots) {
    // The view is 480 wide on a stage of 568, so centring leaves 44 points at its left.
    EXPECT_DOUBLE_EQ(view->clip()->x(), (568 - 480) / 2.0);
    EXPECT_GT(group()->y(), 320);
    EXPECT_EQ(view->touchArea(), nullptr);
    waitForTouchArea();
    h.frames(12);
    EXPECT_DOUBLE_EQ(group()->y(), 170);
    EXPECT_DOUBLE_EQ(view->clip()->childByName("pageNavigation")->y(), 280);
    EXPECT_DOUBLE_EQ(view->clip()->childByName("btnSkipIntro")->y(), 280);
    EXPECT_DOUBLE_EQ(view->clip()->childByName("modal")->alpha(), 1);
    // Card 0 stands centred on the stage and its demonstration runs.
    auto card = group()->childByName("InstructionCard01");
    // Measured in the coordinates of the scene's sprite, where the middle of the 568 point stage
    // is 284, so the offsets of view and group are included.
    const auto b = card->getBounds(scene->sprite().get());
    EXPECT_NEAR(b.x + b.width / 2, 284, 1.0);
    EXPECT_TRUE(animation(1)->isPlaying());
    EXPECT_EQ(navFrame(), 1);
}

TEST_F(InstructionsViewTest, ASixtyPointDragFollowsTheFingerAndSnapsBack) {
    waitForTouchArea();
    const double home = view->pagePosition(0);
    const auto from = h.nominalToDevice(284, 160);
    h.down(from.x, from.y);
    h.frame();
    for (int i = 1; i <= 6; ++i) {
        // Two device pixels make one nominal point here, so 20 pixels a step add up to 60 points
        // after six steps.
        h.move(from.x - 20 * i, from.y);  // 10 nominal points a step
        h.frames(2);
    }
    EXPECT_NEAR(group()->x(), home - 60, 1e-6);
    // Lifts exactly where the last move ended, so the release adds no travel and the drag stays at
    // 60, short of the eighty that turn a page.
    h.up(from.x - 120, from.y);
    h.frames(12);
    EXPECT_EQ(view->page(), 0);
    EXPECT_DOUBLE_EQ(group()->x(), home);
    EXPECT_EQ(navFrame(), 1);
}

// One swipe: the page it starts from, its offset in nominal points and the page that should show
// afterwards.
struct SwipeCase {
    const char* name;
    int start_page;  // reached by left swipes first
    double dx, dy;
    int page;
};

class InstructionSwipes : public InstructionsViewTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(InstructionSwipes, EightyPointsTurnAPageOneWayOrTheOther) {
    const auto& c = GetParam();
    waitForTouchArea();
    // Each of these drags is long enough to turn one page on, and its 12 settling frames let the
    // slide end before the next one begins. The assertion below stops the case if the starting
    // page was not reached.
    for (int i = 0; i < c.start_page; ++i) drag(-100, 0);
    ASSERT_EQ(view->page(), c.start_page);
    drag(c.dx, c.dy);
    EXPECT_EQ(view->page(), c.page);
    EXPECT_DOUBLE_EQ(group()->x(), view->pagePosition(c.page));
    EXPECT_EQ(navFrame(), c.page + 1);
    for (int card = 1; card <= 6; ++card) {
        if (card == c.page + 1) {
            EXPECT_TRUE(animation(card)->isPlaying()) << card;
            EXPECT_LT(animation(card)->currentFrame(), 20) << "restarted from frame 2";
        } else {
            // Turning a page must also stop the card left behind and put it back to frame 1, so
            // only the card in view is ever running.
            EXPECT_FALSE(animation(card)->isPlaying()) << card;
            EXPECT_EQ(animation(card)->currentFrame(), 1) << card;
        }
    }
}

// Vertical travel counts too: 90 down turns back from page 2 to 1. In the last case 10 to the left
// is far too little by itself, so the 88 upwards has to carry the swipe on to page 3.
INSTANTIATE_TEST_SUITE_P(Table, InstructionSwipes,
                         ::testing::Values(SwipeCase{"LeftOnCardOne", 0, -90, 0, 1},
                                           SwipeCase{"RightOnCardTwo", 1, 90, 0, 0},
                                           SwipeCase{"RightOnCardOneStays", 0, 90, 0, 0},
                                           SwipeCase{"DownTurnsBack", 2, 0, 90, 1},
                                           SwipeCase{"UpLeaningLeftTurnsOn", 2, -10, -88, 3}),
                         [](const ::testing::TestParamInfo<SwipeCase>& p) { return std::string(p.param.name); });

TEST_F(InstructionsViewTest, ALeftSwipeOnTheLastCardClosesAndStartsTheIntro) {
    waitForTouchArea();
    // Five swipes lead from page 0 to page 5, the sixth and last card.
    for (int i = 0; i < 5; ++i) drag(-100, 0);
    ASSERT_EQ(view->page(), 5);
    EXPECT_FALSE(view->ending());
    // No settling frames, so ending() is read while the view is still closing; the scene lets go
    // of it within the next 12 frames.
    drag(-100, 0, 0);
    EXPECT_TRUE(view->ending());
    EXPECT_TRUE(h.framesUntil([&] { return scene->instructionsView() == nullptr; }, 12));
    EXPECT_EQ(Unlocks::sharedInstance().hasSeenIntro(), nlohmann::json(true));
    // The fixture's own pointer keeps the view object alive after the scene has dropped it, so it
    // can still be asked about its sprite.
    EXPECT_FALSE(view->hasSprite());
    // The intro runs: the first wave comes 45 frames later.
    h.frames(46);
    EXPECT_NE(scene->currentWave(), nullptr);
}

TEST_F(InstructionsViewTest, SkipWhileThePartsStillRiseCloses) {
    // Skip is on screen from about frame 25; the touch area comes at about 30.
    ASSERT_TRUE(h.framesUntil([&] { return view->clip()->childByName("btnSkipIntro")->y() < 430; }, 40));
    // Makes sure the press really comes before the touch area exists, which shows that Skip does
    // not depend on it.
    ASSERT_EQ(view->touchArea(), nullptr);
    ASSERT_TRUE(h.press("btnSkipIntro"));
    EXPECT_TRUE(view->ending());
    EXPECT_TRUE(h.framesUntil([&] { return scene->instructionsView() == nullptr; }, 12));
    EXPECT_EQ(Unlocks::sharedInstance().hasSeenIntro(), nlohmann::json(true));
}

TEST_F(InstructionsViewTest, AClickOnACardTurnsItAndAHintSaysSo) {
    waitForTouchArea();
    h.frames(10);
    auto hint = std::dynamic_pointer_cast<nubo::TextField>(view->hint());
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), InstructionsView::TURN_HINT);
    EXPECT_GT(hint->alpha(), 0.9);
    // Points of the 480 x 320 view: right half forwards, left half back, the strip of the dots
    // and Skip below the cards turns nothing.
    const struct {
        double x, y;
        int page;
    } clicks[] = {{400, 160, 1}, {300, 100, 2}, {100, 160, 1}, {400, 290, 1}, {100, 120, 0}, {60, 200, 0}};
    // The clicks build on each other, so their order matters. With the middle of the view at x
    // 240, the pages run 0, 1, 2, 1, 1, 0, 0: the click at y 290 lies below the cards and changes
    // nothing, and the last one asks for a page before the first and stays there.
    for (const auto& c : clicks) {
        SCOPED_TRACE(std::to_string(int(c.x)) + "," + std::to_string(int(c.y)));
        h.tapAt(view->sprite(), c.x, c.y);
        h.frames(12);
        EXPECT_EQ(view->page(), c.page);
        EXPECT_EQ(navFrame(), c.page + 1);
    }
}

} // namespace
} // namespace orvane
