/*
 * Turns touch records from an event bus into onTouch, onDrag and onRelease callbacks for one
 * region. Each record is first converted to local coordinates, timed and tested against the
 * region; only a begin inside it starts a touch, while moves and ends are followed wherever they
 * go. Measurements are updated before the callback runs, so handlers read them from the area they
 * are given. Areas made by rect() are also entered in a shared list, from which shownRects() works
 * out their places on the surface.
 */
#include "nubo/utils/TouchArea.h"

#include <algorithm>
#include <limits>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/host/Clock.h"

namespace nubo {

namespace {
// Weak entries, so the list keeps no area alive; expired ones are swept out whenever rect() adds
// another.
std::vector<std::weak_ptr<TouchArea>>& rectAreas() {
    static std::vector<std::weak_ptr<TouchArea>> areas;
    return areas;
}

bool shownOnStage(const DisplayObject& object) {
    if (!object.stage()) return false;
    // One hidden or fully transparent ancestor is enough to hide the object.
    for (const DisplayObject* o = &object; o; o = o->parent())
        if (!o->visible() || o->alpha() <= 0) return false;
    return true;
}
} // namespace

TouchArea::TouchArea(Conversion conversion, AreaTest test, std::shared_ptr<EventDispatch> bus)
    : conversion_(std::move(conversion)), test_(std::move(test)), handler_(std::make_unique<EventHandler>(std::move(bus))) {
    handler_->listenTouch([this](const TouchRecord& record) {
        switch (record.type) {
        case TouchRecord::Type::TOUCH_BEGIN: onBegin(record); break;
        case TouchRecord::Type::TOUCH_MOVE: onMove(record); break;
        case TouchRecord::Type::TOUCH_END: onEnd(record); break;
        }
    });
}

TouchArea::~TouchArea() { dispose(); }

std::shared_ptr<TouchArea> TouchArea::rect(const std::shared_ptr<DisplayObject>& container, Rect area,
                                           std::shared_ptr<EventDispatch> bus) {
    // Held weakly, so an area does not keep its container alive and a container that owns its area
    // forms no cycle.
    std::weak_ptr<DisplayObject> weak = container;
    auto conversion = [weak](Point p) {
        if (auto c = weak.lock()) return c->globalToLocal(p);
        // A container that is gone places every touch nowhere.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return Point{nan, nan};
    };
    auto made = std::make_shared<TouchArea>(conversion, [area](Point p) { return area.contains(p); }, std::move(bus));
    made->container_ = container;
    made->rect_ = area;
    auto& areas = rectAreas();
    std::erase_if(areas, [](const std::weak_ptr<TouchArea>& a) { return a.expired(); });
    areas.push_back(made);
    return made;
}

std::vector<TouchArea::Shown> TouchArea::shownRects() {
    std::vector<Shown> out;
    for (const auto& weak : rectAreas()) {
        auto area = weak.lock();
        if (!area || area->disposed() || !area->rect_ || area->margin) continue;
        auto container = area->container_.lock();
        if (!container || !shownOnStage(*container)) continue;
        const Rect r = *area->rect_;
        const Point corners[] = {container->localToGlobal({r.x, r.y}),
                                 container->localToGlobal({r.x + r.width, r.y}),
                                 container->localToGlobal({r.x, r.y + r.height}),
                                 container->localToGlobal({r.x + r.width, r.y + r.height})};
        // All four corners count, since a rotation can make any of them the outermost: a 10 by 20
        // rectangle turned a quarter way round covers 20 by 10.
        double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (const Point& c : corners) {
            x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
            y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
        }
        out.push_back({{x0, y0, x1 - x0, y1 - y0}, container});
    }
    return out;
}

// The moves and the end that follow bring no callbacks until a new touch begins inside.
void TouchArea::cancelTouch() {
    is_touched_ = false;
    is_touch_over_ = false;
}

void TouchArea::dispose() {
    if (!markDisposed()) return;
    if (handler_) handler_->dispose();
    conversion_ = nullptr;
    test_ = nullptr;
    // Dropping the callbacks also releases whatever they captured.
    onTouch = nullptr;
    onDrag = nullptr;
    onRelease = nullptr;
}

bool TouchArea::locate(const TouchRecord& record) {
    if (disposed()) return false;
    touch_record_ = record;
    touch_position_ = conversion_ ? conversion_(record.position) : record.position;
    // The time it is handled, not when it was seen: drags are timed by the frames that deliver them.
    touch_time_ = Clock::now();
    // Refreshed on every record, so during a drag isTouchOver() tells whether the finger is still
    // inside, while isTouched() stays true outside.
    is_touch_over_ = test_ && test_(touch_position_);
    return true;
}

void TouchArea::call(const Callback& callback) {
    if (!callback) return;
    // The callback may dispose this area (and drop the last owner); keep both alive.
    auto self = weak_from_this().lock();
    Callback run = callback;
    run(*this);
}

void TouchArea::measureDrag() {
    drag_distance_ = touch_position_ - *touch_start_position_;
    const double elapsed = touch_time_ - touch_start_time_;
    // Average speed since the touch began, not the latest speed: 60 units in an elapsed time of
    // 0.5 give 120. With no time elapsed the previous value stays, which avoids a division by
    // zero.
    if (elapsed > 0) drag_velocity_ = *drag_distance_ * (1.0 / elapsed);
    if (last_touch_position_) move_distance_ = touch_position_ - *last_touch_position_;
}

void TouchArea::onBegin(const TouchRecord& record) {
    // A begin outside still updates the record, position and time, but leaves a touch in progress
    // as it is.
    if (!locate(record) || !is_touch_over_) return;
    is_touched_ = true;
    touch_start_position_ = touch_position_;
    touch_start_time_ = touch_time_;
    drag_distance_.reset();
    drag_velocity_.reset();
    move_distance_.reset();
    last_touch_position_ = touch_position_;
    call(onTouch);
}

void TouchArea::onMove(const TouchRecord& record) {
    if (!locate(record) || !is_touched_) return;
    if (!touch_start_position_) touch_start_position_ = touch_position_;
    measureDrag();
    // call() lets go of its own hold when it returns, and the line after it still writes to this
    // object.
    auto self = weak_from_this().lock();
    call(onDrag);
    last_touch_position_ = touch_position_;
}

void TouchArea::onEnd(const TouchRecord& record) {
    if (!locate(record)) return;
    auto self = weak_from_this().lock();
    if (is_touched_) {
        if (!touch_start_position_) touch_start_position_ = touch_position_;
        measureDrag();
        call(onRelease);
    }
    // Cleared only after onRelease, whose handler still needs the drag distance and velocity. This
    // also runs for touches that began outside or were cancelled, so nothing carries over into the
    // next one.
    is_touched_ = false;
    touch_start_position_.reset();
    touch_start_time_ = 0;
    drag_distance_.reset();
    drag_velocity_.reset();
    last_touch_position_.reset();
    move_distance_.reset();
}

} // namespace nubo
