#pragma once

#include "SpriteSheet.h"

#include <string>
#include <vector>

namespace bake {

// The job seekers: one pair of legs shared by everyone and a body per look, posed frame by frame
// for every animation of the people's frame table. Everything is drawn around the feet.
class CharacterRig {
public:
    // "<Anim>_<CC>body_<NN>" for each character number given.
    static void addBodies(SpriteSheet& sheet, const std::vector<int>& characters);
    // "<Anim>_legs_<NN>".
    static void addLegs(SpriteSheet& sheet);
};

} // namespace bake
