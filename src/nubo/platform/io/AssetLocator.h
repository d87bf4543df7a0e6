#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nubo {

// Finds the game's asset directory ("game/") and resolves package paths against it.
// Order: a directory set by the app (setting or --assets), the ORVANE_GAME_DIR environment
// variable, "game" beside the executable, "game" beside the executable's folder (bin/../game,
// the build tree), then the built-in fallback. The first existing directory wins.
class AssetLocator {
public:
    static void setGameDir(std::filesystem::path dir);
    // The build tree's game directory, known at compile time to game code.
    static void setFallbackGameDir(std::filesystem::path dir);
    static std::filesystem::path gameDir();

    // "game/fieldx2.png" -> <game dir>/fieldx2.png; another relative path is taken relative to
    // the game directory's parent (the package); an absolute path is returned as it is.
    static std::filesystem::path resolve(std::string_view package_path);

    // Forgets the choice made, so the next call looks again (tests).
    static void reset();
};

} // namespace nubo
