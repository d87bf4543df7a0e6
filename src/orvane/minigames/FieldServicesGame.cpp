/*
 * Lets the player draw a line from either of two fixed ends to the other without crossing a
 * hazard. A touch near an end sets start_point_, and while that is set, drags feed small steps to
 * drawTo, which extends the line and decides whether it completes, breaks or goes on. Clearing
 * start_point_ is how every outcome stops the stroke, so later moves do nothing until a new touch
 * begins at an end. Touches, ends and drawing all use the sprite's coordinates.
 */
#include "orvane/minigames/FieldServicesGame.h"

#include <cmath>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {
double distance(nubo::Point a, nubo::Point b) { return (a - b).length(); }
} // namespace

int FieldServicesGame::timeLimit(int difficulty) {
    return frames(difficulty, 270, 60);
}

void FieldServicesGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Fieldservices_Minigame");
    draw_layer_ = std::make_shared<nubo::Shape>();
    draw_layer_->setName("draw_layer");
    sprite()->addChild(draw_layer_);

    // Without art the design area still takes the finger.
    nubo::Rect area = sprite()->getBounds(sprite().get());
    if (area.width <= 0 || area.height <= 0) area = {-240, -160, 480, 320};
    touch_area_ = addDisposable(nubo::TouchArea::rect(sprite(), area));
    touch_area_->onTouch = [this](nubo::TouchArea& a) { onTouchBegin(a); };
    touch_area_->onDrag = [this](nubo::TouchArea& a) { onTouchMove(a); };
    touch_area_->onRelease = [this](nubo::TouchArea& a) { onTouchEnd(a); };

    beginTimer(timeLimit(difficulty()), [this] { onTimeout(); });
}

void FieldServicesGame::onTouchBegin(nubo::TouchArea& area) {
    start_point_.reset();
    const nubo::Point at = area.touchPosition();
    // The ends lie about 337 apart, far more than twice START_RADIUS, so a touch can be near only
    // one of them.
    for (const auto& end : line_ends_) {
        if (distance(end, at) < START_RADIUS) {
            start_point_ = end;
            break;
        }
    }
    if (!start_point_) return;
    playTap(0.5);
    auto& g = draw_layer_->graphics();
    g.clear();
    g.lineStyle(LINE_WIDTH, LINE_COLOUR, 1, nubo::LineCap::Round);
    // The line begins exactly at the end, not under the finger; drawTo then joins it to the touch
    // and tests that point.
    g.moveTo(start_point_->x, start_point_->y);
    drawTo(at);
}

void FieldServicesGame::onTouchMove(nubo::TouchArea& area) {
    if (!start_point_) return;
    const nubo::Point to = area.touchPosition();
    // Without an earlier position the length becomes 0 and the single point is handled below,
    // which also avoids dividing by zero steps.
    const nubo::Point from = area.lastTouchPosition().value_or(to);
    const double length = distance(from, to);
    if (length <= 0) {
        drawTo(to);
        return;
    }
    // Small steps, so a fast finger cannot jump across the hazard between two events.
    const int steps = static_cast<int>(std::ceil(length / STEP));
    // A move of 25 gives ceil(2.5) = 3 steps of about 8.3, the last landing on the finger. The
    // loop stops early when drawTo completes or breaks the line, as both clear start_point_.
    for (int i = 1; i <= steps && start_point_; ++i) drawTo(from + (to - from) * (double(i) / steps));
}

void FieldServicesGame::onTouchEnd(nubo::TouchArea&) {
    // The finished line has to stay on screen when the finger lifts.
    if (did_succeed_) return;
    draw_layer_->graphics().clear();
    start_point_.reset();
}

void FieldServicesGame::drawTo(nubo::Point p) {
    if (!start_point_) return;
    auto& g = draw_layer_->graphics();
    g.lineTo(p.x, p.y);
    // The exact comparison works because start_point_ is a copy of one of the two ends.
    const nubo::Point goal = *start_point_ == line_ends_[0] ? line_ends_[1] : line_ends_[0];
    // Completion follows the finger itself, so the last piece may be drawn straight in.
    if (touch_area_ && distance(touch_area_->touchPosition(), goal) < FINISH_RADIUS) {
        complete(goal);
        return;
    }
    auto hazard = sceneClip()->childByName("hitzone");
    // The hit test takes stage coordinates, so the point is converted from the sprite's.
    const nubo::Point screen = sprite()->localToGlobal(p);
    if (hazard && hazard->hitTestPoint(screen.x, screen.y, true)) breakLine();
}

void FieldServicesGame::complete(nubo::Point end) {
    draw_layer_->graphics().lineTo(end.x, end.y);
    // Keeps onTouchEnd from erasing the line and onTimeout from failing the game.
    did_succeed_ = true;
    touch_area_->dispose();
    endTimer();
    start_point_.reset();
    playTap(0.5);
    auto& sounds = nubo::Sounds::sharedInstance();
    dispatch().inFrames(1, [&sounds] { sounds.playSound("MG_field_success_worker_01", {}, 0.25); });
    // The play-out starts at frame 5, so the clap at frame 27 comes 22 frames into it.
    dispatch().inFrames(5, [this] { succeedWith("Fieldservices_Success"); });
    dispatch().inFrames(27, [&sounds] { sounds.playSound("MG_field_success_clap_01", {}, 1); });
}

void FieldServicesGame::breakLine() {
    // Only onTouchBegin sets this again, so after a break the finger must lift and start afresh
    // from an end.
    start_point_.reset();
    draw_layer_->graphics().clear();
    for (const char* name : {"electric", "electric02"}) {
        if (auto spark = sceneClip()->childAs<nubo::Clip>(name)) spark->gotoAndPlay(2);
    }
    nubo::Sounds::sharedInstance().playAny({"UI_sparks_01", "UI_sparks_02", "UI_sparks_03"}, 1);
}

void FieldServicesGame::onTimeout() {
    // Stops input first, so no line can be drawn or completed while the failure plays.
    touch_area_->dispose();
    if (did_succeed_) return;
    failWith("Fieldservices_Fail", [this] {
        auto& sounds = nubo::Sounds::sharedInstance();
        dispatch().inFrames(10, [&sounds] { sounds.playSound("MG_field_fail_croc_01", {}, 0.25); });
        dispatch().inFrames(30, [&sounds] { sounds.playSound("MG_field_fail_croc_02", {}, 0.25); });
        dispatch().inFrames(48, [&sounds] { sounds.playSound("MG_field_fail_croc_03", {}, 0.25); });
    });
}

} // namespace orvane
