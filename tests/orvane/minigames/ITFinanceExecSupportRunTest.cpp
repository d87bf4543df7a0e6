// A whole headless run through the real app, with the first three later roles unlocked, in which
// the IT, finance and admin & exec support roles come up and are played as their own games: IT by
// taps, finance by a held drag (no sensor here), exec support by the number keys. The other roles
// play a stand-in so the run can be kept going by winning them.

#include <gtest/gtest.h>

#include <map>

#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int IT = 8, FINANCE = 9, EXEC_SUPPORT = 10;

class ITFinanceExecSupportRun : public testsupport::WholeRunFixture {
protected:
    ITFinanceExecSupportRun() : WholeRunFixture("it_finance_exec_run", 5, {IT, FINANCE, EXEC_SUPPORT}, 3, 1136, 640, EXEC_SUPPORT) {}
};

TEST_F(ITFinanceExecSupportRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());
    const auto won = playOwnGames({IT, FINANCE, EXEC_SUPPORT});
    EXPECT_EQ(won, (std::map<int, bool>{{IT, true}, {FINANCE, true}, {EXEC_SUPPORT, true}})) << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
