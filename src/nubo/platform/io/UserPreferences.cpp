/*
 * Holds the settings as one JSON object in memory and stores it whole whenever a value changes.
 * Every access through shared() works out the path again and reloads if it differs from the one
 * last loaded. The getters check the stored type before using a value. The build decides the
 * storage: a JSON file, or one entry of a key-value store under NUBO_WEB.
 */
#include "nubo/platform/io/UserPreferences.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "nubo/platform/host/DiagnosticOutput.h"
#ifdef NUBO_WEB
#include "nubo/platform/io/KeyValueStore.h"
#endif

namespace nubo {

namespace {
// An empty path means no override is set.
std::filesystem::path& overrideDir() {
    static std::filesystem::path dir;
    return dir;
}
} // namespace

std::filesystem::path UserPreferences::directory() {
    if (!overrideDir().empty()) return overrideDir();
    // Only an absolute XDG_CONFIG_HOME counts, as the XDG rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "orvane";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "orvane";
    return std::filesystem::current_path() / ".orvane-config";
}

void UserPreferences::setDirectoryOverride(const std::filesystem::path& dir) { overrideDir() = dir; }

UserPreferences& UserPreferences::shared() {
    static UserPreferences prefs;
    // loaded_from_ starts empty, so the first access loads as well.
    if (prefs.loaded_from_ != directory() / FILE_NAME) prefs.reload();
    return prefs;
}

#ifdef NUBO_WEB
// The browser's file system starts empty at every load: the settings live in a store there.
namespace {
constexpr const char* kStore = "preferences";
constexpr const char* kKey = "values";
} // namespace

void UserPreferences::reload() {
    loaded_from_ = directory() / FILE_NAME;
    values_ = nlohmann::json::object();
    // Anything but an object is ignored, so values_ stays something set() can index by key.
    if (auto stored = KeyValueStore::named(kStore)->get(kKey); stored && stored->is_object()) values_ = std::move(*stored);
}

void UserPreferences::save() const { KeyValueStore::named(kStore)->set(kKey, values_); }
#else
void UserPreferences::reload() {
    // Remembered even if reading fails: shared() then does not retry at each access, and save()
    // knows where to write.
    loaded_from_ = directory() / FILE_NAME;
    values_ = nlohmann::json::object();
    std::ifstream in(loaded_from_);
    // A file that cannot be opened, as on a first run, gives the defaults without a log line.
    if (!in) return;
    try {
        auto read = nlohmann::json::parse(in);
        if (read.is_object()) {
            values_ = std::move(read);
            return;
        }
        logLine("preferences: " + loaded_from_.string() + " is not a JSON object; using the defaults");
    } catch (const std::exception& e) {
        logLine("preferences: " + loaded_from_.string() + " could not be read (" + e.what() + "); using the defaults");
    }
}
#endif

double UserPreferences::number(const std::string& key, double fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number() ? it->get<double>() : fallback;
}

bool UserPreferences::flag(const std::string& key, bool fallback) const {
    auto it = values_.find(key);
    // Only a real JSON boolean counts; a stored 1 gives the fallback.
    return it != values_.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<int> UserPreferences::whole(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // Written as a negated range so that NaN fails too. The limits keep the cast within int, which
    // drops the fraction: 2.9 gives 2.
    if (!(v > -1e6 && v < 1e6)) return std::nullopt;
    return static_cast<int>(v);
}

void UserPreferences::set(const std::string& key, nlohmann::json value) {
    // An unchanged value costs no write.
    if (values_.contains(key) && values_[key] == value) return;
    values_[key] = std::move(value);
    save();
}

#ifndef NUBO_WEB
void UserPreferences::save() const {
    std::error_code ec;
    // The error is not checked here, since a missing directory makes opening the temporary file
    // fail, and that is logged.
    std::filesystem::create_directories(loaded_from_.parent_path(), ec);
    const auto temp = loaded_from_.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) {
            logLine("preferences: cannot write " + temp);
            return;
        }
        out << values_.dump(2) << '\n';
        // Flushing shows a failed write, such as on a full disk, while the old file is still in
        // place.
        if (!out.flush()) {
            logLine("preferences: cannot write " + temp);
            return;
        }
    }
    // Comes after the block above has closed the stream. The temporary file lies in the same
    // directory, so the rename swaps old for new in one step.
    std::filesystem::rename(temp, loaded_from_, ec);
    if (ec) logLine("preferences: cannot replace " + loaded_from_.string() + ": " + ec.message());
}

#endif

} // namespace nubo
