#pragma once

#include <memory>
#include <vector>

namespace nubo {

class Clip;
class DisplayContainer;

// Holds art clips still while the game is paused. The snapshot records every clip under a
// container; a clip whose frame moves after it is stopped, and on resume exactly those clips
// play on.
class PauseSet {
public:
    struct Entry {
        std::shared_ptr<Clip> clip;
        int frame = 1;
        bool paused = false;
    };
    using Set = std::vector<Entry>;

    // Every clip in the subtree, depth first in display order; the container itself excluded.
    static Set getPauseSet(const DisplayContainer& container);
    // Once per paused frame.
    static void applyPauseSet(Set& set);
    // Once on resume.
    static void restorePauseSet(Set& set);
};

} // namespace nubo
