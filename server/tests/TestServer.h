#pragma once

#include "AnalyticsService.h"
#include "ApiHandler.h"
#include "ConfigurationTable.h"
#include "HttpServer.h"
#include "LeaderboardService.h"
#include "SqliteStorage.h"
#include "Storage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

// The whole server in-process on 127.0.0.1 and an ephemeral port, over a database in a fresh
// temporary directory that is removed afterwards.
class TestServer {
public:
    static constexpr int DIVISOR = 3;

    TestServer();
    // With ORVANE_TEST_STORAGE=postgresql the data lives in a fresh database of the shared test
    // cluster; `database` names one to share with another TestServer instead.
    explicit TestServer(const orvane::server::HttpServer::Settings& settings,
                        const orvane::server::ServerSettings& policy = generousPolicy(),
                        const std::string& database = {});
    static bool onPostgres();
    // The built-in limits, raised for tests that make many identities from one address.
    static orvane::server::ServerSettings generousPolicy();
    ~TestServer();

    std::uint16_t port() const { return http_->port(); }
    std::string dbPath() const { return (dir_ / "server.sqlite").string(); }
    std::filesystem::path dir() const { return dir_; }
    orvane::server::HttpServer& http() { return *http_; }
    orvane::server::LeaderboardService& leaderboard() { return *leaderboard_; }
    orvane::server::AnalyticsService& analytics() { return *analytics_; }
    orvane::server::Storage& storage() { return *storage_; }
    // The PostgreSQL address of the data, empty on SQLite.
    const std::string& database() const { return database_; }

    // Stops and starts again over the same database, as a new process would.
    void restart();
    void stop();

    // Every stored row as text, read through a connection of its own.
    std::string dump() const;

    std::string createIdentity(const std::string& platform = "web");
    nlohmann::json submit(const std::string& identity, std::int64_t score, const std::string& initials = "ABC",
                          int* status = nullptr);
    nlohmann::json fetch(const std::string& identity);
    // A run ticket for the identity; empty when refused.
    std::string ticket(const std::string& identity, int* status = nullptr);
    nlohmann::json submitWithTicket(const std::string& identity, std::int64_t score, const std::string& ticket,
                                    int* status = nullptr, const std::string& initials = "ABC");

    static std::string sign(const std::string& identity, std::int64_t score);
    static std::string fixtureConfiguration();

private:
    void start();

    std::filesystem::path dir_;
    orvane::server::HttpServer::Settings settings_;
    orvane::server::ServerSettings policy_;
    std::unique_ptr<orvane::server::ConfigurationTable> configuration_;
    std::string database_;
    bool ownsDatabase_ = false;
    std::unique_ptr<orvane::server::Storage> storage_;
    std::unique_ptr<orvane::server::LeaderboardService> leaderboard_;
    std::unique_ptr<orvane::server::AnalyticsService> analytics_;
    std::unique_ptr<orvane::server::ApiHandler> handler_;
    std::unique_ptr<orvane::server::HttpServer> http_;
};
