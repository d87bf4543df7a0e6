#pragma once

#include <memory>
#include <vector>

#include "orvane/app/services/AnalyticsClient.h"

namespace orvane {

// Gives every call to each of several clients; one that throws does not keep the others from it.
class FanOutAnalyticsClient final : public AnalyticsClient {
public:
    explicit FanOutAnalyticsClient(std::vector<std::shared_ptr<AnalyticsClient>> clients);

    void startSession(const std::string& applicationKey) override;
    void endSession() override;
    void logEvent(const std::string& name, const nlohmann::json& parameters) override;
    void startTimedEvent(const std::string& name) override;
    void endTimedEvent(const std::string& name) override;

private:
    template <typename F> void each(F&& call);

    std::vector<std::shared_ptr<AnalyticsClient>> clients_;
};

} // namespace orvane
