#pragma once

#include "ServerLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::server {

// Command line of orvane-server.
struct ServerOptions {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 8787;
    std::string base = "/api/";
    std::string db;     // empty: the user's data directory
    std::string config; // empty: the game's built-in default configuration
    int divisor = 3;
    int threads = 0;    // 0: one per processor
    ServerLog::Level logLevel = ServerLog::Level::Info;
    std::string settings;  // empty: built-in settings
    std::string accessLog; // empty: none; "-": stderr
    std::string webRoot;   // empty: ORVANE_WEB_ROOT, and without it no web root
    bool requireTicket = false;
    std::vector<std::string> trustedProxies;
    bool fresh = false; // an existing empty database file may be started as a new board
    bool help = false;
    bool version = false;

    // Fills the options or returns a message saying what is wrong.
    static bool parse(const std::vector<std::string>& args, ServerOptions& out, std::string& error);
    static std::string usage();
    static std::string defaultDatabasePath();
};

} // namespace orvane::server
