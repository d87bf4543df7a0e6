#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

// The platform's usage-analytics service. Any method may throw; Analytics swallows it.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    virtual void startSession(const std::string& applicationKey) = 0;
    virtual void endSession() = 0;
    // parameters: an object of numbers and texts, or null.
    virtual void logEvent(const std::string& name, const nlohmann::json& parameters) = 0;
    virtual void startTimedEvent(const std::string& name) = 0;
    virtual void endTimedEvent(const std::string& name) = 0;
};

} // namespace orvane
