#pragma once

#include "AnalyticsReport.h"
#include "RateLimiter.h"
#include "ServerSettings.h"
#include "Storage.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::server {

// The game's analytics batches: checked, throttled, counted once by batch id.
class AnalyticsService {
public:
    static constexpr std::size_t MAX_EVENTS = 100;

    enum class Outcome { Stored, Duplicate, RateLimited };

    AnalyticsService(Storage& storage, const ServerSettings& settings = {});

    void applySettings(const ServerSettings& settings);
    // Wall-clock milliseconds; tests replace it.
    void setClock(std::function<std::int64_t()> nowMs);

    // Throws std::invalid_argument with the reason for a batch that is not well formed.
    static AnalyticsBatch parse(const nlohmann::json& body);
    Outcome record(const AnalyticsBatch& batch, const std::string& address);

    // Turns events into daily counters, carrying each session's state across batches. An
    // event's day is its own time, or the server's when that is more than a day ahead or
    // older than the retention.
    static void count(const AnalyticsBatch& batch, std::vector<std::pair<std::string, AnalyticsSession>>& sessions,
                      std::vector<AnalyticsCount>& counts, std::vector<std::string>& playerDays, std::int64_t nowMs,
                      int retentionDays);

    // YYYY-MM-DD of a UTC time.
    static std::string dayOf(std::int64_t ms);
    // The first day kept under the retention.
    std::string firstKeptDay() const;
    // Drops what the retention no longer keeps.
    void forgetOld();
    // The figures of the days the retention keeps.
    AnalyticsReport report();

private:
    std::int64_t now() const;

    Storage& storage_;
    std::function<std::int64_t()> clock_;
    std::atomic<int> retentionDays_;
    RateLimiter byPlayer_;
    RateLimiter byAddress_;
    std::mutex purgeMutex_;
    std::int64_t lastPurgeMs_ = 0;
};

} // namespace orvane::server
