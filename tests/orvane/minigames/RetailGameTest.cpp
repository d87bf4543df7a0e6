#include "orvane/minigames/RetailGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;
using Object = RetailGame::Object;

constexpr double PI = std::numbers::pi;

// A straight swipe in the game's coordinates from (x0, 100) whose throw goes at `angle`
// degrees (0 straight ahead, positive to the right), made in one move.
void swipe(MiniGameHarness& h, RetailGame& game, double angle, double x0 = 0, double length = 80) {
    const double theta = (2 * angle - 90) * PI / 180;
    // The throw leans by a tenth of the finger's x: dx + 0.1 (x0 + dx) must point along theta.
    const double lean = length * std::cos(theta);
    const double dx = (lean - 0.1 * x0) / 1.1;
    const double dy = length * std::sin(theta);
    h.dragAt(*game.sprite(), {x0, 100}, {x0 + dx, 100 + dy}, 1);
}

// The angle that meets a customer: the phone flies 40 a frame from (0, -400), the customer
// comes nearer by its speed; they should meet half way through the catching depth.
double aimAt(const Object& customer) {
    const double cx = customer.sprite->x();
    const double cz = customer.sprite->z() - customer.speed;  // one frame passes before the throw
    double a = 0;
    for (int i = 0; i < 30; ++i) {
        const double frames = (cz + 400 - 25) / (40 * std::cos(a) + customer.speed);
        a = std::asin(std::clamp(cx / (40 * frames), -0.5, 0.5));
    }
    return a * 180 / PI;
}

std::shared_ptr<Object> newest(const RetailGame& game, int type) {
    for (auto it = game.objects().rbegin(); it != game.objects().rend(); ++it)
        if ((*it)->type == type) return *it;
    return nullptr;
}

int of(const RetailGame& game, int type) {
    int n = 0;
    for (const auto& o : game.objects()) n += o->type == type ? 1 : 0;
    return n;
}

// Waits for a customer to come in and throws it a phone.
void serveNext(MiniGameHarness& h, RetailGame& game, std::size_t customers_seen) {
    ASSERT_TRUE(h.framesUntil([&] { return game.customersShown().size() >= customers_seen && game.nextPhone(); }, 200));
    auto customer = newest(game, RetailGame::RUNNER);
    ASSERT_NE(customer, nullptr);
    swipe(h, game, aimAt(*customer));
}

TEST(RetailGameArt, HasTheSymbolsAndTheFieldSitsBeneathTheInstruction) {
    MiniGameHarness h;
    for (const char* symbol : {"Retail_MiniGame", "Retail_Character1_Forward", "Retail_Character2_Forward",
                               "Retail_Character3_Forward", "Retail_Character4_Forward", "Retail_Character5_Forward",
                               "Retail_Character1_Jump", "Retail_Character1_Popup", "Retail_Phone", "Retail_Success",
                               "Retail_Fail"})
        EXPECT_TRUE(nubo::ArtLibrary::shared().has(symbol)) << symbol;
    EXPECT_GT(nubo::ArtLibrary::shared().create("Retail_Success")->frameOfLabel("SuccessEnd"), 0);
    EXPECT_GT(nubo::ArtLibrary::shared().create("Retail_Fail")->frameOfLabel("FailEnd"), 0);

    auto game = h.start<RetailGame>(1, 0);
    auto instruction = game->sceneClip()->childByName("instruction");
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(game->sceneClip()->childIndex(*game->field()), game->sceneClip()->childIndex(*instruction) - 1);
    EXPECT_DOUBLE_EQ(game->field()->y(), 70);
    EXPECT_TRUE(game->field()->hasPerspective());
    EXPECT_DOUBLE_EQ(game->field()->vanishingPoint().y, -190);
    EXPECT_NE(std::dynamic_pointer_cast<RetailGame>(MiniGameFactory::create(*Job::jobByID(0))), nullptr);

    // The ready phone shows whole near the bottom; a new customer small near the vanishing point.
    h.frames(12);
    const auto phone = game->nextPhone()->getBounds(game->sprite().get());
    EXPECT_GT(phone.y + phone.height / 2, 100);
    EXPECT_LT(phone.y + phone.height, 200);
    auto customer = newest(*game, RetailGame::RUNNER);
    ASSERT_NE(customer, nullptr);
    const auto far = customer->sprite->getBounds(game->sprite().get());
    EXPECT_LT(far.height, 60);
    EXPECT_LT(far.y + far.height, -40);
}

struct PlanRow {
    int d;
    std::vector<int> customers;
    int jumper, popup, bar;
    double speed;
};

class RetailDifficulty : public ::testing::TestWithParam<PlanRow> {};

