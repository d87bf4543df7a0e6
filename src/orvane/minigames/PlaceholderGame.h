#pragma once

#include <memory>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
}

namespace orvane {

// Stands in for a role whose own mini game is not written yet: the role's name, one button
// that wins, and the time bar that loses.
class PlaceholderGame : public MiniGame {
public:
    static constexpr int FRAMES = 150;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;

private:
    void finish(bool won);
};

} // namespace orvane
