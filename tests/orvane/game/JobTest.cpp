/*
 * Checks the catalogue of roles: which are unlocked at a given progress, how they are looked up by
 * id, and which web page is opened for one. Roles come from Job, the unlock state and page texts
 * from JobDetails, and opened pages are recorded by the fixture's browser instead of being shown.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "orvane/app/services/JobDetails.h"
#include "orvane/game/rules/Job.h"
#include "support/ServiceFixture.h"

using orvane::Job;

namespace {
std::vector<int> ids(const std::vector<const Job*>& jobs) {
    std::vector<int> out;
    for (const Job* j : jobs) out.push_back(j->id);
    return out;
}

class JobCatalogue : public testsupport::ServiceFixture {
protected:
    // The default tables are shared by the whole program and one test replaces them, so they are
    // cleared here for the tests that follow.
    void TearDown() override {
        orvane::Leaderboard::setDefaultTables(nullptr);
        ServiceFixture::TearDown();
    }
};
} // namespace

TEST_F(JobCatalogue, UnlockedRolesFollowTheProgressStore) {
    EXPECT_EQ(ids(orvane::JobDetails::allUnlockedJobs()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    const Job* it = Job::jobByID(8);
    EXPECT_FALSE(orvane::JobDetails::isUnlocked(*it));
    // Role 8 needs a score of 200, so this exact score is enough to open it.
    ASSERT_TRUE(orvane::Unlocks::sharedInstance().check_unlock(200));
    EXPECT_TRUE(orvane::JobDetails::isUnlocked(*it));
    EXPECT_EQ(ids(orvane::JobDetails::allUnlockedJobs()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(JobCatalogue, ListsAreCopiesAndIdsAreStable) {
    auto list = Job::allJobs();
    std::reverse(list.begin(), list.end());
    list.pop_back();
    auto again = Job::allJobs();
    ASSERT_EQ(again.size(), 15u);
    // The id is also the index, and both ways of asking give the same Job object, so roles can be
    // compared by pointer.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(again[static_cast<std::size_t>(i)]->id, i);
        EXPECT_EQ(again[static_cast<std::size_t>(i)], Job::jobByID(i));
    }
    EXPECT_EQ(Job::jobByID(-1), nullptr);
    EXPECT_EQ(Job::jobByID(15), nullptr);
    EXPECT_EQ(Job::jobByID(14)->scoreToUnlock(), 1400);
    EXPECT_EQ(Job::jobByID(8)->scoreToUnlock(), 200);
    EXPECT_EQ(Job::jobByID(10)->name, "Admin & Exec Support");
    EXPECT_EQ(Job::jobByID(6)->minigame, "LawyerGame");
}

TEST_F(JobCatalogue, CareersAddressGetsTheSubSourceParameter) {
    // The parameter is joined with a question mark, or with an ampersand if the address already
    // has one, even a bare one at its end.
    const std::pair<const char*, const char*> cases[] = {
        {"https://c.test/Career-Paths/IT", "https://c.test/Career-Paths/IT?lApplicationSubSourceID=11624"},
        {"https://c.test/jobs?area=it", "https://c.test/jobs?area=it&lApplicationSubSourceID=11624"},
        {"https://c.test/jobs?", "https://c.test/jobs?&lApplicationSubSourceID=11624"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Job::withSubSource(in), out);
}

TEST_F(JobCatalogue, FindOutMoreOpensTheConfiguredPageOrNothing) {
    // The placeholder in the address is filled in first, then the sub-source is added.
    orvane::Leaderboard::setDefaultTables(
        nlohmann::json{{"web", {{"it.more_url", "{careers_site}/Career-Paths/Information-Technology"},
                                {"it.description", "Our IT people"}}}});
    const Job* it = Job::jobByID(8);
    EXPECT_EQ(orvane::JobDetails::description(*it), "Our IT people");
    orvane::JobDetails::findOutMore(*it);
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0],
              "https://careers.orvane.example/Career-Paths/Information-Technology?lApplicationSubSourceID=11624");

    // Role 2 has no entry in these tables, so its description is empty and no second page is
    // opened.
    const Job* hr = Job::jobByID(2);
    EXPECT_FALSE(orvane::JobDetails::description(*hr));
    orvane::JobDetails::findOutMore(*hr);
    EXPECT_EQ(browser->opened.size(), 1u);
}
