#pragma once

#include <memory>
#include <vector>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class DisplayObject;
class MonitorAccelerometer;
class TouchArea;
} // namespace nubo

namespace orvane {

// Finance: tilt to keep the carrier's stack of books upright until the time runs out. The
// stack drifts to one side and every book passes part of its lean to the one above. Without an
// accelerometer, holding a touch and dragging sideways tilts.
class FinanceGame : public MiniGame {
public:
    static constexpr int TIME = 180;
    static constexpr int WARM_UP_TIME = 60;
    static constexpr double MAX_TILT = 0.5;
    static constexpr double MOVE_PER_INPUT = 3;
    static constexpr double PUSH_PER_INPUT = -3;
    static constexpr double MAX_BOOK_ROTATION = 60;
    static constexpr double FALL_ANGLE = 50;
    static constexpr double CHARACTER_Y = -49;
    static constexpr double BOOKS_Y = 114;
    // A drag this far sideways from where the touch began is a full tilt.
    static constexpr double DRAG_FOR_FULL_TILT = 120;
    // The instruction where there is no accelerometer (the art's own says to tilt).
    static constexpr const char* TOUCH_PROMPT = "Drag sideways to balance!";
    static constexpr const char* DESKTOP_PROMPT = "Drag or arrow keys to balance!";

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;
    void endTimer() override;

    static double factorFor(int difficulty);
    static double driftSizeFor(int difficulty);

    bool isMonitoring() const { return monitoring_; }
    bool didFall() const { return did_fall_; }
    int fallDirection() const { return fall_direction_; }
    double factor() const { return factor_; }
    double drift() const { return drift_; }
    int warmUpFrame() const { return warm_up_frame_; }
    // The tilt used on the last frame, -0.5..0.5.
    double input() const { return input_; }
    // The sum of the books' rotations: the lean of the top book, in degrees.
    double totalAngle() const { return total_angle_; }
    // Bottom book first.
    const std::vector<std::shared_ptr<nubo::Clip>>& books() const { return books_; }
    bool dragTiltOffered() const { return touch_area_ != nullptr; }

private:
    void onTouchBegin();
    void onTouchMove(nubo::TouchArea& area);
    void onTouchEnd();
    double readInput();
    void fall();
    void timeout();

    std::shared_ptr<nubo::DisplayObject> character_;
    std::vector<std::shared_ptr<nubo::Clip>> books_;
    std::shared_ptr<nubo::TouchArea> touch_area_;
    nubo::MonitorAccelerometer* acc_ = nullptr;
    bool monitoring_ = false;
    bool did_fall_ = false;
    int fall_direction_ = 1;
    double factor_ = 0;
    double drift_ = 0;
    int warm_up_frame_ = 0;
    double input_ = 0;
    double total_angle_ = 0;
    double drag_tilt_ = 0;
};

} // namespace orvane
