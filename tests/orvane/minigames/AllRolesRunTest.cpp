// Whole headless runs through the real app with every role and special character unlocked and
// no stand-in anywhere: each role comes up as its own mini game and is played by touches and
// keys. A run takes eight of the fifteen roles, so runs follow one another, from the title
// through game over and back, until every role has been won. Each run wins its games until
// none of its roles is still to be won and its tenth wave is reached, then loses three on
// purpose to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "nubo/platform/display/TextField.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/scene/GameoverView.h"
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
    // Runs are won up to this wave at least, so roles come back well past their first difficulty.
    static constexpr int LAST_WON_WAVE = 10;

    AllRolesRun()
        : WholeRunFixture("all_roles_run", 3, allRoles(), Unlocks::GAMES_TO_UNLOCK + Unlocks::CHARACTERS_TO_UNLOCK) {}

    // For one kind: how often it was played, won and lost, and the hardest difficulty won.
    struct Tally {
        int played = 0, won = 0, lost = 0, hardest_won = 0;
    };

    // From the title through Play (and the instructions, on the first run) to the first wave.
    ::testing::AssertionResult startRun(int index) {
        if (index == 0) return playPastInstructions();
        if (!until([&] { return find("btn_play") != nullptr; }, 600)) return ::testing::AssertionFailure() << "no title";
        run(30);
        if (!tap("btn_play")) return ::testing::AssertionFailure() << "no Play button to tap";
        if (!until([&] { return game() != nullptr; }, 10)) return ::testing::AssertionFailure() << "no game scene";
        return ::testing::AssertionSuccess();
    }

    // Plays one run to game over and checks its score, as the game-over view counts it up.
    void playRun(int index, std::map<std::string, Tally>& tally) {
        auto sequence = game()->waveSequence();
        ASSERT_EQ(sequence->jobs_selected().size(), static_cast<std::size_t>(WaveSequence::MAX_JOBS));
        // Roles of this run never won yet that can still be (a lost role is retired).
        auto toWin = [&] {
            int n = 0;
            for (const Job* job : sequence->jobs_selected())
                n += tally[job->minigame].won == 0 && sequence->job_progress(job) >= 0 ? 1 : 0;
            return n;
        };
        int score = 0, losses = 0;
        std::shared_ptr<MiniGame> last;
        while (!sequence->gameover() && frames < 400000) {
            auto g = game()->currentMiniGame();
            if (!g || g == last || g->gameover()) {
                frame();
                continue;
            }
            last = g;
            const WaveJob& job = *game()->currentMiniGameJob();
            const std::string& kind = job.job->minigame;
            ASSERT_EQ(testsupport::MiniGamePlayer::kindOf(*g), kind) << "role " << job.job->id << " is not its own game";
            auto& t = tally[kind];
            // Shots of each kind's first play only.
            shot_prefix = t.played == 0 ? "all_roles_" : "";
            ++t.played;
            const bool losing = toWin() == 0 && sequence->wave_no() >= LAST_WON_WAVE;
            if (losing) {
                player->lose(*g);
            } else {
                player->win(*g);
            }
            ASSERT_TRUE(g->gameover()) << kind << " at difficulty " << job.difficulty;
            if (g->success()) {
                EXPECT_FALSE(losing) << kind << " won when left to fail";
                ++t.won;
                t.hardest_won = std::max(t.hardest_won, job.difficulty);
                score += job.difficulty * WaveSequence::POINTS_PER_DIFFICULTY;
            } else {
                EXPECT_TRUE(losing) << kind << " lost at difficulty " << job.difficulty << " in run " << index + 1
                                    << " after " << frames << " frames";
                ++t.lost;
                ++losses;
            }
            // The result reaches the scene at the end of the play-out.
            ASSERT_TRUE(until([&] { return game()->currentMiniGame() != g; }, 300)) << kind << " never left the screen";
        }
        ASSERT_TRUE(sequence->gameover()) << "run " << index + 1 << " did not end after " << frames << " frames";
        EXPECT_EQ(losses, WaveSequence::FAILURES_TO_END);
        EXPECT_EQ(sequence->score(), score) << "run " << index + 1;
        EXPECT_GT(score, 0);

        // The end of the run: initials for a new best, then the game-over view counts the score up.
        ASSERT_TRUE(until([&] { return find("txt_initials") || find("btn_leaderboard"); }, 400)) << "no end of run";
        run(10);
        if (find("txt_initials")) {
            shot_prefix = "all_roles_";
            shot("initials_run" + std::to_string(index + 1));
            ASSERT_TRUE(tap("btn_continue"));
            ASSERT_TRUE(until([&] { return find("btn_leaderboard") != nullptr; }, 60));
        }
        run(GameoverView::COUNT_DELAY + GameoverView::COUNT_FRAMES + 10);
        // The header has gone by now; the score shown is the view's.
        auto shown = std::dynamic_pointer_cast<nubo::TextField>(find("txt_score"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), "SCORE: " + std::to_string(score) + "pts");
        shot_prefix = "all_roles_";
        shot("gameover_run" + std::to_string(index + 1));
        ASSERT_TRUE(tap("btn_continue"));
        ASSERT_TRUE(until([&] { return std::dynamic_pointer_cast<TitleScene>(client->app().scene()) != nullptr; }, 30));
    }
};

TEST_F(AllRolesRun, EveryRoleIsPlayedAsItsOwnGameAndWonByTouchesAndKeys) {
    // Every rung climbed: all fifteen roles and the five special characters.
    EXPECT_EQ(Unlocks::sharedInstance().unlocked_jobs(), Job::COUNT);
    EXPECT_EQ(Unlocks::sharedInstance().unlocked_special_customers(), Unlocks::CHARACTERS_TO_UNLOCK);
    for (const Job* job : Job::allJobs()) ASSERT_TRUE(MiniGameFactory::hasGame(job->minigame)) << job->minigame;

    std::map<std::string, Tally> tally;
    auto wonKinds = [&] {
        return std::count_if(tally.begin(), tally.end(), [](const auto& t) { return t.second.won > 0; });
    };
    int runs = 0;
    for (; runs < MAX_RUNS && wonKinds() < Job::COUNT; ++runs) {
        ASSERT_TRUE(startRun(runs)) << "run " << runs + 1;
        playRun(runs, tally);
        if (HasFatalFailure()) return;
    }

    int won = 0, lost = 0;
    for (const Job* job : Job::allJobs()) {
        const auto& t = tally[job->minigame];
        EXPECT_GT(t.won, 0) << job->minigame << " was never won";
        won += t.won;
        lost += t.lost;
    }
    EXPECT_EQ(lost, runs * WaveSequence::FAILURES_TO_END);
    EXPECT_GT(won, 2 * lost);
    // Later plays come back harder: somewhere the run got past the first difficulties.
    EXPECT_GE(std::max_element(tally.begin(), tally.end(),
                               [](const auto& a, const auto& b) { return a.second.hardest_won < b.second.hardest_won; })
                  ->second.hardest_won,
              6);
    for (const auto& [kind, t] : tally)
        std::printf("%-20s played %2d, won %2d, lost %d, hardest won %d\n", kind.c_str(), t.played, t.won, t.lost,
                    t.hardest_won);
    std::printf("%d runs, %d frames\n", runs, frames);
}

} // namespace
} // namespace orvane
