/*
 * Turns the touch area's callbacks and scrollBy() requests into a target offset, which tick() then
 * approaches step by step, reporting each change through onUpdate. A drag sets the target beyond
 * the ends if need be, and the release brings it back within the extent. Both axes start out as
 * not scrolling, so setExtent() has to run before a drag or glide can move anything.
 */
#include "nubo/utils/ScrollBehaviour.h"

#include <algorithm>
#include <cmath>

#include "nubo/utils/TouchArea.h"

namespace nubo {

namespace {

// Past either end the content moves a quarter of the finger's distance.
double rubberBand(double target, double extent) {
    // With an extent of 100, a wanted -40 becomes -10 and a wanted 140 becomes 110.
    if (target < 0) return target * 0.25;
    if (target > extent) return extent + (target - extent) * 0.25;
    return target;
}

double fling(double target, double velocity, double view, double extent) {
    // Content runs against the finger, hence the minus: a velocity of -1 in a view of 300 adds 600
    // to the target. Slower releases only settle on a whole position inside the extent.
    if (std::abs(velocity) > 0.5) target += velocity * -view * 2;
    // Halves go upward.
    target = std::floor(target + 0.5);
    return std::clamp(target, 0.0, std::max(0.0, extent));
}

double ease(double offset, double target, bool touched) {
    const double d = target - offset;
    // Under a finger, or less than 2 from the target, a step covers 80 percent of the way,
    // otherwise 20: from 0 towards 100 the next offset is 80 when touched and 20 when free.
    if (std::abs(d) < 2 || touched) return offset * 0.2 + target * 0.8;
    return offset + d * 0.2;
}

} // namespace

ScrollBehaviour::ScrollBehaviour(std::shared_ptr<TouchArea> touchArea) : touch_area_(std::move(touchArea)) {
    if (!touch_area_) return;
    touch_area_->onTouch = [this](TouchArea&) { touched(); };
    touch_area_->onDrag = [this](TouchArea&) { dragged(); };
    touch_area_->onRelease = [this](TouchArea&) { released(); };
}

ScrollBehaviour::~ScrollBehaviour() {
    // The area may outlive this behaviour; its handlers must not reach a dead one.
    if (!touch_area_) return;
    touch_area_->onTouch = nullptr;
    touch_area_->onDrag = nullptr;
    touch_area_->onRelease = nullptr;
}

void ScrollBehaviour::setExtent(Point contentSize, Point viewSize) {
    content_size_ = contentSize;
    view_size_ = viewSize;
    // Content of 200 in a view of 300 gives an extent of -100; that axis is marked as not
    // scrolling, so drags and glides leave it alone.
    extent_ = contentSize - viewSize;
    scroll_x_ = contentSize.x > viewSize.x;
    scroll_y_ = contentSize.y > viewSize.y;
}

void ScrollBehaviour::touched() {
    if (!enabled) return;
    scrolling_ = true;
    start_offset_ = offset_;
    target_ = offset_;
}

void ScrollBehaviour::dragged() {
    if (!enabled) return;
    const Point drag = touch_area_->dragDistance().value_or(Point{});
    // Measured from the offset at touch time, not the current one, because the drag distance is
    // the total since the touch began. From 100, a drag of -30 wants 130.
    const Point wanted = start_offset_ - drag;
    Point t;
    t.x = scroll_x_ ? rubberBand(wanted.x, extent_.x) : offset_.x;
    t.y = scroll_y_ ? rubberBand(wanted.y, extent_.y) : offset_.y;
    target_ = t;
}

void ScrollBehaviour::released() {
    if (!enabled) return;
    const Point v = touch_area_->dragVelocity().value_or(Point{});
    Point t = target_.value_or(offset_);
    if (scroll_x_) t.x = fling(t.x, v.x, view_size_.x, extent_.x);
    if (scroll_y_) t.y = fling(t.y, v.y, view_size_.y, extent_.y);
    target_ = t;
    scrolling_ = false;
}

void ScrollBehaviour::tick() {
    if (!target_) return;
    const bool touched = touch_area_ && touch_area_->isTouched();
    const Point next{ease(offset_.x, target_->x, touched), ease(offset_.y, target_->y, touched)};
    if (next != offset_) {
        setOffset(next);
    } else if (!scrolling_) {
        // The glide ends only once a step no longer changes the offset. A held touch keeps its
        // target even while the finger rests.
        target_.reset();
    }
}

bool ScrollBehaviour::scrollBy(Point delta) {
    if (!enabled || scrolling_ || (!scroll_x_ && !scroll_y_)) return false;
    // Turns in a row add up from where the last one was going.
    const Point from = target_.value_or(offset_);
    Point t = from;
    if (scroll_x_) t.x = std::clamp(std::floor(from.x + delta.x + 0.5), 0.0, std::max(0.0, extent_.x));
    if (scroll_y_) t.y = std::clamp(std::floor(from.y + delta.y + 0.5), 0.0, std::max(0.0, extent_.y));
    target_ = t;
    return true;
}

void ScrollBehaviour::scrollTo(int x, int y) { setOffset({static_cast<double>(x), static_cast<double>(y)}); }

// Does no clamping, so offsets past the ends get through. The value is stored first so that
// onUpdate reads the new one.
void ScrollBehaviour::setOffset(Point p) {
    offset_ = p;
    if (onUpdate) onUpdate(*this);
}

} // namespace nubo
