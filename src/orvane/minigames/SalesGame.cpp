/*
 * Runs a shaking minigame in which each frame turns sensor motion or scrubbing into progress on a
 * bar. begin() resets the progress, starts the timer and registers interest in the accelerometer,
 * adding a touch area only when there is no sensor. onFrame() first plays a short entrance and
 * then samples the shake. A full bar leads to success and a timeout to failure, with endTimer()
 * giving up the sensor interest.
 */
#include "orvane/minigames/SalesGame.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/MonitorAccelerometer.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

int SalesGame::timeLimit(int difficulty) {
    return frames(difficulty, 240, 80);
}

void SalesGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Sales_Minigame");
    sceneClip()->gotoAndStop(1);

    progress_ = 0;
    warm_up_frames_ = WARM_UP_FRAMES;
    shake_counter_ = 0;
    beginTimer(timeLimit(difficulty()), [this] { onTimeout(); });

    is_monitoring_ = true;
    acc_ = &nubo::MonitorAccelerometer::sharedInstance();
    acc_->addInterest();
    acc_->tick();

    if (!acc_->hasSensor()) {
        // No sensor: scrubbing the screen fills in for shaking, and the prompt says so.
        nubo::Rect area = sprite()->getBounds(sprite().get());
        if (area.width <= 0 || area.height <= 0) area = {-240, -160, 480, 320};
        touch_area_ = addDisposable(nubo::TouchArea::rect(sprite(), area));
        touch_area_->onDrag = [this](nubo::TouchArea& a) { onTouchMove(a); };
        if (auto prompt = sceneClip()->childAs<nubo::TextField>("txt_shake"))
            prompt->setText("Scrub the screen to shake!");
    }
}

void SalesGame::onTouchMove(nubo::TouchArea& area) {
    const auto last = area.lastTouchPosition();
    if (!last) return;
    // Counted in display-surface pixels, as the touches come, so the same scrub gives the same
    // credit at every window size.
    const double moved = (sprite()->localToGlobal(area.touchPosition()) - sprite()->localToGlobal(*last)).length();
    // Several drags can arrive between two frames, so they add up here until onFrame() takes the
    // sum. Fifty pixels already reach the cap, 50 * 0.006 = 0.3.
    touch_shake_ = std::min(TOUCH_SHAKE_CAP, touch_shake_ + moved * TOUCH_SHAKE_PER_PIXEL);
}

void SalesGame::onFrame() {
    MiniGame::onFrame();
    if (gameover()) return;

    if (sceneClip()->childByName("shake")) {
        // The fast sine moves on one radian a frame inside a slower one, keeping the prompt within
        // 3 units of PROMPT_Y.
        shake_counter_ += 0.1;
        if (auto prompt = sceneClip()->childByName("txt_shake"))
            prompt->setY(PROMPT_Y + 3 * std::sin(10 * shake_counter_) * std::sin(shake_counter_));
    }

    // The hand comes in; shaking during it counts for nothing.
    if (warm_up_frames_ > 0) {
        --warm_up_frames_;
        // The hand reaches frame 17 on the seventeenth step and holds it for the eighteenth.
        if (hand_frame_ < LAST_ENTRANCE_FRAME) ++hand_frame_;
        sceneClip()->gotoAndStop(hand_frame_);
        touch_shake_ = 0;
        return;
    }
    if (!is_monitoring_) return;

    acc_->tick();
    double shake = 0.1 * (std::fabs(acc_->fastx()) + std::fabs(acc_->fasty()) + std::fabs(acc_->fastz()));
    if (touch_area_) {
        shake = touch_shake_;
        // Cleared once read, so each scrub counts in one frame only.
        touch_shake_ = 0;
    }

    if (shake > SHAKE_THRESHOLD) {
        // A capped scrub adds 0.09 * 0.3 = 0.027, so filling by touch takes at least 38 frames.
        progress_ = std::min(1.0, progress_ + FILL_RATE * shake);
        if (progress_ < 1 && !sceneClip()->isPlaying()) sceneClip()->play();
    } else {
        sceneClip()->stop();
    }
    // Placed before a full bar ends the game, so the bar is seen exactly full.
    if (auto bar = sceneClip()->childByName("bar")) bar->setX(BAR_EMPTY_X + BAR_SPAN * progress_);
    if (progress_ >= 1) {
        // Set first, because onTimeout() does nothing once it is true.
        did_succeed_ = true;
        endTimer();
        succeedWith("Sales_Success", [] { nubo::Sounds::sharedInstance().playSound("UI_special_01", {}, 1); });
    }
}

void SalesGame::endTimer() {
    // The flag pairs the one addInterest() in begin() with a single removeInterest(), however
    // often this is called.
    if (is_monitoring_) {
        is_monitoring_ = false;
        acc_->removeInterest();
    }
    MiniGame::endTimer();
}

void SalesGame::onTimeout() {
    if (did_succeed_) return;
    failWith("Sales_Fail", [this] {
        auto& sounds = nubo::Sounds::sharedInstance();
        dispatch().inFrames(15, [&sounds] { sounds.playSound("MG_sales_fail_slap_01", {}, 1); });
        dispatch().inFrames(45, [&sounds] { sounds.playSound("MG_sales_fail_blinds_01", {}, 1); });
    });
}

} // namespace orvane
