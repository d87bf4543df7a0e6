#pragma once

#include "SpriteSheet.h"

namespace bake {

// Confetti, the desk explosion, glows, the white-out square and the soft shadows.
class EffectsArt {
public:
    static void addAll(SpriteSheet& sheet);
};

} // namespace bake
