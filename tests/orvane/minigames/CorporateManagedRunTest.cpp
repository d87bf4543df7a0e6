// A whole headless run through the real app, every role unlocked, in which the corporate
// affairs and managed services roles come up and are played, by touches, as their own games
// (the other roles play a stand-in so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <map>

#include "orvane/app/services/Unlocks.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int CORPORATE_AFFAIRS = 13, MANAGED_SERVICES = 14;

class CorporateManagedRun : public testsupport::WholeRunFixture {
protected:
    CorporateManagedRun()
        // A run takes eight of the fifteen roles; with this seed both of these are among them.
        : WholeRunFixture("corporate_managed_run", 1, {CORPORATE_AFFAIRS, MANAGED_SERVICES}, Unlocks::GAMES_TO_UNLOCK) {}
};

TEST_F(CorporateManagedRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());
    const auto won = playOwnGames({CORPORATE_AFFAIRS, MANAGED_SERVICES});
    EXPECT_EQ(won, (std::map<int, bool>{{CORPORATE_AFFAIRS, true}, {MANAGED_SERVICES, true}}))
        << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
