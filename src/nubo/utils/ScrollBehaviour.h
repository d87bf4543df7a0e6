#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "nubo/platform/display/Point.h"
#include "nubo/utils/Disposable.h"

namespace nubo {

class TouchArea;

// Drag-to-scroll over a touch area: the content follows the finger (a quarter of the way past
// either end), a fast release throws it on, and each tick eases the offset to its resting
// place. It moves nothing itself; the owner places the content at minus `offset()` from
// `onUpdate` and calls tick() once per frame.
class ScrollBehaviour : public Disposable {
public:
    using UpdateAction = std::function<void(ScrollBehaviour&)>;

    // Takes over the area's onTouch, onDrag and onRelease.
    explicit ScrollBehaviour(std::shared_ptr<TouchArea> touchArea);
    ~ScrollBehaviour() override;
    ScrollBehaviour(const ScrollBehaviour&) = delete;
    ScrollBehaviour& operator=(const ScrollBehaviour&) = delete;

    // The offset is left where it is; an axis scrolls only where the content is larger.
    void setExtent(Point contentSize, Point viewSize);
    void tick();
    // Jumps at once; a glide under way keeps its target.
    void scrollTo(int x, int y);
    void reset() { scrollTo(0, 0); }
    // Glides by a distance (the mouse wheel, keys), kept within the content; false when the
    // content does not scroll that way or a finger holds it.
    bool scrollBy(Point delta);
    // The touch area belongs to the owner.
    void dispose() override {}

    Point offset() const { return offset_; }
    Point extent() const { return extent_; }
    Point contentSize() const { return content_size_; }
    Point viewSize() const { return view_size_; }
    bool scrollsHorizontally() const { return scroll_x_; }
    bool scrollsVertically() const { return scroll_y_; }
    std::optional<Point> targetOffset() const { return target_; }
    bool scrolling() const { return scrolling_; }
    const std::shared_ptr<TouchArea>& touchArea() const { return touch_area_; }

    // While false, touches are ignored; a glide already under way still finishes.
    bool enabled = true;
    UpdateAction onUpdate;

private:
    void touched();
    void dragged();
    void released();
    void setOffset(Point p);

    std::shared_ptr<TouchArea> touch_area_;
    Point offset_;
    Point content_size_;
    Point view_size_;
    Point extent_;
    bool scroll_x_ = false;
    bool scroll_y_ = false;
    Point start_offset_;
    std::optional<Point> target_;
    bool scrolling_ = false;
};

} // namespace nubo
