#pragma once

#include <memory>
#include <string>

#include "nubo/simple/SimpleNode.h"

namespace nubo {
class Clip;
class Stage;
class TextField;
class TouchArea;
}

namespace orvane {

class GameScene;
class Job;
class WaveSequence;

// After a new best score: the player confirms or types up to three initials, then the
// game-over view follows with the score submitted under them.
class EnterInitialsView : public nubo::SimpleNode {
public:
    static constexpr int ENTER_KEY = 13;

    EnterInitialsView(GameScene* scene, std::shared_ptr<WaveSequence> sequence, const Job* last_job);
    void onFrame() override;
    void dispose() override;

    // Key presses and typed text from the platform (the field takes them while it has focus).
    void keyDown(int key_code);
    void typeText(const std::string& utf8);
    // The soft keyboard went away.
    void keyboardClosed() { done(); }

    bool isDone() const { return done_; }
    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }
    const std::shared_ptr<nubo::TextField>& field() const { return field_; }

protected:
    void addedToScene() override;

private:
    void done();
    void focusField();
    void stopListeningToKeys();

    GameScene* scene_;
    std::shared_ptr<WaveSequence> sequence_;
    const Job* last_job_;
    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<nubo::TextField> field_;
    std::shared_ptr<nubo::TouchArea> field_area_;
    bool done_ = false;
    nubo::Stage* key_stage_ = nullptr;
    int key_listener_ = 0;
};

} // namespace orvane
