#pragma once

#include <memory>
#include <string_view>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class TextField;
class TouchArea;
class ValueTweenTarget;
} // namespace nubo

namespace orvane {

// IT: tap as fast as you can; every tap types more of a program listing into the window and
// pushes the progress bar on. Enough taps before the time runs out win.
class ITGame : public MiniGame {
public:
    static constexpr double BAR_EMPTY_X = -300;
    static constexpr double BAR_SPAN = 260;
    static constexpr int TWEEN_FRAMES = 3;
    static constexpr int WINDOW_CHARS = 400;
    // The win is taken this many frames after the last tap; the countdown runs on meanwhile.
    static constexpr int SUCCEED_DELAY = 10;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;

    static int tapsNeeded(int difficulty);
    static int timeLimit(int difficulty);
    // The passage typed into the window.
    static std::string_view listing();

    // How much of the listing shows as typed, 0..1; updates the text field.
    double revealedFraction() const { return revealed_fraction_; }
    void setRevealedFraction(double f);

    int totalTaps() const { return total_taps_; }
    int tapsLeft() const { return taps_left_; }
    bool didSucceed() const { return did_succeed_; }
    bool didFail() const { return did_fail_; }
    const std::shared_ptr<nubo::TextField>& sourceField() const { return source_; }

private:
    void onTouchBegin();
    void timeout();

    std::shared_ptr<nubo::DisplayObject> bar_;
    std::shared_ptr<nubo::TextField> source_;
    std::shared_ptr<nubo::TouchArea> touch_area_;
    std::shared_ptr<nubo::ValueTweenTarget> reveal_;
    int total_taps_ = 0;
    int taps_left_ = 0;
    double revealed_fraction_ = 0;
    std::size_t shown_end_ = 0;
    bool did_succeed_ = false;
    bool did_fail_ = false;
};

} // namespace orvane
