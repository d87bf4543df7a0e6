// A whole headless run through the real app, every role unlocked, in which the corporate
// affairs and managed services roles come up and are played, by touches, as their own games
// (the other roles play a stand-in so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/minigames/CorporateAffairsGame.h"
#include "orvane/minigames/ManagedServicesGame.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int CORPORATE_AFFAIRS = 13, MANAGED_SERVICES = 14;

class CorporateManagedRun : public testsupport::WholeRunFixture {
protected:
    CorporateManagedRun()
        // A run takes eight of the fifteen roles; with this seed both of these are among them.
        : WholeRunFixture("corporate_managed_run", 1, {CORPORATE_AFFAIRS, MANAGED_SERVICES}, Unlocks::GAMES_TO_UNLOCK) {}

    // Each game played to its decision by touches, as a player would.
    void playCorporateAffairs(CorporateAffairsGame& g) {
        for (int number : {2, 5, 1, 4, 3}) {
            const auto& singer = g.characters()[static_cast<std::size_t>(number - 1)];
            ASSERT_NE(singer.clip, nullptr);
            tapAt(at(g, singer.clip->x(), singer.clip->y() - 60));
        }
    }
    void playManagedServices(ManagedServicesGame& g) {
        for (const auto& item : g.items()) {
            ASSERT_NE(item.clip, nullptr);
            nubo::Point place;
            for (const auto& p : g.positions())
                if (p.frame == item.kind) place = p.adjusted;
            const auto from = at(g, item.clip->x(), item.clip->y());
            const auto to = at(g, place.x, place.y);
            pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, from);
            frame();
            for (int i = 1; i <= 5; ++i) {
                pointer(nubo::TouchRecord::Type::TOUCH_MOVE, {from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5});
                frame();
            }
            pointer(nubo::TouchRecord::Type::TOUCH_END, to);
            frame();
        }
        until([&] { return g.gameover(); }, 10);
    }
};

TEST_F(CorporateManagedRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());

    const auto won = playOwnGames({CORPORATE_AFFAIRS, MANAGED_SERVICES}, [&](MiniGame& g, int role) {
        if (auto* corporate = dynamic_cast<CorporateAffairsGame*>(&g)) {
            EXPECT_EQ(role, CORPORATE_AFFAIRS);
            run(5);
            shot("run_corporate_affairs");
            playCorporateAffairs(*corporate);
        } else if (auto* managed = dynamic_cast<ManagedServicesGame*>(&g)) {
            EXPECT_EQ(role, MANAGED_SERVICES);
            run(5);
            shot("run_managed_services");
            playManagedServices(*managed);
        } else {
            ADD_FAILURE() << "role " << role << " is not its own game";
        }
    });
    EXPECT_EQ(won, (std::map<int, bool>{{CORPORATE_AFFAIRS, true}, {MANAGED_SERVICES, true}}))
        << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
