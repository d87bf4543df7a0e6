#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace orvane::server {

class ConfigurationTable;
class LeaderboardService;

struct ApiRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    std::string clientAddress; // as the HTTP front decided it; empty for in-process callers
};

struct ApiResponse {
    int status = 200;
    std::string body; // always one JSON object
};

// Routes one request under the base path and checks its body; refusals carry `error` and a 4xx.
class ApiHandler {
public:
    ApiHandler(std::string basePath, const ConfigurationTable& configuration, LeaderboardService& leaderboard);

    ApiResponse handle(const ApiRequest& request) const;
    // Serves another configuration from the next request on (a reload).
    void setConfiguration(const ConfigurationTable& configuration);

    static ApiResponse refusal(int status, const std::string& reason);

private:
    std::shared_ptr<const ConfigurationTable> configuration() const;
    ApiResponse health() const;

    std::string base_;
    mutable std::mutex configurationMutex_;
    std::shared_ptr<const ConfigurationTable> configuration_;
    LeaderboardService& leaderboard_;
};

} // namespace orvane::server
