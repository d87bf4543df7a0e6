// A whole headless run through the real app in which the field services, sales and customer
// service roles come up and are played, by touches, as their own games (the other roles play
// a stand-in so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "CustomerServiceCrossing.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/minigames/CustomerServiceGame.h"
#include "orvane/minigames/FieldServicesGame.h"
#include "orvane/minigames/SalesGame.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int FIELD_SERVICES = 3, SALES = 4, CUSTOMER_SERVICE = 5;

class RealGamesRun : public testsupport::WholeRunFixture {
protected:
    RealGamesRun() : WholeRunFixture("real_games_run", 11, {FIELD_SERVICES, SALES, CUSTOMER_SERVICE}) {}

    // Each game played to its decision by touches, as a player would.
    void playFieldServices(FieldServicesGame& g) {
        const nubo::Point route[] = {{-158, -57}, {-150, -140}, {0, -142}, {170, -140}, {177, -95}};
        pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, at(g, route[0].x, route[0].y));
        frame();
        for (std::size_t i = 1; i < std::size(route) && !g.gameover(); ++i) {
            pointer(nubo::TouchRecord::Type::TOUCH_MOVE, at(g, route[i].x, route[i].y));
            frame();
        }
        pointer(nubo::TouchRecord::Type::TOUCH_END, at(g, route[4].x, route[4].y));
        until([&] { return g.gameover(); }, 10);
    }
    void playSales(SalesGame& g) {
        pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, at(g, 0, 0));
        for (int i = 0; i < 400 && !g.gameover(); ++i) {
            pointer(nubo::TouchRecord::Type::TOUCH_MOVE, at(g, i % 2 ? 100 : -100, 0));
            frame();
        }
        pointer(nubo::TouchRecord::Type::TOUCH_END, at(g, 0, 0));
    }
    void playCustomerService(CustomerServiceGame& g) {
        // Frames are counted from the game's begin; some have run already.
        const int total = CustomerServiceGame::timeLimit(g.difficulty());
        int next = total - g.framesLeft() + 1;
        const auto taps = testing::crossing(g, total, next);
        ASSERT_EQ(taps.size(), 5u);
        for (; next <= total && !g.gameover(); ++next) {
            const bool tapping = std::find(taps.begin(), taps.end(), next) != taps.end();
            if (tapping) pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, at(g, 0, 100));
            frame();
            if (tapping) pointer(nubo::TouchRecord::Type::TOUCH_END, at(g, 0, 100));
        }
    }
};

TEST_F(RealGamesRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());

    std::map<int, bool> won;  // by role, for the three games here
    std::shared_ptr<MiniGame> last;
    const int limit = 60000;
    while (won.size() < 3 && frames < limit && !game()->waveSequence()->gameover()) {
        auto g = game()->currentMiniGame();
        if (!g || g == last || g->gameover()) {
            frame();
            continue;
        }
        last = g;
        const int role = game()->currentMiniGameJob()->job->id;
        if (auto field = std::dynamic_pointer_cast<FieldServicesGame>(g)) {
            EXPECT_EQ(role, FIELD_SERVICES);
            run(5);
            shot("run_field_services");
            playFieldServices(*field);
        } else if (auto sales = std::dynamic_pointer_cast<SalesGame>(g)) {
            EXPECT_EQ(role, SALES);
            playSales(*sales);
            shot("run_sales");
        } else if (auto customer = std::dynamic_pointer_cast<CustomerServiceGame>(g)) {
            EXPECT_EQ(role, CUSTOMER_SERVICE);
            playCustomerService(*customer);
            shot("run_customer_service");
        } else {
            ASSERT_NE(role, FIELD_SERVICES);
            ASSERT_NE(role, SALES);
            ASSERT_NE(role, CUSTOMER_SERVICE);
            run(10);
            ASSERT_TRUE(tap("btn_succeed")) << "role " << role;
            continue;
        }
        EXPECT_TRUE(g->gameover()) << "role " << role;
        won[role] = g->success();
        // The result reaches the scene at the end of the play-out.
        ASSERT_TRUE(until([&] { return game()->currentMiniGame() != g; }, 200)) << "role " << role;
    }
    EXPECT_EQ(won, (std::map<int, bool>{{FIELD_SERVICES, true}, {SALES, true}, {CUSTOMER_SERVICE, true}}))
        << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
