/*
 * Answers questions about a role from two shared stores: its texts come from the leaderboard's
 * configuration, its unlocked state from comparing its id with the progress store's unlocked_jobs.
 */
#include "orvane/app/services/JobDetails.h"

#include "nubo/platform/io/UrlOpener.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/rules/Job.h"

namespace orvane {

namespace {
std::optional<std::string> configValue(const Job& job, const char* suffix) {
    // The key is the role's code with the suffix added: code "abc" reads "abc.description". An
    // unknown key gives nothing.
    return Leaderboard::sharedInstance().getConfigurationValue(job.code + suffix);
}
} // namespace

std::optional<std::string> JobDetails::description(const Job& job) { return configValue(job, ".description"); }
std::optional<std::string> JobDetails::getTwitterShareText(const Job& job) { return configValue(job, ".twitter_text"); }
std::optional<std::string> JobDetails::getFacebookShareText(const Job& job) {
    return configValue(job, ".facebook_text");
}

std::vector<const Job*> JobDetails::allUnlockedJobs() {
    return Job::jobsBelow(Unlocks::sharedInstance().unlocked_jobs());
}

// With unlocked_jobs at 3, id 2 is unlocked and id 3 is not.
bool JobDetails::isUnlocked(const Job& job) { return Unlocks::sharedInstance().unlocked_jobs() > job.id; }

void JobDetails::findOutMore(const Job& job) {
    auto url = configValue(job, ".more_url");
    if (!url) return;
    nubo::UrlOpener::openOrTell(Job::withSubSource(*url));
}

} // namespace orvane
