#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class DisplayContainer;
class TouchArea;
}

namespace orvane {

// HR: turn the top and bottom blocks until they show the wanted candidate's upper and lower
// halves, then pull the hire handle. Running out of time pulls the handle for the player.
class HRGame : public MiniGame {
public:
    static constexpr int KINDS = 4;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;

    // The block frame on which kind s rests (any s, taken modulo 4).
    static int restingFrame(int kind);
    // The six block frames of a turn from kind a to kind b (forward when b is one or two
    // kinds on, else backward).
    static std::vector<int> get_animate_frames(int from, int to);
    static int timeLimit(int difficulty);

    int topSelection() const { return top_selection_; }
    int bottomSelection() const { return bottom_selection_; }
    int topUserSelection() const { return top_user_selection_; }
    int bottomUserSelection() const { return bottom_user_selection_; }
    const std::deque<int>& topAnimateFrames() const { return top_animate_frames_; }
    const std::deque<int>& bottomAnimateFrames() const { return bottom_animate_frames_; }
    bool hasLaunched() const { return has_launched_; }

private:
    struct Block {
        std::shared_ptr<nubo::Clip> clip;
        std::shared_ptr<nubo::TouchArea> area;
        int* choice = nullptr;
        std::deque<int>* frames = nullptr;
        bool did_drag = false;
    };

    void makeBlockArea(Block& block, double top, double height);
    void onBlockTouchBegin(Block& block);
    void onBlockTouchMove(Block& block);
    void onBlockTouchEnd(Block& block);
    void turn(Block& block, int to);
    void onHandleTouchBegin();
    void launch();
    void resolve();
    void showSuccess1();
    void showSuccess2();
    // Sets the wanted kinds on the four outline parts of a clip.
    void showWanted(nubo::DisplayContainer& clip) const;
    // Sets the chosen kinds on the launched character and the blocks of a play-out clip.
    void showChosen(nubo::DisplayContainer& clip) const;
    static void stepBlock(Block& block);

    int top_selection_ = 0;
    int bottom_selection_ = 0;
    int top_user_selection_ = 0;
    int bottom_user_selection_ = 0;
    std::deque<int> top_animate_frames_;
    std::deque<int> bottom_animate_frames_;
    bool has_launched_ = false;
    Block top_;
    Block bottom_;
    std::shared_ptr<nubo::TouchArea> touch_handle_;
};

} // namespace orvane
