// A whole headless run through the real app in which the legal and network engineering roles
// come up and are played, by touches, as their own games (the other roles play a stand-in
// so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/minigames/LawyerGame.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/NetworkGame.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int LEGAL = 6, ENGINEERING = 7;
constexpr double RAD = std::numbers::pi / 180;

class LegalNetworkRun : public testsupport::WholeRunFixture {
protected:
    LegalNetworkRun() : WholeRunFixture("legal_network_run", 11, {LEGAL, ENGINEERING}) {}

    // Each game played to its decision by touches, as a player would.
    void playLegal(LawyerGame& g) {
        std::size_t answered = 0;
        while (!g.gameover() && frames < 60000) {
            if (g.attackingSprites().size() > answered) {
                const int position = g.attackingSprites()[answered]->position;
                ++answered;
                const double a = LawyerGame::POSE_ANGLES()[static_cast<std::size_t>(position)] * RAD;
                pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, at(g, 0, 0));
                frame();
                for (int i = 1; i <= 3; ++i) {
                    pointer(nubo::TouchRecord::Type::TOUCH_MOVE, at(g, 20 * i * std::sin(a), -20 * i * std::cos(a)));
                    frame();
                }
                pointer(nubo::TouchRecord::Type::TOUCH_END, at(g, 60 * std::sin(a), -60 * std::cos(a)));
            }
            frame();
        }
    }
    // One drag around the pivot of the dish (1) or the satellite (2) onto its aim.
    void turn(NetworkGame& g, int object) {
        auto o = g.sceneClip()->childByName(object == 1 ? "dish" : "satellite");
        const double side = object == 1 ? 0 : 180;
        const double from = (object == 1 ? g.firstSatelliteRotation() : g.secondSatelliteRotation()) + side;
        const double to = (object == 1 ? g.correctAngle1() : g.correctAngle2()) + side;
        const auto start = at(g, o->x() + 60 * std::cos(from * RAD), o->y() + 60 * std::sin(from * RAD));
        const auto end = at(g, o->x() + 60 * std::cos(to * RAD), o->y() + 60 * std::sin(to * RAD));
        pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, start);
        frame();
        for (int i = 1; i <= 6; ++i) {
            pointer(nubo::TouchRecord::Type::TOUCH_MOVE,
                    {start.x + (end.x - start.x) * i / 6, start.y + (end.y - start.y) * i / 6});
            frame();
        }
        pointer(nubo::TouchRecord::Type::TOUCH_END, end);
        frame();
    }
    void playNetwork(NetworkGame& g) {
        if (!g.secondSatelliteCorrect()) turn(g, 2);
        turn(g, 1);
        until([&] { return g.gameover(); }, 60);
    }
};

TEST_F(LegalNetworkRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());

    const auto won = playOwnGames({LEGAL, ENGINEERING}, [&](MiniGame& g, int role) {
        if (auto* legal = dynamic_cast<LawyerGame*>(&g)) {
            EXPECT_EQ(role, LEGAL);
            run(60);
            shot("run_legal");
            playLegal(*legal);
        } else if (auto* network = dynamic_cast<NetworkGame*>(&g)) {
            EXPECT_EQ(role, ENGINEERING);
            run(5);
            shot("run_network");
            playNetwork(*network);
        } else {
            ADD_FAILURE() << "role " << role << " is not its own game";
        }
    });
    EXPECT_EQ(won, (std::map<int, bool>{{LEGAL, true}, {ENGINEERING, true}})) << "after " << frames << " frames";
}

// With these two, every role open from the first run has a game of its own.
TEST(FirstRunRoles, EachMakesAGameOfItsOwn) {
    MiniGameFactory::resetRegistrations();
    for (const Job* job : Job::allJobs()) {
        if (job->id >= Unlocks::GAMES_UNLOCKED_AT_THE_START) continue;
        auto g = MiniGameFactory::create(*job);
        EXPECT_NE(g, nullptr) << job->code;
        EXPECT_TRUE(MiniGameFactory::hasGame(job->minigame)) << job->code;
    }
}

} // namespace
} // namespace orvane
