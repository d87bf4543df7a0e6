// A whole headless run through the real app in which the field services, sales and customer
// service roles come up and are played, by touches, as their own games (the other roles play
// a stand-in so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <map>

#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int FIELD_SERVICES = 3, SALES = 4, CUSTOMER_SERVICE = 5;

class RealGamesRun : public testsupport::WholeRunFixture {
protected:
    RealGamesRun() : WholeRunFixture("real_games_run", 11, {FIELD_SERVICES, SALES, CUSTOMER_SERVICE}) {}
};

TEST_F(RealGamesRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());
    const auto won = playOwnGames({FIELD_SERVICES, SALES, CUSTOMER_SERVICE});
    EXPECT_EQ(won, (std::map<int, bool>{{FIELD_SERVICES, true}, {SALES, true}, {CUSTOMER_SERVICE, true}}))
        << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
