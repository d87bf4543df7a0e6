/*
 * Builds the settings in layers: built-in defaults, then the JSON file, then environment
 * variables, which win. A value of the wrong kind is logged and leaves what the earlier layer
 * gave. current() does this once, on first use, and keeps the result in a single slot that
 * setCurrent() can replace. expand() then fills the placeholders in other texts from the loaded
 * values.
 */
#include "orvane/app/Settings.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "nubo/platform/DataDirectory.h"
#include "orvane/app/OrvaneApp.h"

namespace orvane {

namespace {

// An empty slot means nothing is loaded yet. As a local static it is made on the first call,
// whatever the order in which other statics are set up.
std::optional<Settings>& slot() {
    static std::optional<Settings> s;
    return s;
}

// The words are case-sensitive, so "True" is refused; out keeps its value on refusal.
bool parseBool(const std::string& text, bool& out) {
    if (text == "1" || text == "true" || text == "on" || text == "yes") { out = true; return true; }
    if (text == "0" || text == "false" || text == "off" || text == "no") { out = false; return true; }
    return false;
}

// A divisor below 2 would make the signature loop never end (1) or divide by zero (0).
bool acceptDivisor(long long value, int& out) {
    // The range is tested before narrowing, so 4294967298 is refused instead of wrapping to 2.
    if (value < 2 || value > 1'000'000) return false;
    out = static_cast<int>(value);
    return true;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // cannot loop. from must not be empty, since an empty string would match without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

Settings& Settings::current() {
    auto& s = slot();
    // A setCurrent() before the first call skips loading altogether. Later changes to the file or
    // the environment are not picked up.
    if (!s) s = load(configDirectory() / "settings.json", processEnvironment());
    return *s;
}

void Settings::setCurrent(const Settings& settings) { slot() = settings; }

Settings::Environment Settings::processEnvironment() {
    // A variable that is set but empty comes back as an empty string, not as nullopt, and so still
    // counts as given.
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        return std::nullopt;
    };
}

Settings Settings::load(const std::optional<std::filesystem::path>& file, const Environment& env) {
    Settings s;
    auto bad = [](const std::string& name) { OrvaneApp::debug_log("setting " + name + " ignored: bad value"); };

    if (file) {
        // A file that cannot be opened is passed over without a message.
        std::ifstream in(*file);
        if (in) {
            // With exceptions off, a syntax error yields a discarded value, which also fails
            // is_object(); broken JSON and a top-level array end in the same message.
            auto j = nlohmann::json::parse(in, nullptr, false);
            if (!j.is_object()) {
                OrvaneApp::debug_log("settings file " + file->string() + " is not a JSON object; using defaults");
            } else {
                auto text = [&](const char* key, std::string& out) {
                    if (!j.contains(key)) return;
                    if (j[key].is_string()) out = j[key].get<std::string>(); else bad(key);
                };
                // Takes JSON true or false alone; the string "true" or the number 1, which the
                // environment accepts as text, is refused here.
                auto flag = [&](const char* key, bool& out) {
                    if (!j.contains(key)) return;
                    if (j[key].is_boolean()) out = j[key].get<bool>(); else bad(key);
                };
                text("api_url", s.api_url);
                text("analytics_key", s.analytics_key);
                text("careers_site", s.careers_site);
                text("game_url", s.game_url);
                text("feedback_address", s.feedback_address);
                flag("request_log", s.request_log);
                flag("browser_share", s.browser_share);
                if (j.contains("signature_divisor")) {
                    const auto& d = j["signature_divisor"];
                    // The type test comes first, so 3.0 or "3" is refused before get() runs.
                    if (!d.is_number_integer() || !acceptDivisor(d.get<long long>(), s.signature_divisor)) {
                        bad("signature_divisor");
                    }
                }
            }
        }
    }

    if (env) {
        // An empty variable overrides too, and clears what the file gave.
        auto text = [&](const char* name, std::string& out) {
            if (auto v = env(name)) out = *v;
        };
        auto flag = [&](const char* name, bool& out) {
            if (auto v = env(name); v && !parseBool(*v, out)) bad(name);
        };
        text("ORVANE_API_URL", s.api_url);
        text("ORVANE_ANALYTICS_KEY", s.analytics_key);
        text("ORVANE_CAREERS_SITE", s.careers_site);
        text("ORVANE_GAME_URL", s.game_url);
        text("ORVANE_FEEDBACK_ADDRESS", s.feedback_address);
        flag("ORVANE_REQUEST_LOG", s.request_log);
        flag("ORVANE_BROWSER_SHARE", s.browser_share);
        if (auto v = env("ORVANE_SIGNATURE_DIVISOR")) {
            char* end = nullptr;
            long long d = std::strtoll(v->c_str(), &end, 10);
            // "12abc" fails because end stops at the "a". Empty text needs its own test, as end
            // then points at the terminator. Overflow is clamped by strtoll and refused by the
            // range check.
            if (v->empty() || *end != '\0' || !acceptDivisor(d, s.signature_divisor)) bad("ORVANE_SIGNATURE_DIVISOR");
        }
    }
    // Endpoint paths are appended as they are, so the base must end in "/".
    if (!s.api_url.empty() && s.api_url.back() != '/') s.api_url += '/';
    while (!s.careers_site.empty() && s.careers_site.back() == '/') s.careers_site.pop_back();
    return s;
}

// ORVANE_CONFIG_DIR is taken unchecked. The candidates by the executable and the build directory
// count only if they hold default_configuration.json; the last fallback is again unchecked.
// Passing ec makes a failed lookup read as "not there" instead of throwing.
std::filesystem::path Settings::configDirectory() {
    std::error_code ec;
    if (const char* dir = std::getenv("ORVANE_CONFIG_DIR"); dir && *dir) return dir;
    auto exe = nubo::DataDirectory::executableDirectory();
    if (!exe.empty()) {
        for (auto candidate : {exe / ".." / "game" / "config", exe / "game" / "config"}) {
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
    // Replaced first, so a "{game_url}" inside careers_site is expanded by the next line, but not
    // the other way round.
    replaceAll(out, "{careers_site}", careers_site);
    replaceAll(out, "{game_url}", game_url);
    return out;
}

} // namespace orvane
