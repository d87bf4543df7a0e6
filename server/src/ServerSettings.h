#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvane::server {

// What an operator tunes without a rebuild, read from a JSON settings file and read again on
// SIGHUP. Rates are events a minute.
struct ServerSettings {
    bool requireTicket = false;
    std::vector<std::string> trustedProxies; // peers whose X-Forwarded-For is believed
    std::size_t submitsPerIdentity = 30;
    std::size_t submitsPerAddress = 240;
    std::size_t ticketsPerIdentity = 30;
    std::size_t ticketsPerAddress = 240;
    std::size_t newIdentitiesPerAddress = 40; // identity/create and validate of an unknown one
    std::size_t limiterCapacity = 100'000;    // keys each limiter holds at most
    std::size_t maxConnections = 8192;
    std::size_t maxConnectionsPerAddress = 256;
    std::size_t analyticsBatchesPerPlayer = 60;
    std::size_t analyticsBatchesPerAddress = 600;
    std::size_t analyticsRetentionDays = 400;  // counters of older days are dropped
    // Opens the dashboard to whoever sends it; empty: no dashboard.
    std::string dashboardToken;

    // Throws std::runtime_error naming the file and the member that is wrong.
    static ServerSettings load(const std::string& path);
    static ServerSettings fromText(const std::string& text);
};

} // namespace orvane::server
