/*
 * Plans the drift of the logs from the frames at which the hero should land on them, then leaves
 * the timing to the player. A jump changes only his height, so his x at the tap decides whether he
 * comes down on the next log. Once landed he is a child of the log's container and drifts with it.
 * Missing a log, drifting off the stage or running out of time fails; reaching the last target
 * wins.
 */
#include "orvane/minigames/CustomerServiceGame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/tween/Easing.h"
#include "nubo/tween/Tween.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

int CustomerServiceGame::timeLimit(int difficulty) {
    return frames(difficulty, 240, 120);
}

// Spreads a distance over the whole timer: 120 pixels in 240 frames would be 0.5 pixels a frame.
double CustomerServiceGame::baseSpeed(int difficulty) {
    return scaleDifficulty(difficulty, 120, 300) / timeLimit(difficulty);
}

void CustomerServiceGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Customer_Minigame");
    sceneClip()->stop();
    man_ = sceneClip()->childAs<nubo::Clip>("superman");
    if (!man_) {
        man_ = std::make_shared<nubo::Clip>();
        sceneClip()->addChild(man_);
    }
    man_->gotoAndStop(1);

    // Each log rides in a container of its own, which the hero can stand in.
    std::array<std::shared_ptr<nubo::DisplayContainer>, LOGS> wrapped;
    for (int i = 0; i < LOGS; ++i) {
        auto box = std::make_shared<nubo::DisplayContainer>();
        if (auto log = sceneClip()->childByName("log" + std::to_string(i + 1))) {
            // The box goes 5 above the log and the log 5 down inside it, so the art keeps its
            // height while the hero stands at the box's own 0.
            box->setY(log->y() - 5);
            box->setName(log->name() + "_box");
            box->addChild(log);
            log->setPosition(0, 5);
        }
        sceneClip()->addChild(box);
        wrapped[i] = box;
    }
    targets_.assign(wrapped.rbegin(), wrapped.rend());

    const int total = timeLimit(difficulty());
    planJumps(total);
    double v = baseSpeed(difficulty());
    double point = 0;
    int landing = 0;
    for (int i = 0; i < LOGS; ++i) {
        landing += slots_[i];
        int direction = 1;
        if (difficulty() >= 2 && nubo::Random::real() < 0.5) direction = -1;
        auto& p = plan_[i];
        // Start and end are worked out from the landing, so that the log passes point on that
        // frame. With total 240, v 0.5, landing 40, direction 1 and point 0 it runs from -20 to
        // 100 and is at 0 on frame 40. If the next slot is 40 as well, the next point is (40 - 10)
        // * 0.5 = 15.
        p = {landing, point, direction, v, point - direction * landing * v, point + direction * (total - landing) * v};
        targets_[i]->setX(p.start_x);
        tween(targets_[i], nubo::Easing::linear(total), {{{"x", p.end_x}}});
        // Where a hero riding this log takes off to meet the next one at its landing frame: he
        // rides until the jump, not until the landing.
        point += direction * (slots_[i + 1] - AIRBORNE_STEPS) * v;
        // The speeds grow from log to log, the fourth being 3.375 times as fast as the first.
        v *= 1.5;
    }

    auto landing_place = std::make_shared<nubo::DisplayContainer>();
    landing_place->setName("landing_place");
    landing_place->setY(targets_[LOGS - 1]->y() - 28);
    sprite()->addChild(landing_place);
    targets_.push_back(landing_place);

    logs_.assign(targets_.begin() + 1, targets_.end());
    next_log_ = targets_.front();
    sceneClip()->addChild(man_);
    if (auto tree = sceneClip()->childByName("tree")) sceneClip()->addChild(tree);

    nubo::Rect area = sprite()->getBounds(sprite().get());
    if (area.width <= 0 || area.height <= 0) area = {-240, -160, 480, 320};
    touch_area_ = addDisposable(nubo::TouchArea::rect(sprite(), area));
    touch_area_->onTouch = [this](nubo::TouchArea&) { onTouchBegin(); };
    beginTimer(total, [this] {
        if (!did_succeed_) failGame();
    });
}

// Varies the gaps between landings without changing their sum, since what one slot loses another
// gets, or the same one gets back. Five slots of a sixth each leave about a sixth of the time
// spare. A total of 240 starts them at 40; a total of 120 starts them at 20, where none is above
// its floor and nothing moves.
void CustomerServiceGame::planJumps(int total) {
    slots_.fill(total / 6);
    for (int n = 0; n < 10; ++n) {
        const int from = nubo::Random::below(SLOTS);
        const int floor = from == 0 ? 30 : 20;
        if (slots_[from] <= floor) continue;
        const int cut = static_cast<int>(nubo::Random::real() * (slots_[from] - floor));
        slots_[from] -= cut;
        slots_[nubo::Random::below(SLOTS)] += cut;
    }
}

double CustomerServiceGame::manSceneX() const {
    const auto* parent = man_->parent();
    return (parent ? parent->x() : 0) + man_->x();
}

void CustomerServiceGame::onTouchBegin() {
    if (is_jumping_ || did_succeed_ || did_fail_ || !next_log_) return;
    is_jumping_ = true;
    nubo::Sounds::sharedInstance().playSound("UI_jump_01", {}, 0.5);
    // Read before the hero changes parent, as manSceneX() adds the x of the parent he has now.
    const double x = manSceneX();
    const auto* parent = man_->parent();
    const double y = parent ? parent->y() : 0;
    man_->gotoAndPlay(1);
    sceneClip()->addChild(man_);
    man_->setPosition(x, y);
    nubo::Tween::Properties jump;
    jump.values = {{"y", next_log_->y()}};
    jump.onComplete = [this] {
        is_jumping_ = false;
        didLand();
    };
    tween(man_, nubo::Easing::linear(JUMP_FRAMES), std::move(jump));
}

void CustomerServiceGame::didLand() {
    auto target = next_log_;
    const double offset = man_->x() - target->x();
    // logs_ is empty only when the target is the landing place, so the offset matters for logs
    // alone. Exactly 55 to either side still lands.
    if (!logs_.empty() && std::fabs(offset) > LANDING_TOLERANCE) {
        auto& sounds = nubo::Sounds::sharedInstance();
        sounds.playSound("UI_extra_impact_01", {}, 0.5);
        sounds.playSound("UI_whoosh_dbl_01", {}, 1);
        if (!did_fail_) failGame();
        return;
    }
    target->addChild(man_);
    man_->setPosition(offset, 0);
    if (!logs_.empty()) {
        next_log_ = logs_.front();
        logs_.erase(logs_.begin());
        return;
    }
    // The far bank: never missed.
    did_succeed_ = true;
    succeedWith("Customer_Success");
}

void CustomerServiceGame::onFrame() {
    MiniGame::onFrame();
    if (did_succeed_ || did_fail_ || gameover() || is_jumping_) return;
    const double half = stageWidth() / 2;
    const double x = manSceneX();
    // The scene's 0 is the middle of the stage, so on one 480 wide he is lost beyond 240 to either
    // side.
    if (x < -half || x > half) failGame();
}

void CustomerServiceGame::failGame() {
    did_fail_ = true;
    failWith("Customer_Fail", [this] {
        if (auto channel = nubo::Sounds::sharedInstance().playSound("MG_customer_service_fail_01", {}, 0.5))
            addDisposable(channel);
    });
}

} // namespace orvane
