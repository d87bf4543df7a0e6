// A whole headless run through the real app, with the first three later roles unlocked, in which
// the IT, finance and admin & exec support roles come up and are played as their own games: IT by
// taps, finance by a held drag (no sensor here), exec support by the number keys. The other roles
// play a stand-in so the run can be kept going by winning them.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "FinanceBalance.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/minigames/ExecSupportGame.h"
#include "orvane/minigames/FinanceGame.h"
#include "orvane/minigames/ITGame.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int IT = 8, FINANCE = 9, EXEC_SUPPORT = 10;

class ITFinanceExecSupportRun : public testsupport::WholeRunFixture {
protected:
    ITFinanceExecSupportRun() : WholeRunFixture("it_finance_exec_run", 5, {IT, FINANCE, EXEC_SUPPORT}, 3, 1136, 640, EXEC_SUPPORT) {}

    void playIT(ITGame& g) {
        while (!g.gameover() && frames < 60000) {
            if (!g.didSucceed()) {
                pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, at(g, 0, 0));
                frame();
                pointer(nubo::TouchRecord::Type::TOUCH_END, at(g, 0, 0));
            }
            frame();
        }
    }
    void playFinance(FinanceGame& g) {
        ASSERT_TRUE(g.dragTiltOffered());
        testing::FinanceBalance hand;
        pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, at(g, 0, 60));
        frame();
        while (!g.gameover() && frames < 60000) {
            const double dx = hand.next(g) * FinanceGame::DRAG_FOR_FULL_TILT / FinanceGame::MAX_TILT;
            pointer(nubo::TouchRecord::Type::TOUCH_MOVE, at(g, dx, 60));
            frame();
        }
        pointer(nubo::TouchRecord::Type::TOUCH_END, at(g, 0, 60));
    }
    void playExecSupport(ExecSupportGame& g) {
        const nubo::DisplayObject* answered = nullptr;
        while (!g.gameover() && frames < 60000) {
            const auto& note = g.nextNote();
            // The same note twice running waits for its key to come back up.
            if (note && note->bubble.get() != answered && !g.didSucceed() &&
                !g.keys()[static_cast<std::size_t>(note->note - 1)].is_touched) {
                answered = note->bubble.get();
                client->keyDown('0' + note->note);
            }
            frame();
        }
    }
};

TEST_F(ITFinanceExecSupportRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());

    std::map<int, bool> won;
    std::shared_ptr<MiniGame> last;
    while (won.size() < 3 && frames < 60000 && !game()->waveSequence()->gameover()) {
        auto g = game()->currentMiniGame();
        if (!g || g == last || g->gameover()) {
            frame();
            continue;
        }
        last = g;
        const int role = game()->currentMiniGameJob()->job->id;
        if (auto it = std::dynamic_pointer_cast<ITGame>(g)) {
            EXPECT_EQ(role, IT);
            run(20);
            playIT(*it);
            shot("run_it");
        } else if (auto finance = std::dynamic_pointer_cast<FinanceGame>(g)) {
            EXPECT_EQ(role, FINANCE);
            playFinance(*finance);
            shot("run_finance");
        } else if (auto exec = std::dynamic_pointer_cast<ExecSupportGame>(g)) {
            EXPECT_EQ(role, EXEC_SUPPORT);
            playExecSupport(*exec);
            shot("run_exec_support");
        } else {
            ASSERT_NE(role, IT);
            ASSERT_NE(role, FINANCE);
            ASSERT_NE(role, EXEC_SUPPORT);
            run(10);
            ASSERT_TRUE(tap("btn_succeed")) << "role " << role;
            continue;
        }
        EXPECT_TRUE(g->gameover()) << "role " << role;
        won.emplace(role, g->success());  // the first play of each
        ASSERT_TRUE(until([&] { return game()->currentMiniGame() != g; }, 200)) << "role " << role;
    }
    EXPECT_EQ(won, (std::map<int, bool>{{IT, true}, {FINANCE, true}, {EXEC_SUPPORT, true}})) << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
