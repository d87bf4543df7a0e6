#include "ServerLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace orvane::server {

namespace {
std::atomic<int> currentLevel{static_cast<int>(ServerLog::Level::Info)};
std::mutex writeMutex;
const char* const levelNames[] = {"error", "warn", "info", "debug"};
} // namespace

void ServerLog::setLevel(Level level) { currentLevel = static_cast<int>(level); }

ServerLog::Level ServerLog::level() { return static_cast<Level>(currentLevel.load()); }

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
    std::lock_guard lock(writeMutex);
    std::fprintf(stderr, "orvane-server %s: %.*s\n", levelNames[static_cast<int>(level)],
                 static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

} // namespace orvane::server
