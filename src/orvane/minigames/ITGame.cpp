/*
 * Turns rapid taps into a typed listing and a moving progress bar. Each tap lowers the count of
 * taps left and sends two short tweens, one for the bar and one for the revealed fraction, towards
 * the new share of taps done. The fraction tween writes through setRevealedFraction, which picks
 * the stretch of text to display. The last tap marks success at once but delays the win clip, and
 * the flags for success and failure keep taps and the timeout from overruling each other.
 */
#include "orvane/minigames/ITGame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/tween/ValueTweenTarget.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {
// This is display text and is never executed. Its length sets how many characters a tap adds, and
// the window cuts it by byte, so multi-byte characters could be split.
constexpr std::string_view kListing = R"code(void MiniGame::onFrame() {
    if (timing_) {
        frames_left_ -= 1;
        if (time_bar_)
            time_bar_->showTime(frames_left_,
                                total_frames_);
        if (frames_left_ <= 0) {
            auto action = std::move(on_timeout_);
            on_timeout_ = nullptr;
            if (action) action();
            endTimer();
        }
    }
    SimpleNode::onFrame();
}

void MiniGame::decide(bool won, ClipPtr end_clip) {
    if (gameover_) return;
    gameover_ = true;
    success_ = won;
    endTimer();
    auto& sounds = Sounds::sharedInstance();
    if (won) {
        sounds.playAny(SUCCEED_SOUNDS(), 0.5);
    } else {
        sounds.playAny(FAIL_SOUNDS(), 1);
    }
    if (!end_clip) return;
    const char* end_label = won ? "SuccessEnd"
                                : "FailEnd";
    playoutClip(std::move(end_clip), end_label,
                [this] { close(); });
}

double MiniGame::scaleDifficulty(int level,
                                 double a,
)code";
} // namespace

int ITGame::tapsNeeded(int difficulty) { return counts(difficulty, 20, 28); }
int ITGame::timeLimit(int difficulty) { return frames(difficulty, 210, 80); }
std::string_view ITGame::listing() { return kListing; }

void ITGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "IT_Minigame");
    bar_ = sceneClip()->childByName("bar");
    source_ = sceneClip()->childAs<nubo::TextField>("txt_source");
    if (bar_) bar_->setX(BAR_EMPTY_X);
    setRevealedFraction(0);

    // Exposes the fraction as a property named "fraction", so the tween manager can drive it like
    // a coordinate and every step refreshes the text.
    reveal_ = std::make_shared<nubo::ValueTweenTarget>(
        "fraction", [this] { return revealed_fraction_; }, [this](double v) { setRevealedFraction(v); });
    total_taps_ = taps_left_ = tapsNeeded(difficulty());

    // Bounds without any area could not be touched, so a 480 by 320 rectangle centred on the
    // origin stands in for them.
    nubo::Rect area = sprite()->getBounds(sprite().get());
    if (area.width <= 0 || area.height <= 0) area = {-240, -160, 480, 320};
    touch_area_ = addDisposable(nubo::TouchArea::rect(sprite(), area));
    touch_area_->onTouch = [this](nubo::TouchArea&) { onTouchBegin(); };

    beginTimer(timeLimit(difficulty()), [this] { timeout(); });
}

// The fraction is clamped to 0..1, so the substring below cannot start or end outside the listing.
// It is stored even without a text field, which keeps the tween's getter right.
void ITGame::setRevealedFraction(double f) {
    revealed_fraction_ = std::clamp(f, 0.0, 1.0);
    if (!source_) return;
    const auto length = static_cast<double>(kListing.size());
    // A hair below a whole count stays that count rather than typing one more.
    const auto end = static_cast<std::size_t>(std::ceil(length * revealed_fraction_ - 1e-9));
    // Laying out the window again only when it shows other characters.
    if (end == shown_end_ && !source_->text().empty()) return;
    shown_end_ = end;
    // The window slides once more than 400 characters are typed: with end at 450 it shows
    // characters 50 to 449.
    const std::size_t start = end > WINDOW_CHARS ? end - WINDOW_CHARS : 0;
    source_->setText(std::string(kListing.substr(start, end - start)));
    source_->setScrollV(source_->maxScrollV());
}

// The check on total_taps_ also guards the division below. With 20 taps needed and 15 left, p is
// 0.25 and the bar heads for -300 + 260 * 0.25 = -235.
void ITGame::onTouchBegin() {
    if (did_succeed_ || did_fail_ || gameover() || total_taps_ <= 0) return;
    nubo::Sounds::sharedInstance().playAny({"Ui_keyboard_01", "Ui_keyboard_02", "Ui_keyboard_03"}, 0.25);
    --taps_left_;
    const double p = 1.0 - static_cast<double>(taps_left_) / total_taps_;
    // A quick tap takes over from where the last one's tweens got to.
    if (bar_) {
        tweenManager().remove(bar_.get());
        tween(bar_, nubo::Easing::easeOut(TWEEN_FRAMES), {{{"x", BAR_EMPTY_X + BAR_SPAN * p}}});
    }
    tweenManager().remove(reveal_.get());
    tween(reveal_, nubo::Easing::easeOut(TWEEN_FRAMES), {{{"fraction", p}}});
    if (taps_left_ > 0) return;

    // Set before the delay starts, so that extra taps are ignored and a countdown ending within
    // those ten frames cannot turn the win into a loss.
    did_succeed_ = true;
    dispatch().inFrames(SUCCEED_DELAY, [this] { succeedWith("IT_Success"); });
    // These calls are made on the last tap and not inside succeedWith, so any delay they carry
    // starts SUCCEED_DELAY frames ahead of the win clip.
    playSoundIn(30, "UI_extra_impact", 0.5);
    playSoundIn(32, "UI_special_05", 0.5);
    playSoundIn(38, "UI_extra_impact_03", 0.5);
    playSoundIn(38, "UI_coin_01", 0.25);
    playSoundIn(45, "MG_it_strongman_01", 0.5);
}

void ITGame::timeout() {
    if (did_succeed_) return;
    did_fail_ = true;
    failWith("IT_Fail", [this] {
        playSoundIn(10, "MG_it_fire_01", 1);
        playSoundIn(25, "MG_it_scream_01", 1);
    });
}

} // namespace orvane