TEST_P(RetailDifficulty, Schedule) {
    const auto row = GetParam();
    const auto p = RetailGame::plan(row.d);
    EXPECT_EQ(p.customer_frames, row.customers);
    EXPECT_EQ(p.jumper_frame, row.jumper);
    EXPECT_EQ(p.popup_frame, row.popup);
    EXPECT_EQ(p.time_bar, row.bar);
    EXPECT_NEAR(p.speed, row.speed, 0.005);
    MiniGameHarness h;
    auto game = h.start<RetailGame>(row.d, 0);
    EXPECT_EQ(game->charactersLeft(), static_cast<int>(row.customers.size()));
    EXPECT_EQ(game->totalFrames(), row.bar);
}

INSTANTIATE_TEST_SUITE_P(Table, RetailDifficulty,
                         ::testing::Values(PlanRow{1, {1, 50}, 0, 0, 170, 9}, PlanRow{2, {1, 40}, 40, 0, 160, 11.4},
                                           PlanRow{3, {1, 30, 60}, 30, 0, 180, 12.43},
                                           PlanRow{4, {1, 20, 40}, 20, 40, 160, 13},
                                           PlanRow{5, {1, 20, 40, 60}, 20, 40, 180, 13.36},
                                           PlanRow{6, {1, 20, 40, 60}, 20, 40, 180, 13.62},
                                           PlanRow{7, {1, 20, 40, 60}, 20, 40, 180, 13.8},
                                           PlanRow{8, {1, 20, 40, 60}, 20, 40, 180, 13.94}),
                         [](const auto& c) { return "d" + std::to_string(c.param.d); });

