#include "orvane/minigames/VisualTimer.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"

namespace orvane {

namespace {
// A rectangle of one colour, one pixel per unit, standing on the holder's origin.
std::shared_ptr<nubo::DisplayContainer> column(double height, double alpha) {
    const int w = static_cast<int>(VisualTimer::WIDTH);
    const int h = static_cast<int>(std::ceil(height));
    const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    auto data = std::make_shared<nubo::BitmapData>(w, h, true, (a << 24) | VisualTimer::COLOR);
    // A solid fill needs no smoothing: nearest keeps the edges sharp at any display scale.
    auto bitmap = std::make_shared<nubo::Bitmap>(std::move(data), false);
    bitmap->setY(-h);
    auto holder = std::make_shared<nubo::DisplayContainer>();
    holder->addChild(bitmap);
    return holder;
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
