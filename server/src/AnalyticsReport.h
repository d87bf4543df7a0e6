#pragma once

#include "Storage.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvane::server {

// The campaign's figures from the analytics counters: per day and in total. Roles are the
// game's role codes; a `game` id the server does not know shows as game_<id>.
class AnalyticsReport {
public:
    struct Totals {
        std::int64_t sessions = 0;
        std::int64_t players = 0;
        std::int64_t runs = 0;
        std::int64_t gameovers = 0; // runs that lost their third life
        std::int64_t quits = 0;
        std::int64_t careers = 0;   // careers-link clicks on the game-over view
        std::int64_t runMs = 0;     // summed over the runs that sent their length
        std::int64_t timedRuns = 0;
        double averageRunSeconds() const { return timedRuns ? static_cast<double>(runMs) / timedRuns / 1000.0 : 0.0; }
    };
    // plays, successes, failures
    using Outcomes = std::array<std::int64_t, 3>;
    struct Breakdown {
        std::map<std::string, Outcomes> byRole;
        std::map<int, Outcomes> byDifficulty;
        std::map<std::pair<std::string, int>, Outcomes> byRoleAndDifficulty;
        std::map<std::string, std::int64_t> runEnds;      // role that took the third life
        std::map<std::string, std::int64_t> careers;      // by the role that ended the run
        std::map<std::string, std::int64_t> findOutMore;  // by the role browsed
        std::map<std::string, std::int64_t> shares;       // by network
        std::map<std::string, std::int64_t> unlocks;      // job_<code>, character_<n>
        std::map<std::string, std::int64_t> events;       // every event by name
    };
    struct Day {
        std::string day;
        Totals totals;
        Breakdown breakdown;
    };

    // The days from `fromDay` on (YYYY-MM-DD; empty: every day kept).
    static AnalyticsReport build(Storage& storage, const std::string& fromDay = {});
    static AnalyticsReport fromCounts(const std::vector<AnalyticsCount>& counts,
                                      const std::vector<std::pair<std::string, std::int64_t>>& playersPerDay,
                                      std::int64_t players);

    // The roles in the game's order, then any others seen.
    std::vector<std::string> roles() const;

    std::string text() const;
    // One figure a line: scope (a day or "total"), metric, subject, difficulty, value.
    std::string csv() const;

    std::vector<Day> days;
    Totals total;
    Breakdown breakdown;

    static const std::vector<std::string>& roleCodes();
};

} // namespace orvane::server
