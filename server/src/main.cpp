// orvane-server: identities, the leaderboard and the configuration for the game.
#include "AccessLog.h"
#include "AdminCommand.h"
#include "AnalyticsService.h"
#include "ApiHandler.h"
#include "ConfigurationTable.h"
#include "DatabaseLock.h"
#include "HttpServer.h"
#include "LeaderboardService.h"
#include "PgStorage.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "ServerSettings.h"
#include "SqliteStorage.h"
#include "StaticFiles.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

using namespace orvane::server;

namespace {

// The settings file with the command line's own choices laid over it.
ServerSettings effectiveSettings(const ServerOptions& options)
{
    // An empty path means the built-in defaults, not an error. The settings are built anew on
    // every call, so a reload reads the file again and then lays the same command-line choices
    // over it.
    ServerSettings settings = options.settings.empty() ? ServerSettings{} : ServerSettings::load(options.settings);
    // The option can only switch the requirement on: a file that asks for tickets keeps asking
    // when the option is absent.
    settings.requireTicket = settings.requireTicket || options.requireTicket;
    // The two lists add up; proxies named on the command line do not replace those of the file.
    settings.trustedProxies.insert(settings.trustedProxies.end(), options.trustedProxies.begin(),
                                   options.trustedProxies.end());
    return settings;
}

} // namespace

