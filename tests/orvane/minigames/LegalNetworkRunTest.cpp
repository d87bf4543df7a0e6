// A whole headless run through the real app in which the legal and network engineering roles
// come up and are played, by touches, as their own games (the other roles play a stand-in
// so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <map>

#include "orvane/app/services/Unlocks.h"
#include "orvane/game/rules/Job.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int LEGAL = 6, ENGINEERING = 7;

class LegalNetworkRun : public testsupport::WholeRunFixture {
protected:
    LegalNetworkRun() : WholeRunFixture("legal_network_run", 11, {LEGAL, ENGINEERING}) {}
};

TEST_F(LegalNetworkRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());
    const auto won = playOwnGames({LEGAL, ENGINEERING});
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
