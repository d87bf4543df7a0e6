#pragma once

#include <memory>

#include "nubo/platform/display/DisplayContainer.h"

namespace nubo {
class Bitmap;
}

namespace orvane {

// The vertical time bar along the left edge: a faint track and a bar over it, both rising from
// the container's origin, which sits at the bottom-left corner of the stage. Each rectangle is a
// bitmap of its fill, so the bar shrinking every frame costs no vector drawing.
class VisualTimer : public nubo::DisplayContainer {
public:
    static constexpr double WIDTH = 15;
    static constexpr std::uint32_t COLOR = 0x222222;
    static constexpr double TRACK_ALPHA = 0.25;

    // `stage_height` is the nominal stage height H; the rectangles are H + 1 tall.
    static std::shared_ptr<VisualTimer> create(double stage_height);

    // The bar's height follows frames_left / total_frames (full when total is not positive).
    void showTime(int frames_left, int total_frames);

    // Each holds its bitmap above its origin, so scaling it keeps the bottom in place.
    const std::shared_ptr<nubo::DisplayContainer>& track() const { return track_; }
    const std::shared_ptr<nubo::DisplayContainer>& bar() const { return bar_; }

private:
    std::shared_ptr<nubo::DisplayContainer> track_;
    std::shared_ptr<nubo::DisplayContainer> bar_;
};

} // namespace orvane
