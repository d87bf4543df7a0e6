#pragma once

#include "SpriteSheet.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bake {

// Text set into the sheets with the game's own font files (never the machine's fonts), so the
// pixels are the same everywhere.
class Caption {
public:
    // The three intro captions of the town field, anchored at their top-left corner.
    static void addFieldTexts(SpriteSheet& sheet, const std::vector<std::filesystem::path>& fonts);
};

} // namespace bake
