#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nubo {

// The player's own settings of this machine (window place and size, full screen, volumes):
// one small JSON file in $XDG_CONFIG_HOME/orvane (~/.config/orvane). A missing or broken file
// gives the defaults and says so once; it is rewritten whole, through a temporary file, on
// every change, so a crash never leaves half a file. In the browser they are kept in the
// "preferences" store instead, since its file system starts empty at every load.
class UserPreferences {
public:
    static UserPreferences& shared();
    // Where the file is: the override when set (tests, --config-dir), else the XDG place.
    static std::filesystem::path directory();
    static void setDirectoryOverride(const std::filesystem::path& dir);
    static constexpr const char* FILE_NAME = "preferences.json";

    double number(const std::string& key, double fallback) const;
    bool flag(const std::string& key, bool fallback) const;
    std::optional<int> whole(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    // Reads the file again (the next shared() access after an override change does it too).
    void reload();

    const nlohmann::json& values() const { return values_; }

private:
    void save() const;

    nlohmann::json values_ = nlohmann::json::object();
    std::filesystem::path loaded_from_;
};

} // namespace nubo
