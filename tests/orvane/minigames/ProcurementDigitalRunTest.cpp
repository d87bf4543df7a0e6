// A whole headless run through the real app with the procurement and digital roles unlocked, in
// which both come up and are played, by touches, as their own games (the other roles play the
// stand-in so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int PROCUREMENT = 11, DIGITAL = 12;

class ProcurementDigitalRun : public testsupport::WholeRunFixture {
protected:
    // Five rungs open the roles up to digital.
    ProcurementDigitalRun() : WholeRunFixture("procurement_digital_run", 7, {PROCUREMENT, DIGITAL}, 5) {}
};

TEST_F(ProcurementDigitalRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());
    // Eight of the thirteen open roles make a run; this seed's run holds both.
    const auto& selected = game()->waveSequence()->jobs_selected();
    for (int role : {PROCUREMENT, DIGITAL})
        ASSERT_TRUE(std::any_of(selected.begin(), selected.end(), [&](const Job* j) { return j->id == role; }))
            << "role " << role << " is not among this seed's roles; pick a seed whose run has both";

    const auto won = playOwnGames({PROCUREMENT, DIGITAL});
    EXPECT_EQ(won, (std::map<int, bool>{{PROCUREMENT, true}, {DIGITAL, true}})) << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
