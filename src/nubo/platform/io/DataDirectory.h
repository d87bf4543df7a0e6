#pragma once

#include <filesystem>

namespace nubo {

// Where the player's stores and logs live: $XDG_DATA_HOME/orvane, else ~/.local/share/orvane,
// unless `--data-dir` set an override. The directory is created on first use.
class DataDirectory {
public:
    static std::filesystem::path path();
    // An empty path removes the override.
    static void setOverride(const std::filesystem::path& dir);

    // The folder holding the running executable (empty when it cannot be found).
    static std::filesystem::path executableDirectory();
};

} // namespace nubo
