#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace orvane::server {

class AnalyticsService;
class ConfigurationTable;
class LeaderboardService;

struct ApiRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    std::string clientAddress; // as the HTTP front decided it; empty for in-process callers
    std::string authorization; // the Authorization header
};

struct ApiResponse {
    int status = 200;
    std::string body; // one JSON object, but for the dashboard's page
    std::string contentType = "application/json";
};

// Routes one request under the base path and checks its body; refusals carry `error` and a 4xx.
class ApiHandler {
public:
    ApiHandler(std::string basePath, const ConfigurationTable& configuration, LeaderboardService& leaderboard);

    ApiResponse handle(const ApiRequest& request) const;
    // Whether the target is one of ours (the base, /health, /dashboard); everything else may
    // be a file of the web root.
    bool routes(const std::string& target) const;
    // Serves another configuration from the next request on (a reload).
    void setConfiguration(const ConfigurationTable& configuration);
    // Takes analytics batches at analytics/events and serves the dashboard at /dashboard.
    void setAnalytics(AnalyticsService* analytics);
    // Empty: no dashboard.
    void setDashboardToken(const std::string& token);

    static ApiResponse refusal(int status, const std::string& reason);

private:
    std::shared_ptr<const ConfigurationTable> configuration() const;
    ApiResponse health() const;
    ApiResponse dashboard(const ApiRequest& request) const;
    ApiResponse analyticsEvents(const ApiRequest& request) const;

    std::string base_;
    mutable std::mutex configurationMutex_;
    std::shared_ptr<const ConfigurationTable> configuration_;
    LeaderboardService& leaderboard_;
    AnalyticsService* analytics_ = nullptr;
    mutable std::mutex tokenMutex_;
    std::string dashboardToken_;
};

} // namespace orvane::server
