#pragma once

#include <string>

namespace orvane::server {

class ConfigurationTable;
class LeaderboardService;

struct ApiRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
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

    static ApiResponse refusal(int status, const std::string& reason);

private:
    std::string base_;
    const ConfigurationTable& configuration_;
    LeaderboardService& leaderboard_;
};

} // namespace orvane::server
