#pragma once

#include <memory>

namespace nubo {
class DisplayContainer;
}

namespace orvane {

class WaveJob;

// What a mini game needs from whoever runs it: the layer its picture goes into and the place to
// report its result. The game scene is the real host; tests use a small one.
class MiniGameHost {
public:
    virtual ~MiniGameHost() = default;
    // The vector container that holds the running mini game and its time bar.
    virtual const std::shared_ptr<nubo::DisplayContainer>& miniGameLayer() = 0;
    // Called once per play, by MiniGame::close.
    virtual void miniGameResult(WaveJob& wavejob, bool success) = 0;
    // While paused the host stops the game's frames; input that bypasses its buses (keys) is
    // dropped then.
    virtual bool paused() const { return false; }
};

} // namespace orvane
