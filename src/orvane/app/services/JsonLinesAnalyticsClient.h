#pragma once

#include <filesystem>
#include <functional>
#include <map>

#include "orvane/app/services/AnalyticsClient.h"

namespace orvane {

// The desktop's analytics: one JSON object a line appended to a log the player can read
// (analytics.jsonl in the data directory). The application key is never written.
class JsonLinesAnalyticsClient final : public AnalyticsClient {
public:
    explicit JsonLinesAnalyticsClient(std::filesystem::path file,
                                      std::function<double()> clockMs = nullptr);

    void startSession(const std::string& applicationKey) override;
    void endSession() override;
    void logEvent(const std::string& name, const nlohmann::json& parameters) override;
    void startTimedEvent(const std::string& name) override;
    void endTimedEvent(const std::string& name) override;

private:
    void write(nlohmann::json line);
    double nowMs() const;

    std::filesystem::path file_;
    std::function<double()> clock_;
    std::map<std::string, double> timed_started_;
};

} // namespace orvane
