// orvane-server: identities, the leaderboard and the configuration for the game.
#include "ApiHandler.h"
#include "ConfigurationTable.h"
#include "HttpServer.h"
#include "LeaderboardService.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "SqliteStorage.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>

using namespace orvane::server;

int main(int argc, char** argv)
{
    ServerOptions options;
    std::string error;
    if (!ServerOptions::parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "orvane-server: %s\n%s", error.c_str(), ServerOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ServerOptions::usage().c_str(), stdout);
        return 0;
    }
    ServerLog::setLevel(options.logLevel);

    try {
        const std::string configPath =
            options.config.empty() ? ConfigurationTable::defaultPath(argv[0]) : options.config;
        const auto configuration = ConfigurationTable::load(configPath, ConfigurationTable::placeholdersFromEnvironment());

        const std::string dbPath = options.db.empty() ? ServerOptions::defaultDatabasePath() : options.db;
        if (const auto dir = std::filesystem::path(dbPath).parent_path(); !dir.empty())
            std::filesystem::create_directories(dir);
        SqliteStorage storage(dbPath);
        LeaderboardService leaderboard(storage, options.divisor);
        ServerLog::info("database " + dbPath + " holds " + std::to_string(leaderboard.playerCount()) + " scores");

        ApiHandler handler(options.base, configuration, leaderboard);
        HttpServer::Settings settings;
        settings.address = options.listen;
        settings.port = options.port;
        settings.threads = options.threads > 0 ? options.threads
                                               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        HttpServer server(settings, handler);
        server.start();
        // One line on stdout that scripts and tests wait for.
        std::printf("listening %s:%u\n", options.listen.c_str(), static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        server.waitForSignal();
        server.stop();
        ServerLog::info("stopped");
    } catch (const std::exception& e) {
        ServerLog::error(e.what());
        return 1;
    }
    return 0;
}
