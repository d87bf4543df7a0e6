#pragma once

#include "SpriteSheet.h"

namespace bake {

// "Desk_01" to "Desk_15": one desk per job role, in catalogue order, each with the role's colour,
// its sign on the front and a telling object on top. Anchored at the desk's foot point.
class DeskArt {
public:
    static void addAll(SpriteSheet& sheet);
};

} // namespace bake
