/*
 * Checks the rules of a run without playing a single mini game: a test takes a fresh sequence from
 * GameScene::newRun, draws waves with next_wave and settles their jobs by calling setResult
 * itself. Results feed back into the sequence as score, failures and the role's next difficulty,
 * and these decide what the following wave holds, so a wave is settled in full before the next one
 * is drawn. Unlocks, Analytics and Sharing are reached through static calls and outlive a single
 * run, so the fixture prepares the first two and the tests read back what the run left in them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "nubo/platform/host/Random.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "support/ServiceFixture.h"

using orvane::Job;
using orvane::Wave;
using orvane::WaveSequence;

namespace {

// Keeps the parameters of "fail" events in the order they are logged and drops all other calls, so
// a test can match them one by one with the failures it caused.
class RecordingAnalytics final : public orvane::AnalyticsClient {
public:
    std::vector<nlohmann::json> fails;
    void startSession(const std::string&) override {}
    void endSession() override {}
    void logEvent(const std::string& name, const nlohmann::json& p) override {
        if (name == "fail") fails.push_back(p);
    }
    void startTimedEvent(const std::string&) override {}
    void endTimedEvent(const std::string&) override {}
};

class WaveRules : public testsupport::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The same seed before each test keeps the draws independent of which tests ran earlier.
        nubo::Random::seed(1234);
        analytics = std::make_shared<RecordingAnalytics>();
        orvane::Analytics::setClient(analytics);
    }
    void TearDown() override {
        // The client is set globally; left in place, it would go on recording events from later
        // tests.
        orvane::Analytics::setClient(nullptr);
        ServiceFixture::TearDown();
    }
    // The store is written first and the shared Unlocks dropped after, so the next
    // sharedInstance() starts from the new level. Call it before newRun, because the roles are
    // selected there.
    void unlockLevel(int level) {
        store(orvane::Unlocks::STORE_NAME).set("unlock_level", level);
        orvane::Unlocks::resetSharedInstance();
    }
    std::shared_ptr<RecordingAnalytics> analytics;
};

std::vector<int> ids(const std::vector<const Job*>& jobs) {
    std::vector<int> out;
    for (const Job* j : jobs) out.push_back(j->id);
    return out;
}

} // namespace

TEST_F(WaveRules, EightUnlockedRolesAreAllSelectedInRandomOrder) {
    std::set<std::vector<int>> orders;
    for (int run = 0; run < 5; ++run) {
        auto seq = orvane::GameScene::newRun();
        auto got = ids(seq->jobs_selected());
        // The order is stored before the sort below, which would make all runs look alike.
        orders.insert(got);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
    EXPECT_GT(orders.size(), 1u);
}

// One run takes 8 of the 15 roles and leaves 7 out, so only the union over many runs can show that
// each role is able to come up.
TEST_F(WaveRules, WithAllUnlockedEightDistinctAreSelected) {
    unlockLevel(12);
    std::set<int> seen;
    for (int run = 0; run < 20; ++run) {
        auto got = ids(orvane::GameScene::newRun()->jobs_selected());
        EXPECT_EQ(got.size(), 8u);
        EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), 8u);
        seen.insert(got.begin(), got.end());
    }
    EXPECT_EQ(seen.size(), 15u);
}

TEST_F(WaveRules, PendingUnlockLeadsTheFirstWaveAndIsConsumedAtOnce) {
    // This has to come before check_unlock, since it replaces the shared instance that
    // check_unlock works on.
    unlockLevel(0);
    ASSERT_TRUE(orvane::Unlocks::sharedInstance().check_unlock(250)); // IT, shown next run
    auto seq = orvane::GameScene::newRun();
    // The pending role is cleared by newRun itself, before a wave is drawn, so a run given up at
    // once still uses it up.
    EXPECT_FALSE(store(orvane::Unlocks::STORE_NAME).get("show_job"));
    ASSERT_EQ(seq->jobs_selected().size(), 8u);
    EXPECT_EQ(seq->jobs_selected()[0]->id, 8);
    auto wave = seq->next_wave();
    ASSERT_EQ(wave->jobs().size(), 1u);
    EXPECT_EQ(wave->jobs()[0]->job->id, 8);
    EXPECT_TRUE(wave->jobs()[0]->is_new);
    // IT is picked once only, and the next run draws at random again.
    auto selected = ids(seq->jobs_selected());
    EXPECT_EQ(std::count(selected.begin(), selected.end(), 8), 1);
    EXPECT_EQ(orvane::GameScene::newRun()->jobs_selected().size(), 8u);
}

TEST_F(WaveRules, WavesOneToNineWithSuccessesAndFailures) {
    auto seq = orvane::GameScene::newRun();
    // A copy of the selection; the roles are pointers, so the comparisons below are by identity.
    const auto selected = seq->jobs_selected();
    // Wave by wave: which positions of the wave fail (everything else succeeds), the wave's
    // size and whether it opens with a new role.
    struct Step {
        std::vector<std::size_t> failing;
        std::size_t size;
        bool brings_new;
    };
    const Step steps[] = {
        {{}, 1, true},  // 1: role 0
        {{}, 2, true},  // 2: role 1, then role 0 at difficulty 2
        {{1}, 3, true}, // 3: role 2, then roles 0 and 1; one of them fails
        {{}, 3, true},  // 4: role 3 and the two earlier roles still in play
        {{}, 4, true},  // 5
        {{}, 4, true},  // 6
        {{2}, 4, true}, // 7: an earlier role fails
        {{}, 4, true},  // 8: the last new role
        {{}, 4, false}, // 9: four earlier roles only
    };
    // The test's own books, built from the results it hands out: next difficulty by role, roles
    // that may not return, fail events in order, and the score. Waves 1 and 2 give 50, then 50 +
    // 100 more, 200 in all; wave 3 then meets role 0 at difficulty 3 and role 1 at 2.
    std::map<const Job*, int> expectedDifficulty;
    std::set<const Job*> retired;
    std::vector<std::pair<int, int>> expectedFails;
    const Job* lastFailed = nullptr;
    int expectedScore = 0;
    int wave_no = 0;
    for (const auto& step : steps) {
        auto wave = seq->next_wave();
        ++wave_no;
        EXPECT_EQ(wave->number, wave_no);
        ASSERT_EQ(wave->jobs().size(), step.size) << "wave " << wave_no;
        EXPECT_EQ(wave->jobs()[0]->is_new, step.brings_new) << "wave " << wave_no;
        if (step.brings_new) {
            EXPECT_EQ(wave->jobs()[0]->job, selected[static_cast<std::size_t>(wave_no - 1)]);
            EXPECT_EQ(wave->jobs()[0]->difficulty, 1);
        }
        std::set<const Job*> inWave;
        // The wave is checked as it was drawn, in a pass of its own, before any result changes the
        // books.
        for (std::size_t i = 0; i < wave->jobs().size(); ++i) {
            const auto& wj = wave->jobs()[i];
            EXPECT_EQ(wj->is_new, i == 0 && step.brings_new);
            EXPECT_TRUE(inWave.insert(wj->job).second) << "a role twice in wave " << wave_no;
            EXPECT_FALSE(retired.count(wj->job)) << "retired role back in wave " << wave_no;
            if (!wj->is_new) {
                // A role that has never succeeded reads as 0 here, so it cannot pass for an
                // earlier role coming back at difficulty 1 or more.
                EXPECT_EQ(wj->difficulty, expectedDifficulty[wj->job]) << "wave " << wave_no;
            }
        }
        for (std::size_t i = 0; i < wave->jobs().size(); ++i) {
            const auto& wj = wave->jobs()[i];
            bool fails = std::find(step.failing.begin(), step.failing.end(), i) != step.failing.end();
            wj->setResult(!fails);
            EXPECT_TRUE(wj->complete());
            EXPECT_EQ(wj->success(), !fails);
            if (fails) {
                retired.insert(wj->job);
                expectedFails.emplace_back(wj->job->id, wj->difficulty);
                lastFailed = wj->job;
                // A progress of -1 marks a retired role; a success stores the difficulty of its
                // next appearance instead.
                EXPECT_EQ(seq->job_progress(wj->job), -1);
            } else {
                expectedScore += wj->difficulty * 50;
                expectedDifficulty[wj->job] = wj->difficulty + 1;
                EXPECT_EQ(seq->job_progress(wj->job), wj->difficulty + 1);
            }
        }
        EXPECT_EQ(seq->score(), expectedScore) << "wave " << wave_no;
    }
    EXPECT_EQ(seq->failures(), 2);
    EXPECT_FALSE(seq->gameover());
    // Retired roles still count as in use: eight were brought in, two of them failed, and the size
    // stays 8.
    EXPECT_EQ(seq->jobs_in_use().size(), 8u);
    ASSERT_EQ(analytics->fails.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(analytics->fails[i]["game"], expectedFails[i].first);
        EXPECT_EQ(analytics->fails[i]["difficulty"], expectedFails[i].second);
    }
    // The role offered for sharing is that of the latest failure, here the one from wave 7.
    EXPECT_EQ(orvane::Sharing::sharedInstance().getSharingContent(), lastFailed);
}

// Wave 2 normally holds two roles, the new one and the first one again; with the first one retired
// nothing fills its place.
TEST_F(WaveRules, FailedFirstRoleLeavesWaveTwoWithTheNewRoleAlone) {
    auto seq = orvane::GameScene::newRun();
    seq->next_wave()->jobs()[0]->setResult(false);
    auto wave2 = seq->next_wave();
    ASSERT_EQ(wave2->jobs().size(), 1u);
    EXPECT_EQ(wave2->jobs()[0]->job, seq->jobs_selected()[1]);
}

TEST_F(WaveRules, SuccessAtDifficultyThreeScores150AndComesBackAtFour) {
    auto seq = orvane::GameScene::newRun();
    const Job* first = seq->jobs_selected()[0];
    for (int w = 1; w <= 4; ++w) {
        auto wave = seq->next_wave();
        for (const auto& wj : wave->jobs()) {
            if (wj->job == first && wj->difficulty == 3) {
                int before = seq->score();
                wj->setResult(true);
                // The score is read right around this one result, so the wave's other roles do not
                // blur it: 3 * 50 = 150.
                EXPECT_EQ(seq->score() - before, 150);
            } else {
                wj->setResult(true);
            }
        }
    }
    // Going from 1 to 5 takes four successes, one in each wave, which also proves that the branch
    // for difficulty 3 was reached.
    EXPECT_EQ(seq->job_progress(first), 5);
}

TEST_F(WaveRules, TwoFailuresInOneWaveCountTwoAndTheThirdEndsTheRun) {
    auto seq = orvane::GameScene::newRun();
    seq->next_wave()->jobs()[0]->setResult(true);
    auto wave2 = seq->next_wave();
    ASSERT_EQ(wave2->jobs().size(), 2u);
    wave2->jobs()[0]->setResult(false);
    wave2->jobs()[1]->setResult(false);
    // If this counted, the role would be back in wave 3 and the size checked below would be 2.
    wave2->jobs()[1]->setResult(true); // a second result is ignored
    EXPECT_EQ(seq->failures(), 2);
    EXPECT_FALSE(seq->gameover());
    ASSERT_EQ(analytics->fails.size(), 2u);
    EXPECT_NE(analytics->fails[0]["game"], analytics->fails[1]["game"]);
    auto wave3 = seq->next_wave();
    ASSERT_EQ(wave3->jobs().size(), 1u); // only the new role; both earlier ones retired
    wave3->jobs()[0]->setResult(false);
    EXPECT_TRUE(seq->gameover());
    // Sharing has moved on to the role whose failure ended the run.
    EXPECT_EQ(orvane::Sharing::sharedInstance().getSharingContent(), wave3->jobs()[0]->job);
}
