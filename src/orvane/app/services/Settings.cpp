/*
 * Builds the process's deployment settings in layers and hands out one shared copy. Built-in
 * defaults come first, then a JSON file, then environment variables, so a later layer wins
 * wherever its value is usable. Two tables of member pointers let the same loops serve file and
 * environment; the integer divisor is handled apart because it needs a range check. current()
 * loads on first use unless setCurrent() has already filled the slot, and expand() puts the loaded
 * site addresses into texts.
 */
#include "orvane/app/services/Settings.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "nubo/platform/io/DataDirectory.h"
#include "orvane/app/services/AppEnvironment.h"

namespace orvane {

namespace {

// Empty until the first current() or setCurrent(), which is how current() knows whether to load.
std::optional<Settings>& slot() {
    static std::optional<Settings> s;
    return s;
}

// Matching is exact and case-sensitive, so "TRUE" is refused. On refusal out keeps its value,
// which lets load() pass the setting itself.
bool parseBool(const std::string& text, bool& out) {
    if (text == "1" || text == "true" || text == "on" || text == "yes") { out = true; return true; }
    if (text == "0" || text == "false" || text == "off" || text == "no") { out = false; return true; }
    return false;
}

// A divisor below 2 would make the signature loop never end (1) or divide by zero (0).
bool acceptDivisor(long long value, int& out) {
    if (value < 2 || value > 1'000'000) return false;
    out = static_cast<int>(value);
    return true;
}

// The search resumes after the inserted text, so a replacement containing the placeholder is not
// expanded again. from must not be empty.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Each setting once: its key in the settings file and its environment variable.
struct TextSetting {
    const char* key;
    const char* env;
    std::string Settings::*member;
};
struct FlagSetting {
    const char* key;
    const char* env;
    bool Settings::*member;
};
const TextSetting kTextSettings[] = {
    {"api_url", "ORVANE_API_URL", &Settings::api_url},
    {"analytics_key", "ORVANE_ANALYTICS_KEY", &Settings::analytics_key},
    {"careers_site", "ORVANE_CAREERS_SITE", &Settings::careers_site},
    {"game_url", "ORVANE_GAME_URL", &Settings::game_url},
    {"feedback_address", "ORVANE_FEEDBACK_ADDRESS", &Settings::feedback_address},
};
const FlagSetting kFlagSettings[] = {
    {"request_log", "ORVANE_REQUEST_LOG", &Settings::request_log},
    {"browser_share", "ORVANE_BROWSER_SHARE", &Settings::browser_share},
    {"analytics_send", "ORVANE_ANALYTICS_SEND", &Settings::analytics_send},
    {"analytics_file", "ORVANE_ANALYTICS_FILE", &Settings::analytics_file},
};

} // namespace

Settings& Settings::current() {
    auto& s = slot();
    if (!s) s = load(configDirectory() / "settings.json", processEnvironment());
    return *s;
}

// Called before the first current(), it keeps the file and environment from being read; called
// later, it overwrites the value behind references already handed out.
void Settings::setCurrent(const Settings& settings) { slot() = settings; }

Settings::Environment Settings::processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // A variable set to an empty string is still returned, so for a text setting it blanks the
        // value rather than leaving it.
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        return std::nullopt;
    };
}

Settings Settings::load(const std::optional<std::filesystem::path>& file, const Environment& env) {
    Settings s;
    auto bad = [](const std::string& name) { AppEnvironment::debug_log("setting " + name + " ignored: bad value"); };

    if (file) {
        std::ifstream in(*file);
        if (in) {
            // With exceptions off, malformed text gives a discarded value, which is not an object
            // and so takes the same branch as a top-level array.
            auto j = nlohmann::json::parse(in, nullptr, false);
            if (!j.is_object()) {
                AppEnvironment::debug_log("settings file " + file->string() + " is not a JSON object; using defaults");
            } else {
                for (const auto& t : kTextSettings) {
                    if (!j.contains(t.key)) continue;
                    if (j[t.key].is_string()) s.*t.member = j[t.key].get<std::string>(); else bad(t.key);
                }
                for (const auto& f : kFlagSettings) {
                    if (!j.contains(f.key)) continue;
                    if (j[f.key].is_boolean()) s.*f.member = j[f.key].get<bool>(); else bad(f.key);
                }
                if (j.contains("signature_divisor")) {
                    const auto& d = j["signature_divisor"];
                    if (!d.is_number_integer() || !acceptDivisor(d.get<long long>(), s.signature_divisor)) {
                        bad("signature_divisor");
                    }
                }
            }
        }
    }

    if (env) {
        for (const auto& t : kTextSettings) {
            if (auto v = env(t.env)) s.*t.member = *v;
        }
        for (const auto& f : kFlagSettings) {
            if (auto v = env(f.env); v && !parseBool(*v, s.*f.member)) bad(f.env);
        }
        if (auto v = env("ORVANE_SIGNATURE_DIVISOR")) {
            char* end = nullptr;
            long long d = std::strtoll(v->c_str(), &end, 10);
            // Trailing characters are refused: "12x" stops at the x. strtoll clamps an overflowing
            // number to the long long limits, which acceptDivisor then rejects.
            if (v->empty() || *end != '\0' || !acceptDivisor(d, s.signature_divisor)) bad("ORVANE_SIGNATURE_DIVISOR");
        }
    }
    // Endpoint paths are appended as they are, so the base must end in "/".
    if (!s.api_url.empty() && s.api_url.back() != '/') s.api_url += '/';
    while (!s.careers_site.empty() && s.careers_site.back() == '/') s.careers_site.pop_back();
    return s;
}

std::filesystem::path Settings::configDirectory() {
    std::error_code ec;
    // The override is returned without looking for files in it; an empty value counts as unset.
    if (const char* dir = std::getenv("ORVANE_CONFIG_DIR"); dir && *dir) return dir;
    auto exe = nubo::DataDirectory::executableDirectory();
    if (!exe.empty()) {
        for (auto candidate : {exe / ".." / "game" / "config", exe / "game" / "config",
                               exe / ".." / "share" / "orvane" / "config"}) {
            // The overload with ec returns false on a failed lookup instead of throwing, so the
            // search moves on to the next candidate.
            if (std::filesystem::exists(candidate / "default_configuration.json", ec)) return candidate;
        }
    }
#ifdef ORVANE_BUILD_GAME_DIR
    if (std::filesystem::path built = std::filesystem::path(ORVANE_BUILD_GAME_DIR) / "config";
        std::filesystem::exists(built / "default_configuration.json", ec)) {
        return built;
    }
#endif
#ifdef ORVANE_SOURCE_ASSETS
    return std::filesystem::path(ORVANE_SOURCE_ASSETS) / "config";
#else
    return "assets/config";
#endif
}

std::string Settings::expand(const std::string& text) const {
    std::string out = text;
    // careers_site goes in first, so a {game_url} inside it is expanded too, but not the other way
    // round.
    replaceAll(out, "{careers_site}", careers_site);
    replaceAll(out, "{game_url}", game_url);
    return out;
}

} // namespace orvane