// Exits with 2 on a bad command line, 1 when startup fails and 0 after help, version or a normal
// stop; an operator command returns its own code. The objects in the try block are handed to later
// ones by reference or raw pointer, so their order of declaration matters: destruction runs
// backwards, from the server to the storage and its lock.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Tested before the options are parsed, so the words of an operator command never reach
    // ServerOptions::parse and no server is started for it.
    if (!args.empty() && AdminCommand::isCommand(args[0]))
        return AdminCommand::run(args, stdout, stderr);

    ServerOptions options;
    std::string error;
    // Tested before help and version, so a line that does not parse ends with 2 even if it also
    // asks for help.
    if (!ServerOptions::parse(args, options, error)) {
        std::fprintf(stderr, "orvane-server: %s\n%s", error.c_str(), ServerOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ServerOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orvane-server %s\n", ORVANE_SERVER_VERSION);
        return 0;
    }
    ServerLog::setLevel(options.logLevel);

    try {
        ServerSettings settings = effectiveSettings(options);
        // Worked out once and captured by the reload below, which therefore reads the same path
        // again.
        const std::string configPath =
            options.config.empty() ? ConfigurationTable::defaultPath(argv[0]) : options.config;
        const auto configuration = ConfigurationTable::load(configPath, ConfigurationTable::placeholdersFromEnvironment());

        // Checked before the database is opened, so a mistyped folder fails fast.
        std::string webRoot = options.webRoot;
        // The command line wins over the environment, and a variable set to nothing counts as
        // unset. With neither, staticFiles stays null and the server is given a null pointer.
        if (const char* env = std::getenv("ORVANE_WEB_ROOT"); webRoot.empty() && env && *env)
            webRoot = env;
        std::unique_ptr<StaticFiles> staticFiles;
        if (!webRoot.empty()) {
            staticFiles = std::make_unique<StaticFiles>(webRoot);
            ServerLog::info("serving the web root " + staticFiles->root().string());
        }

        const std::string dbPath = options.db.empty() ? ServerOptions::defaultDatabasePath() : options.db;
        // The form of the address alone picks the storage. The check for an empty file, the making
        // of the folder and the lock apply only to a local file.
        const bool shared = PgStorage::isAddress(dbPath);
        // Declared before the storage so that it is destroyed after it: the lock object outlives
        // the open database.
        std::unique_ptr<DatabaseLock> lock;
        std::unique_ptr<Storage> storage;
        if (shared) {
            storage = std::make_unique<PgStorage>(dbPath);
        } else {
            // With an error code these calls do not throw. A failing file_size returns the largest
            // value rather than 0, and a missing file skips the check, so a first start goes on to
            // create it.
            std::error_code ec;
            // An emptied file is far more often an accident (a failed copy, a full disk) than a
            // wish for a new board: starting on it would hide every player's score.
            if (std::filesystem::exists(dbPath, ec) && std::filesystem::file_size(dbPath, ec) == 0 && !ec &&
                !options.fresh) {
                ServerLog::error("database " + dbPath +
                                 " exists but is empty; restore it from a backup, or start with --fresh for a new board");
                return 1;
            }
            // A bare file name has an empty parent path, which leaves no folder to create.
            if (const auto dir = std::filesystem::path(dbPath).parent_path(); !dir.empty())
                std::filesystem::create_directories(dir);
            // Taken before SqliteStorage opens the file, so a second server on the same path stops
            // here without having opened it.
            lock = std::make_unique<DatabaseLock>(dbPath);
            if (!lock->held()) {
                ServerLog::error("database " + dbPath + " is in use by another server");
                return 1;
            }
            storage = std::make_unique<SqliteStorage>(dbPath);
        }
        LeaderboardService leaderboard(*storage, options.divisor, settings);
        // Shared data changes under other servers too: read their changes often.
        leaderboard.startWatching(std::chrono::milliseconds(shared ? 50 : 100));
        // For a shared database only its kind is logged, because a PostgreSQL address can contain
        // a password.
        ServerLog::info(std::string("database ") + (shared ? "(PostgreSQL)" : dbPath) + " holds " + std::to_string(leaderboard.playerCount()) + " scores" +
                        (settings.requireTicket ? "; run tickets required" : ""));

        std::unique_ptr<AccessLog> accessLog;
        if (!options.accessLog.empty())
            accessLog = std::make_unique<AccessLog>(options.accessLog);

        AnalyticsService analytics(*storage, settings);
        ApiHandler handler(options.base, configuration, leaderboard);
        handler.setAnalytics(&analytics);
        handler.setDashboardToken(settings.dashboardToken);
        HttpServer::Settings httpSettings;
        httpSettings.address = options.listen;
        httpSettings.port = options.port;
        // hardware_concurrency() may return 0 when the number is unknown; max() turns that into
        // one thread.
        httpSettings.threads = options.threads > 0
                                   ? options.threads
                                   : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        httpSettings.maxConnections = settings.maxConnections;
        httpSettings.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
        // Integer division: 1000 connections reserve 125, and fewer than 8 reserve none.
        httpSettings.reservedConnections = settings.maxConnections / 8;
        HttpServer server(httpSettings, handler);
        server.setTrustedProxies(settings.trustedProxies);
        server.setAccessLog(accessLog.get());
        server.setStaticFiles(staticFiles.get());
        // Proxies, access log and static files are set before this, so the first request already
        // meets them.
        server.start();
        const auto announce = [&] {
            // One line on stdout that scripts and tests wait for.
            std::printf("listening %s:%u\n", options.listen.c_str(), static_cast<unsigned>(server.port()));
            // Output to a pipe is buffered in full, so without the flush a waiting script would
            // not see the line.
            std::fflush(stdout);
        };
        server.waitForSignal([&] {
            // A reload that fails keeps everything as it was.
            try {
                // Both loads come before the first change. Either may throw on a bad file, and
                // nothing running has been touched by then.
                const ServerSettings fresh = effectiveSettings(options);
                const auto table = ConfigurationTable::load(configPath, ConfigurationTable::placeholdersFromEnvironment());
                leaderboard.applySettings(fresh);
                analytics.applySettings(fresh);
                handler.setDashboardToken(fresh.dashboardToken);
                server.setTrustedProxies(fresh.trustedProxies);
                server.setConnectionLimits(fresh.maxConnections, fresh.maxConnectionsPerAddress);
                handler.setConfiguration(table);
                if (accessLog)
                    accessLog->reopen();
                ServerLog::info(std::string("reloaded the settings and the configuration") +
                                (fresh.requireTicket ? "; run tickets required" : ""));
            } catch (const std::exception& e) {
                // Caught here so that a bad edit does not reach the outer catch, which would end
                // the process with 1.
                ServerLog::error(std::string("reload failed, keeping the running settings: ") + e.what());
            }
        }, announce);
        // Stopped while the handler, the services and the storage it works with still exist.
        server.stop();
        ServerLog::info("stopped");
    } catch (const std::exception& e) {
        ServerLog::error(e.what());
        return 1;
    }
    return 0;
}
