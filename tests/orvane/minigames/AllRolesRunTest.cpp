// Whole headless runs through the real app with every role and special character unlocked and
// no stand-in anywhere: each role comes up as its own mini game and is played by touches and
// keys. A run takes eight of the fifteen roles, so runs follow one another, from the title
// through game over and back, until every role has been won; each is won up to its tenth wave
// and until none of its roles is still to be won, then loses three on purpose to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "nubo/platform/display/TextField.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

std::set<int> allRoles() {
    std::set<int> ids;
    for (const Job* job : Job::allJobs()) ids.insert(job->id);
    return ids;
}

class AllRolesRun : public testsupport::WholeRunFixture {
protected:
    static constexpr int MAX_RUNS = 10;
    static constexpr int LAST_WON_WAVE = 10;

    AllRolesRun()
        : WholeRunFixture("all_roles_run", 3, allRoles(), Unlocks::GAMES_TO_UNLOCK + Unlocks::CHARACTERS_TO_UNLOCK) {}
};

TEST_F(AllRolesRun, EveryRoleIsPlayedAsItsOwnGameAndWonByTouchesAndKeys) {
    // Every rung climbed: all fifteen roles and the five special characters.
    EXPECT_EQ(Unlocks::sharedInstance().unlocked_jobs(), Job::COUNT);
    EXPECT_EQ(Unlocks::sharedInstance().unlocked_special_customers(), Unlocks::CHARACTERS_TO_UNLOCK);
    for (const Job* job : Job::allJobs()) ASSERT_TRUE(MiniGameFactory::hasGame(job->minigame)) << job->minigame;

    int runs = 0;
    const auto plays = playEveryRole(MAX_RUNS, LAST_WON_WAVE, [&](int run, const std::vector<Play>& so_far) {
        ++runs;
        int score = 0, losses = 0;
        for (const auto& p : so_far) {
            if (p.run != run) continue;
            if (p.won) score += p.difficulty * WaveSequence::POINTS_PER_DIFFICULTY;
            else ++losses;
        }
        EXPECT_EQ(losses, WaveSequence::FAILURES_TO_END) << "run " << run + 1;
        EXPECT_EQ(game()->waveSequence()->score(), score) << "run " << run + 1;
        EXPECT_GE(score, LAST_WON_WAVE * WaveSequence::POINTS_PER_DIFFICULTY) << "run " << run + 1;
        // The header has gone by now; the score shown is the game-over view's.
        auto shown = std::dynamic_pointer_cast<nubo::TextField>(find("txt_score"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), "SCORE: " + std::to_string(score) + "pts") << "run " << run + 1;
    });
    ASSERT_FALSE(HasFailure());

    // By kind: plays, wins, losses and the hardest difficulty won.
    struct Tally {
        int played = 0, won = 0, lost = 0, hardest_won = 0;
    };
    std::map<std::string, Tally> tally;
    int won = 0, hardest = 0;
    for (const auto& p : plays) {
        auto& t = tally[p.kind];
        ++t.played;
        // Every play meant to be won is won, every one left to fail fails.
        EXPECT_EQ(p.won, p.meant_to_win) << p.kind << " at difficulty " << p.difficulty << " in run " << p.run + 1;
        if (p.won) {
            ++t.won;
            ++won;
            t.hardest_won = std::max(t.hardest_won, p.difficulty);
            hardest = std::max(hardest, p.difficulty);
        } else {
            ++t.lost;
        }
    }
    for (const Job* job : Job::allJobs()) EXPECT_GT(tally[job->minigame].won, 0) << job->minigame << " was never won";
    EXPECT_EQ(static_cast<int>(plays.size()) - won, runs * WaveSequence::FAILURES_TO_END);
    // Roles come back harder: the runs get well past the first difficulties.
    EXPECT_GE(hardest, 6);
    for (const auto& [kind, t] : tally)
        std::printf("%-20s played %2d, won %2d, lost %d, hardest won %d\n", kind.c_str(), t.played, t.won, t.lost,
                    t.hardest_won);
    std::printf("%d runs, %d frames\n", runs, frames);
}

} // namespace
} // namespace orvane
