#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

// Deployment settings: one file (config/settings.json in the assets) over built-in defaults,
// each value overridable by an environment variable (ORVANE_API_URL, ...). See docs/settings.md.
class Settings {
public:
    std::string api_url = "http://127.0.0.1:8787/api/";
    std::string analytics_key = "ORVGAMEC4REERS2X9Q7K";
    std::string careers_site = "https://careers.orvane.example";
    std::string game_url = "https://play.orvane.example";
    int signature_divisor = 3;
    std::string feedback_address = "careers.game@orvane.example";
    bool request_log = true;
    bool browser_share = true;
    bool analytics_send = true;   // analytics go to the backend
    bool analytics_file = false;  // and, for development, to analytics.jsonl

    // The process's settings, read on first use.
    static Settings& current();
    static void setCurrent(const Settings& settings);

    using Environment = std::function<std::optional<std::string>(const std::string& name)>;
    // Defaults, then the file (if readable), then the environment. Bad values keep the
    // previous value and write one log line naming the setting (never its value).
    static Settings load(const std::optional<std::filesystem::path>& file, const Environment& env);
    static Environment processEnvironment();

    // The folder with settings.json and default_configuration.json: $ORVANE_CONFIG_DIR, then
    // an installed game/config beside the executable, then the source tree's assets/config.
    static std::filesystem::path configDirectory();

    // Replaces the placeholders {careers_site} and {game_url} of configuration texts.
    std::string expand(const std::string& text) const;
};

} // namespace orvane
