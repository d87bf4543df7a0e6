#pragma once

#include "SpriteSheet.h"

namespace bake {

// The town field: the two background halves, the street along the left edge and its props.
// Backgrounds are anchored top-left; props at their foot point; the duck at its centre.
class FieldArt {
public:
    // "background_right".
    static void addRight(SpriteSheet& sheet);
    // "background_left", "street".
    static void addLeft(SpriteSheet& sheet);
    // "building", "bin", "tree", "duck".
    static void addProps(SpriteSheet& sheet);

    static constexpr double kHeight = 384;
    static constexpr double kHalfWidth = 300;
};

} // namespace bake
