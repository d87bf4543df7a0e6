#pragma once

#include <memory>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class MonitorAccelerometer;
class TouchArea;
} // namespace nubo

namespace orvane {

// Sales: shake the device to shake the customer's hand and fill the deal bar before time runs
// out. Without an accelerometer, scrubbing the screen stands in for shaking.
class SalesGame : public MiniGame {
public:
    static constexpr int WARM_UP_FRAMES = 18;
    static constexpr int LAST_ENTRANCE_FRAME = 17;
    static constexpr double SHAKE_THRESHOLD = 0.005;
    static constexpr double FILL_RATE = 0.09;
    // A brisk scrub of about 1000 pixels a second fills the bar within difficulty 8's time.
    static constexpr double TOUCH_SHAKE_PER_PIXEL = 0.006;
    static constexpr double TOUCH_SHAKE_CAP = 0.3;
    static constexpr double BAR_EMPTY_X = -336;
    static constexpr double BAR_SPAN = 312;
    static constexpr double PROMPT_Y = -131.9;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;
    void endTimer() override;

    static int timeLimit(int difficulty);

    double progress() const { return progress_; }
    int warmUpFrames() const { return warm_up_frames_; }
    int handFrame() const { return hand_frame_; }
    double shakeCounter() const { return shake_counter_; }
    bool isMonitoring() const { return is_monitoring_; }
    bool didSucceed() const { return did_succeed_; }
    // Scrubbing is offered (no accelerometer on this device).
    bool touchShakeOffered() const { return touch_area_ != nullptr; }

private:
    void onTouchMove(nubo::TouchArea& area);
    void onTimeout();

    double progress_ = 0;
    int warm_up_frames_ = WARM_UP_FRAMES;
    int hand_frame_ = 0;
    double shake_counter_ = 0;
    bool is_monitoring_ = false;
    nubo::MonitorAccelerometer* acc_ = nullptr;
    bool did_succeed_ = false;
    double touch_shake_ = 0;
    std::shared_ptr<nubo::TouchArea> touch_area_;
};

} // namespace orvane
