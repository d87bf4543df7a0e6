// A whole headless run through the real app with the procurement and digital roles unlocked, in
// which both come up and are played, by touches, as their own games (the other roles play the
// stand-in so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/minigames/DigitalGame.h"
#include "orvane/minigames/ProcurementGame.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

constexpr int PROCUREMENT = 11, DIGITAL = 12;

class ProcurementDigitalRun : public testsupport::WholeRunFixture {
protected:
    // Five rungs open the roles up to digital.
    ProcurementDigitalRun() : WholeRunFixture("procurement_digital_run", 7, {PROCUREMENT, DIGITAL}, 5) {}

    // Taps each listed thing in the middle of its box.
    void playProcurement(ProcurementGame& g) {
        for (const auto& item : g.items()) {
            const auto b = item.thing->getBounds(g.sprite().get());
            tapAt(at(g, b.x + b.width / 2, b.y + b.height / 2));
        }
        until([&] { return g.gameover(); }, 30);
    }
    // Twelve quick taps on a three-cell pitch of the screen's grid: two frames each, so they
    // fit in the time of any difficulty the run reaches.
    void playDigital(DigitalGame& g) {
        for (int row : {1, 4, 7})
            for (int column : {1, 4, 7, 10}) {
                const nubo::Point p{(column + 0.5) * W / 12.0, (row + 0.5) * H / 8.0};
                pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, p);
                frame();
                pointer(nubo::TouchRecord::Type::TOUCH_END, p);
                frame();
            }
        until([&] { return g.gameover(); }, 30);
        EXPECT_EQ(g.gridToClearCount(), 0) << "difficulty " << g.difficulty();
    }
};

TEST_F(ProcurementDigitalRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(playPastInstructions());
    // Eight of the thirteen open roles make a run; this seed's run holds both.
    const auto& selected = game()->waveSequence()->jobs_selected();
    for (int role : {PROCUREMENT, DIGITAL})
        ASSERT_TRUE(std::any_of(selected.begin(), selected.end(), [&](const Job* j) { return j->id == role; }))
            << "role " << role << " is not among this seed's roles; pick a seed whose run has both";

    const auto won = playOwnGames({PROCUREMENT, DIGITAL}, [&](MiniGame& g, int role) {
        if (auto* procurement = dynamic_cast<ProcurementGame*>(&g)) {
            EXPECT_EQ(role, PROCUREMENT);
            run(10);
            shot("run_procurement");
            playProcurement(*procurement);
        } else if (auto* digital = dynamic_cast<DigitalGame*>(&g)) {
            EXPECT_EQ(role, DIGITAL);
            run(2);
            shot("run_digital");
            playDigital(*digital);
        } else {
            ADD_FAILURE() << "role " << role << " is not its own game";
        }
    });
    EXPECT_EQ(won, (std::map<int, bool>{{PROCUREMENT, true}, {DIGITAL, true}})) << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
