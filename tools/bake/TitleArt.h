#pragma once

#include "SpriteSheet.h"

namespace bake {

// The picture behind the title screen: one 568 x 384 scene cut into the centre picture, two side
// strips and the pieces that sit over the walkers (trees, doorway) plus the drifting cloud.
class TitleArt {
public:
    // "title_background" (512 x 384, placed at x 28 of the scene).
    static void addBackground(SpriteSheet& sheet);
    // "title_background_left", "title_background_right", "title_foreground_trees", "title_cloud", "doorway".
    static void addPieces(SpriteSheet& sheet);
};

} // namespace bake
