/*
 * Resolves the data folder anew on each path() call: the override if one is set, otherwise a place
 * taken from the environment. A later setOverride() therefore takes effect at the next call.
 * Failure to create the folder is only logged and the path is still returned, so callers meet the
 * error when they open a file there.
 */
#include "nubo/platform/io/DataDirectory.h"

#include <cstdlib>
#include <system_error>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {
std::filesystem::path& overrideSlot() {
    static std::filesystem::path p;
    return p;
}

std::filesystem::path defaultPath() {
    // A relative value is skipped, as the XDG rules ask: "data" falls through to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / "orvane";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "orvane";
    }
    // No home at all (a bare service account): keep data beside the working directory.
    return std::filesystem::current_path() / "orvane-data";
}
} // namespace

std::filesystem::path DataDirectory::path() {
    std::filesystem::path dir = overrideSlot().empty() ? defaultPath() : overrideSlot();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) logLine("data directory " + dir.string() + " cannot be created: " + ec.message());
    return dir;
}

void DataDirectory::setOverride(const std::filesystem::path& dir) { overrideSlot() = dir; }

std::filesystem::path DataDirectory::executableDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

} // namespace nubo
