#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvane/app/services/AnalyticsClient.h"

namespace orvane {

class Query;

// Sends the analytics events to the backend (analytics/events) in batches. Every event is
// written to a queue folder first, so nothing is lost offline or when the game is closed;
// a batch keeps its random id until the backend has taken it, so a retry after a lost
// answer is counted once. The queue is capped: the oldest batches go first. The only
// identity sent is a random player number made on the device, apart from the leaderboard's.
class BackendAnalyticsClient final : public AnalyticsClient {
public:
    static constexpr std::size_t EVENTS_PER_BATCH = 25;
    static constexpr std::uintmax_t MAX_QUEUE_BYTES = 256 * 1024;
    static constexpr double RETRY_MS = 30'000;
    static constexpr const char* PATH = "analytics/events";

    // `folder` holds the queue and the player number; `wallClockMs` stamps events (null: the
    // system clock). Retries and lengths go by nubo::Clock.
    explicit BackendAnalyticsClient(std::filesystem::path folder, std::function<double()> wallClockMs = nullptr);
    ~BackendAnalyticsClient() override;

    void startSession(const std::string& applicationKey) override;
    void endSession() override;
    void logEvent(const std::string& name, const nlohmann::json& parameters) override;
    void startTimedEvent(const std::string& name) override;
    void endTimedEvent(const std::string& name) override;

    // Sends the oldest waiting batch now unless one is on its way.
    void sendNow();
    // Closes the batch being filled, so that it can be sent.
    void seal();

    const std::string& player() const { return player_; }
    std::vector<std::filesystem::path> waitingBatches() const;
    bool sending() const { return in_flight_ != nullptr; }

private:
    void append(nlohmann::json event);
    void sendIfDue();
    void trim();
    void onAnswer(const std::filesystem::path& batch, Query& query);
    double wallNow() const;

    std::filesystem::path folder_;
    std::function<double()> wall_clock_;
    std::string player_;
    std::string session_;
    std::size_t open_events_ = 0;
    std::map<std::string, double> timed_started_;
    std::shared_ptr<Query> in_flight_;
    std::filesystem::path in_flight_batch_;
    double retry_after_ = 0;
};

} // namespace orvane
