#pragma once

#include <array>
#include <memory>
#include <vector>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class DisplayContainer;
class TouchArea;
} // namespace nubo

namespace orvane {

// Customer service: the hero crosses the river by jumping from log to log (one tap a jump) to
// the help desk on the far bank. The logs' drift is planned at set-up so that a crossing is
// always possible: tapping JUMP_FRAMES frames before each log's landing frame, then once more,
// wins.
class CustomerServiceGame : public MiniGame {
public:
    static constexpr int JUMP_FRAMES = 9;
    // Steps of his log a jumping hero misses: his x is the one from before the tap frame's step,
    // and he lands JUMP_FRAMES steps after it.
    static constexpr int AIRBORNE_STEPS = JUMP_FRAMES + 1;
    static constexpr double LANDING_TOLERANCE = 55;
    static constexpr int SLOTS = 5;
    static constexpr int LOGS = 4;

    // What the set-up planned for one log (in target order: log4 first).
    struct LogPlan {
        int landing_frame = 0;    // when it passes the planned point
        double point = 0;         // the planned point
        int direction = 1;
        double speed = 0;         // pixels per frame
        double start_x = 0;
        double end_x = 0;
    };

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;

    static int timeLimit(int difficulty);
    static double baseSpeed(int difficulty);

    const std::array<int, SLOTS>& slots() const { return slots_; }
    const std::array<LogPlan, LOGS>& plan() const { return plan_; }
    // The log containers in target order (log4's first), then the landing place.
    const std::vector<std::shared_ptr<nubo::DisplayContainer>>& targets() const { return targets_; }
    const std::shared_ptr<nubo::DisplayContainer>& nextLog() const { return next_log_; }
    const std::shared_ptr<nubo::Clip>& man() const { return man_; }
    bool isJumping() const { return is_jumping_; }
    bool didSucceed() const { return did_succeed_; }
    bool didFail() const { return did_fail_; }
    // The hero's x on the scene.
    double manSceneX() const;

private:
    void planJumps(int total);
    void onTouchBegin();
    void didLand();
    void failGame();

    std::shared_ptr<nubo::Clip> man_;
    std::vector<std::shared_ptr<nubo::DisplayContainer>> targets_;
    std::vector<std::shared_ptr<nubo::DisplayContainer>> logs_;  // still ahead after next_log_
    std::shared_ptr<nubo::DisplayContainer> next_log_;
    std::array<int, SLOTS> slots_{};
    std::array<LogPlan, LOGS> plan_{};
    bool is_jumping_ = false;
    bool did_succeed_ = false;
    bool did_fail_ = false;
    std::shared_ptr<nubo::TouchArea> touch_area_;
};

} // namespace orvane
