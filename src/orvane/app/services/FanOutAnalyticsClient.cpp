/*
 * Runs each analytics call on every non-null client in list order, through one template that holds
 * back the first exception until the loop is over.
 */
#include "orvane/app/services/FanOutAnalyticsClient.h"

#include <exception>

namespace orvane {

FanOutAnalyticsClient::FanOutAnalyticsClient(std::vector<std::shared_ptr<AnalyticsClient>> clients)
    : clients_(std::move(clients)) {}

template <typename F> void FanOutAnalyticsClient::each(F&& call) {
    std::exception_ptr first;
    for (auto& c : clients_) {
        if (!c) continue;
        try {
            call(*c);
        } catch (...) {
            // Only the first failure is kept: when the first and third of three clients throw, the
            // second and third still get the call and the caller sees the first one's exception.
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void FanOutAnalyticsClient::startSession(const std::string& key) {
    each([&](AnalyticsClient& c) { c.startSession(key); });
}
void FanOutAnalyticsClient::endSession() {
    each([](AnalyticsClient& c) { c.endSession(); });
}
void FanOutAnalyticsClient::logEvent(const std::string& name, const nlohmann::json& parameters) {
    each([&](AnalyticsClient& c) { c.logEvent(name, parameters); });
}
void FanOutAnalyticsClient::startTimedEvent(const std::string& name) {
    each([&](AnalyticsClient& c) { c.startTimedEvent(name); });
}
void FanOutAnalyticsClient::endTimedEvent(const std::string& name) {
    each([&](AnalyticsClient& c) { c.endTimedEvent(name); });
}

} // namespace orvane
