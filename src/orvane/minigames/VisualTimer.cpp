#include "orvane/minigames/VisualTimer.h"

#include <algorithm>

#include "nubo/platform/display/Shape.h"

namespace orvane {

namespace {
std::shared_ptr<nubo::Shape> column(double height, double alpha) {
    auto s = std::make_shared<nubo::Shape>();
    s->graphics().beginFill(VisualTimer::COLOR, alpha);
    s->graphics().drawRect(0, -height, VisualTimer::WIDTH, height);
    s->graphics().endFill();
    return s;
}
} // namespace

std::shared_ptr<VisualTimer> VisualTimer::create(double stage_height) {
    auto t = std::make_shared<VisualTimer>();
    t->setName("visual_timer");
    t->track_ = column(stage_height + 1, TRACK_ALPHA);
    t->bar_ = column(stage_height + 1, 1);
    t->addChild(t->track_);
    t->addChild(t->bar_);
    t->setPosition(0, stage_height);
    return t;
}

void VisualTimer::showTime(int frames_left, int total_frames) {
    const double scale = total_frames > 0 ? double(frames_left) / double(total_frames) : 1.0;
    bar_->setScaleY(std::clamp(scale, 0.0, 1.0));
}

} // namespace orvane