TEST(RetailGame, ServingBothCustomersAtDifficultyOneWins) {
    MiniGameHarness h(11);
    auto game = h.start<RetailGame>(1, 0);
    serveNext(h, *game, 1);
    ASSERT_EQ(game->phones().size(), 1u);
    h.shot(MiniGameHarness::shotPath("retail_throw.png"));
    h.frames(4);
    h.shot(MiniGameHarness::shotPath("retail_mid.png"));
    ASSERT_TRUE(h.framesUntil([&] { return game->charactersLeft() == 1; }, 60));
    EXPECT_EQ(of(*game, RetailGame::RUNNER), 0);
    serveNext(h, *game, 2);
    ASSERT_TRUE(h.framesUntil([&] { return game->charactersLeft() == 0; }, 60));
    EXPECT_FALSE(game->isPlaying());
    EXPECT_EQ(game->timeBar(), nullptr);
    EXPECT_FALSE(game->gameover());  // the result comes 15 frames on
    h.frames(15);
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    ASSERT_NE(h.audio->lastPlay("UI_special_02"), nullptr);
    h.frames(20);
    h.shot(MiniGameHarness::shotPath("retail_success.png"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    EXPECT_EQ(h.audio->lastPlay("MG_retail_fail_01"), nullptr);
}

TEST(RetailGame, ACustomerGettingThroughFailsAndShakesTheShopFirst) {
    MiniGameHarness h(12);
    auto game = h.start<RetailGame>(1, 0);
    bool shook = false;
    ASSERT_TRUE(h.framesUntil(
        [&] {
            shook = shook || game->sceneClip()->x() != 0 || game->sceneClip()->y() != 0;
            return game->gameover();
        },
        200));
    EXPECT_TRUE(shook);
    EXPECT_TRUE(game->didFail());
    EXPECT_FALSE(game->success());
    ASSERT_NE(h.audio->lastPlay("MG_retail_fail_01"), nullptr);
    h.frames(20);
    h.shot(MiniGameHarness::shotPath("retail_fail.png"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

TEST(RetailGame, ShortSwipesThrowNothingAndOneTouchThrowsOnce) {
    MiniGameHarness h(13);
    auto game = h.start<RetailGame>(1, 0);
    h.frames(12);
    const std::vector<std::string> whooshes{"UI_whoosh_01", "UI_whoosh_02", "UI_whoosh_03"};
    auto throws = [&] {
        int n = 0;
        for (const auto& name : h.audio->playedNames())
            n += std::find(whooshes.begin(), whooshes.end(), name) != whooshes.end() ? 1 : 0;
        return n;
    };
    h.dragAt(*game->sprite(), {0, 100}, {0, 81}, 3);  // 19 units up
    EXPECT_TRUE(game->phones().empty());
    EXPECT_NE(game->nextPhone(), nullptr);
    EXPECT_EQ(throws(), 0);
    // A long, slow drag: the next phone is ready after 10 frames, the touch still throws once.
    h.dragAt(*game->sprite(), {0, 100}, {0, -150}, 30);
    EXPECT_EQ(throws(), 1);
    EXPECT_DOUBLE_EQ(h.audio->plays().back()->volumes.front(), 0.5);
    EXPECT_NE(game->nextPhone(), nullptr);
}

TEST(RetailGame, TheNextThrowWaitsTenFramesForItsPhone) {
    MiniGameHarness h(14);
    auto game = h.start<RetailGame>(1, 0);
    h.frames(12);
    swipe(h, *game, 0);
    EXPECT_EQ(game->phones().size(), 1u);
    EXPECT_EQ(game->nextPhone(), nullptr);
    swipe(h, *game, 0);  // two frames after the throw: no phone yet
    EXPECT_EQ(game->phones().size(), 1u);
    // The throw's own frame counts as the first of the ten.
    h.frames(4);
    EXPECT_EQ(game->nextPhone(), nullptr);
    h.frame();
    EXPECT_NE(game->nextPhone(), nullptr);
    swipe(h, *game, 0);
    EXPECT_EQ(game->phones().size(), 2u);
}

// The pop-up (difficulty 4) comes at frame 40 and catches only from 5 frames after that. A
// straight throw reaches the pop-up's depth 9 frames after it is thrown.
struct PopupCase {
    const char* name;
    int throw_before_popup;  // frames between the throw and the pop-up's coming
    bool caught;
};

class RetailPopup : public ::testing::TestWithParam<PopupCase> {};

TEST_P(RetailPopup, PhonesPassThroughWhileItRisesAndAreUsedUpAfter) {
    const auto c = GetParam();
    MiniGameHarness h(15);
    auto game = h.start<RetailGame>(4, 0);
    // Frames go by until the throw lands exactly `throw_before_popup` frames before frame 40.
    const int throw_frame = 40 - c.throw_before_popup;
    int frame = 0;
    while (frame < throw_frame - 2) {
        h.frame();
        ++frame;
    }
    swipe(h, *game, 0);  // down, then the move (throws in this frame), then up
    ASSERT_TRUE(h.framesUntil([&] { return of(*game, RetailGame::POPUP) == 1; }, 20));
    auto popup = newest(*game, RetailGame::POPUP);
    const int left = game->charactersLeft();
    h.frames(12);
    EXPECT_EQ(of(*game, RetailGame::POPUP), c.caught ? 0 : 1) << c.name;
    EXPECT_EQ(game->charactersLeft(), left);
    if (c.caught) {
        EXPECT_LT(popup->sprite->alpha(), 0.01);
        EXPECT_TRUE(game->phones().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RetailPopup,
                         ::testing::Values(PopupCase{"ArrivesWhileRising", 7, false},
                                           PopupCase{"ArrivesOnceUp", 1, true}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(RetailGame, AJumperCatchesAPhoneAndServesNobody) {
    MiniGameHarness h(16);
    auto game = h.start<RetailGame>(2, 0);
    ASSERT_TRUE(h.framesUntil([&] { return of(*game, RetailGame::JUMPER) == 1; }, 60));
    auto jumper = newest(*game, RetailGame::JUMPER);
    // Straight ahead: the jumper reaches x 0 at depth 300 some 35 frames on; the phone takes
    // 17 frames to fly there.
    h.frames(35 - 18);
    swipe(h, *game, 0);
    ASSERT_TRUE(h.framesUntil([&] { return of(*game, RetailGame::JUMPER) == 0; }, 30));
    EXPECT_EQ(game->charactersLeft(), 2);
    h.frames(6);
    EXPECT_LT(jumper->sprite->alpha(), 0.01);
}

TEST(RetailGame, TheTimeBarRunningOutChangesNothing) {
    MiniGameHarness h(17);
    auto game = h.start<RetailGame>(1, 0);
    serveNext(h, *game, 1);
    ASSERT_TRUE(h.framesUntil([&] { return game->charactersLeft() == 1; }, 60));
    // Thrown just before the bar runs out, the phone arrives after it.
    ASSERT_TRUE(h.framesUntil([&] { return game->framesLeft() <= 4; }, 200));
    auto customer = newest(*game, RetailGame::RUNNER);
    ASSERT_NE(customer, nullptr);
    swipe(h, *game, aimAt(*customer));
    ASSERT_TRUE(h.framesUntil([&] { return game->charactersLeft() == 0 || game->gameover(); }, 30));
    EXPECT_EQ(game->charactersLeft(), 0);
    EXPECT_EQ(game->totalFrames(), 170);
    EXPECT_FALSE(game->timing());
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST(RetailGame, CustomersOfOneGameNeverShareASymbol) {
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<RetailGame>(5, 0);
        h.frames(62);
        if (seed == 1) h.shot(MiniGameHarness::shotPath("retail_busy.png"));
        const auto& shown = game->customersShown();
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 4u) << seed;
        EXPECT_EQ(game->runnerClasses().size(), 1u);
    }
}

} // namespace
} // namespace orvane
