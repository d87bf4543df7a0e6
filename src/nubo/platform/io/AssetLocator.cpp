/*
 * Picks one asset directory from an ordered list of candidates, remembers it, and builds file
 * paths from it. The choice is made at the first gameDir() call and kept in a State shared by the
 * whole process; either setter drops it, so the next call searches again. No lock guards that
 * state.
 */
#include "nubo/platform/io/AssetLocator.h"

#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace nubo {

namespace fs = std::filesystem;

namespace {

struct State {
    fs::path explicit_dir;
    fs::path fallback_dir;
    // Empty until the first search. A path that does not exist is remembered too, so a directory
    // created later goes unnoticed until a setter or reset() clears this.
    std::optional<fs::path> chosen;
};

State& state() {
    static State s;
    return s;
}

bool isDir(const fs::path& p) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return !p.empty() && fs::is_directory(p, ec);
}

fs::path executableDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

fs::path choose() {
    auto& s = state();
    std::vector<fs::path> candidates;
    candidates.push_back(s.explicit_dir);
    if (const char* env = std::getenv("ORVANE_GAME_DIR"); env && *env) candidates.emplace_back(env);
    if (auto exe = executableDir(); !exe.empty()) {
        // For /opt/app/bin/orvane these are /opt/app/bin/game, /opt/app/game and
        // /opt/app/share/orvane.
        candidates.push_back(exe / "game");
        candidates.push_back(exe.parent_path() / "game");
        // Installed: bin/orvane beside share/orvane.
        candidates.push_back(exe.parent_path() / "share" / "orvane");
    }
    candidates.push_back(s.fallback_dir);
    for (const auto& c : candidates)
        if (isDir(c)) return c;
    // Nothing exists: keep a stable answer so errors name a sensible path.
    if (!s.explicit_dir.empty()) return s.explicit_dir;
    if (!s.fallback_dir.empty()) return s.fallback_dir;
    return fs::path("game");
}

} // namespace

void AssetLocator::setGameDir(fs::path dir) {
    state().explicit_dir = std::move(dir);
    state().chosen.reset();
}

void AssetLocator::setFallbackGameDir(fs::path dir) {
    state().fallback_dir = std::move(dir);
    state().chosen.reset();
}

fs::path AssetLocator::gameDir() {
    auto& s = state();
    if (!s.chosen) s.chosen = choose();
    return *s.chosen;
}

fs::path AssetLocator::resolve(std::string_view package_path) {
    fs::path p{std::string(package_path)};
    if (p.is_absolute()) return p;
    auto it = p.begin();
    // The whole first component is compared, so "games/a.png" does not match and goes to the
    // package branch below.
    if (it != p.end() && *it == "game") {
        fs::path rest;
        for (++it; it != p.end(); ++it) rest /= *it;
        return gameDir() / rest;
    }
    return gameDir().parent_path() / p;
}

// Clears the explicit and fallback directories as well as the choice, so they must be set again
// afterwards.
void AssetLocator::reset() { state() = State{}; }

} // namespace nubo
