/*
 * Lets any part of the server log without an object: the four short helpers pass their line to
 * write with a fixed level, so write is the one way out.
 */
#pragma once

#include <string>
#include <string_view>

namespace orvane::server {

// One-line diagnostics on stderr, filtered by level. Never given identities or bodies.
class ServerLog {
public:
    // The numbers grow with the amount of detail, from errors at 0 to debugging at 3.
    enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3 };

    static void setLevel(Level level);
    static Level level();
    static bool parseLevel(std::string_view text, Level& out);
    static bool enabled(Level level);

    static void write(Level level, std::string_view line);
    static void error(std::string_view line) { write(Level::Error, line); }
    static void warn(std::string_view line) { write(Level::Warn, line); }
    static void info(std::string_view line) { write(Level::Info, line); }
    static void debug(std::string_view line) { write(Level::Debug, line); }
};

} // namespace orvane::server
