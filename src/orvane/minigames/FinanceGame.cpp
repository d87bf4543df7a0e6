/*
 * Simulates a stack of books that leans with the player's tilt and a constant drift, and wins if
 * it still stands when the timer ends. On each monitored frame onFrame reads the tilt, moves the
 * character and the bottom book, then passes a push up the stack and sums the rotations. Too large
 * a sum calls fall, which ends the timer and so the monitoring. The accelerometer interest taken
 * in begin is given back in endTimer.
 */
#include "orvane/minigames/FinanceGame.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/MonitorAccelerometer.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/app/services/AppEnvironment.h"

namespace orvane {

// The share of a book's rotation that onFrame passes on as push to the next one up.
double FinanceGame::factorFor(int difficulty) { return scaleDifficulty(difficulty, 0.05, 0.8); }
double FinanceGame::driftSizeFor(int difficulty) { return scaleDifficulty(difficulty, 0.2, 0.4); }

void FinanceGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Finance_Minigame");
    character_ = sceneClip()->childByName("character");
    // Each book holds the next one up as its own "books".
    for (auto book = sceneClip()->childAs<nubo::Clip>("books"); book; book = book->childAs<nubo::Clip>("books"))
        books_.push_back(book);

    factor_ = factorFor(difficulty());
    // The size follows the difficulty; the side is an even random choice and holds for the whole
    // game.
    drift_ = driftSizeFor(difficulty()) * (nubo::Random::below(2) == 0 ? 1 : -1);
    warm_up_frame_ = 0;

    beginTimer(TIME, [this] { timeout(); });

    monitoring_ = true;
    acc_ = &nubo::MonitorAccelerometer::sharedInstance();
    // Paired with removeInterest in endTimer, with monitoring_ recording that the interest is
    // held.
    acc_->addInterest();
    acc_->tick();

    if (!acc_->hasSensor()) {
        // No sensor: a held touch dragged sideways tilts, and the instruction says so.
        nubo::Rect area = sprite()->getBounds(sprite().get());
        if (area.width <= 0 || area.height <= 0) area = {-240, -160, 480, 320};
        touch_area_ = addDisposable(nubo::TouchArea::rect(sprite(), area));
        touch_area_->onTouch = [this](nubo::TouchArea&) { onTouchBegin(); };
        touch_area_->onDrag = [this](nubo::TouchArea& a) { onTouchMove(a); };
        touch_area_->onRelease = [this](nubo::TouchArea&) { onTouchEnd(); };
        const bool desktop = !AppEnvironment::isiOS() && !AppEnvironment::isAndroid();
        if (auto prompt = sceneClip()->childAs<nubo::TextField>("txt_instruction"))
            prompt->setText(desktop ? DESKTOP_PROMPT : TOUCH_PROMPT);
    }
}

void FinanceGame::onTouchBegin() { drag_tilt_ = 0; }

void FinanceGame::onTouchMove(nubo::TouchArea& area) {
    const auto from = area.touchStartPosition();
    // Measured from where the touch began: 60 to the right gives 60 * 0.5 / 120 = 0.25. Longer
    // drags are limited in readInput.
    drag_tilt_ = from ? (area.touchPosition().x - from->x) * MAX_TILT / DRAG_FOR_FULL_TILT : 0;
}

// Letting go levels the device again.
void FinanceGame::onTouchEnd() { drag_tilt_ = 0; }

double FinanceGame::readInput() {
    acc_->tick();
    // On a desktop the monitor carries the arrow keys; a drag adds to them.
    const double tilt = acc_->x() + (touch_area_ ? drag_tilt_ : 0);
    return std::clamp(tilt, -MAX_TILT, MAX_TILT);
}

void FinanceGame::onFrame() {
    if (monitoring_) {
        input_ = readInput();
        // A walking bob of at most 5 at full tilt, and none when level. The frame count goes on
        // after the warm-up because it also drives this sine.
        const double bump = std::fabs(std::sin(warm_up_frame_ * 0.5) * 10) * std::fabs(input_);
        if (character_) {
            character_->setX(character_->x() + input_ * MOVE_PER_INPUT);
            character_->setY(CHARACTER_Y - bump);
        }
        if (!books_.empty()) {
            // Only the bottom book is moved, by the same amount as the character; the others are
            // nested inside it and follow.
            books_.front()->setX(books_.front()->x() + input_ * MOVE_PER_INPUT);
            books_.front()->setY(BOOKS_Y - bump);
        }

        // Tilt pushes against its own sign: 0.5 with a drift of 0.2 gives -1.5 + 0.2 = -1.3
        // degrees for this frame.
        double push = input_ * PUSH_PER_INPUT + drift_;
        ++warm_up_frame_;
        // Eases in the bottom book's push, half of it at frame 30 and all of it from frame 60.
        if (warm_up_frame_ < WARM_UP_TIME) push *= static_cast<double>(warm_up_frame_) / WARM_UP_TIME;
        total_angle_ = 0;
        for (const auto& book : books_) {
            const double r = std::clamp(book->rotation() + push, -MAX_BOOK_ROTATION, MAX_BOOK_ROTATION);
            book->setRotation(r);
            // The next book's push comes from this one's new rotation: 10 degrees with a factor of
            // 0.05 and a tilt of 0.5 adds 10 * 0.05 + 0.5 = 1 degree.
            push = r * factor_ + input_;
            total_angle_ += r;
        }
        if (!did_fall_ && std::fabs(total_angle_) > FALL_ANGLE) fall();
    }
    MiniGame::onFrame();
}

void FinanceGame::fall() {
    did_fall_ = true;
    // Ends monitoring too, so the stack stays as it fell and the timeout cannot turn the fall into
    // a win.
    endTimer();
    fall_direction_ = total_angle_ > 0 ? 1 : -1;
    addDisposable(nubo::Sounds::sharedInstance().playSound("MG_finance_fail_01", {}, 0.5));
    dispatch().inFrames(10, [this] {
        // Created here rather than named to failWith, so that it can be mirrored first.
        auto end = nubo::ArtLibrary::shared().create("Finance_Fail");
        // The play-out is drawn for a fall to the right.
        if (end && fall_direction_ < 0) end->setScaleX(-1);
        failWith(end);
    });
}

void FinanceGame::timeout() {
    if (did_fall_) return;
    succeedWith("Finance_Success", [this] { playSoundIn(30, "MG_finance_success_01", 1); });
}

void FinanceGame::endTimer() {
    // The flag makes repeated calls harmless: the interest is released once, and acc_ is not
    // touched before begin has set it.
    if (monitoring_) {
        monitoring_ = false;
        acc_->removeInterest();
    }
    MiniGame::endTimer();
}

} // namespace orvane
