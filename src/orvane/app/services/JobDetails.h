#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Job;

// What the services know of a role beyond the catalogue's fixed data: its texts from the remote
// configuration, whether the player has unlocked it, and its careers page.
class JobDetails {
public:
    static std::optional<std::string> description(const Job& job);
    static std::optional<std::string> getTwitterShareText(const Job& job);
    static std::optional<std::string> getFacebookShareText(const Job& job);

    // Every role whose id is below the progress store's unlocked_jobs, in id order.
    static std::vector<const Job*> allUnlockedJobs();
    static bool isUnlocked(const Job& job);

    // Opens the role's careers page; does nothing when the configuration has no address.
    static void findOutMore(const Job& job);
};

} // namespace orvane
