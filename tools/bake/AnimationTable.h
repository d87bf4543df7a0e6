#pragma once

#include <string>
#include <vector>

namespace bake {

// The people's frame table (game/animation.json): per animation, the legs and body frame shown
// on each game frame. The rig draws exactly the frames this table names.
class AnimationTable {
public:
    struct Animation {
        std::string name;
        std::vector<int> legs;
        std::vector<int> body;
    };

    static const std::vector<Animation>& all();
    // Highest frame number used, i.e. how many drawings the animation needs.
    static int legsFrames(const Animation& a);
    static int bodyFrames(const Animation& a);
    static std::string json();
};

} // namespace bake
