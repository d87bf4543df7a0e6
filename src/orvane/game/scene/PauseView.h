#pragma once

#include <memory>

#include "nubo/simple/SimpleNode.h"

namespace nubo {
class Button;
class Clip;
}

namespace orvane {

class GameScene;

// The pause menu: rises from the bottom edge with Resume, Quit and the sound switch.
class PauseView : public nubo::SimpleNode {
public:
    static constexpr double RISE = 205;
    // The volume panel sits this far left of the menu's left edge, this far below its top.
    static constexpr double VOLUME_OFFSET_X = 212;
    static constexpr double VOLUME_OFFSET_Y = 60;

    explicit PauseView(GameScene* scene);
    void dispose() override;

    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }
    const std::shared_ptr<nubo::Clip>& menu() const { return menu_; }
    const std::shared_ptr<class VolumeControl>& volume() const { return volume_; }

protected:
    void addedToScene() override;

private:
    void resume();
    void quit();
    void toggleSound();
    void showSoundFrames();

    GameScene* scene_;
    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<nubo::Clip> menu_;
    std::shared_ptr<nubo::Button> audio_button_;
    std::shared_ptr<class VolumeControl> volume_;
    double bottom_ = 0;
    bool closing_ = false;
};

} // namespace orvane
