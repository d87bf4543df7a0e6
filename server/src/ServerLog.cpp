/*
 * Writes leveled log lines to stderr in UTC, dropping those whose level number is above the
 * current one. The level is atomic, so it can be changed while other threads log, and a mutex
 * keeps lines from concurrent writers apart.
 */
#include "ServerLog.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <mutex>

namespace orvane::server {

namespace {
std::atomic<int> currentLevel{static_cast<int>(ServerLog::Level::Info)};
std::mutex writeMutex;
// Indexed by the numeric value of Level, both to print names and to parse them, so the order must
// follow the enum.
const char* const levelNames[] = {"error", "warn", "info", "debug"};
} // namespace

void ServerLog::setLevel(Level level) { currentLevel = static_cast<int>(level); }

ServerLog::Level ServerLog::level() { return static_cast<Level>(currentLevel.load()); }

// Matches the exact lowercase name and leaves `out` unchanged when there is none.
bool ServerLog::parseLevel(std::string_view text, Level& out)
{
    for (int i = 0; i < 4; ++i) {
        if (text == levelNames[i]) {
            out = static_cast<Level>(i);
            return true;
        }
    }
    return false;
}

bool ServerLog::enabled(Level level) { return static_cast<int>(level) <= currentLevel.load(); }

void ServerLog::write(Level level, std::string_view line)
{
    if (!enabled(level))
        return;
    using namespace std::chrono;
    // Seconds and milliseconds come from one clock reading, so they cannot disagree across a
    // second boundary.
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::lock_guard lock(writeMutex);
    // The precision bounds the read, since a string_view need not end in a null.
    std::fprintf(stderr, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ orvane-server %s: %.*s\n", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000),
                 levelNames[static_cast<int>(level)], static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

} // namespace orvane::server
