#pragma once

#include <map>
#include <string>

namespace orvane::server {

// The configuration served per platform ("web", "ios", "android"): loaded once from a JSON file
// of one table per platform, placeholders expanded, each reply kept ready as JSON text.
class ConfigurationTable {
public:
    struct Placeholders {
        std::string careersSite;
        std::string gameUrl;
    };

    // Throws std::runtime_error with a readable reason when the file is missing or malformed.
    static ConfigurationTable load(const std::string& path, const Placeholders& placeholders);
    static ConfigurationTable fromText(const std::string& text, const Placeholders& placeholders);
    // Where the game's own default configuration is found when no file is given.
    static std::string defaultPath(const std::string& executablePath);
    // The settings the game uses for the placeholders, read from the same environment variables.
    static Placeholders placeholdersFromEnvironment();

    static bool isPlatform(const std::string& name);

    // The reply body for a platform, or nullptr when there is no such platform.
    const std::string* reply(const std::string& platform) const;

private:
    std::map<std::string, std::string> replies_;
};

} // namespace orvane::server
