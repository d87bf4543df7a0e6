#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "nubo/platform/display/DisplayObject.h"
#include "nubo/platform/display/Point.h"
#include "nubo/platform/display/Rect.h"
#include "nubo/platform/host/TouchRecord.h"
#include "nubo/utils/Disposable.h"
#include "nubo/utils/EventHandler.h"

namespace nubo {

// Watches the touch records on a bus and reports touches that begin inside its region,
// with drag distance, speed and movement. Every finger drives every area alike.
class TouchArea : public Disposable, public std::enable_shared_from_this<TouchArea> {
public:
    using Conversion = std::function<Point(Point surface)>;
    using AreaTest = std::function<bool(Point local)>;
    using Callback = std::function<void(TouchArea&)>;

    TouchArea(Conversion conversion, AreaTest test, std::shared_ptr<EventDispatch> bus = nullptr);
    ~TouchArea() override;

    // A rectangle in the container's own coordinates, reached through all its ancestors'
    // transforms from the surface. Left/top edges inside, right/bottom outside.
    static std::shared_ptr<TouchArea> rect(const std::shared_ptr<DisplayObject>& container, Rect area,
                                           std::shared_ptr<EventDispatch> bus = nullptr);

    void cancelTouch();
    void dispose() override;

    // The rectangle areas made by rect(), still alive, whose container is shown on a stage, with
    // where they lie in surface pixels (layout checks: a place to touch must be seen). Margins
    // are left out.
    struct Shown {
        Rect surface;
        std::shared_ptr<DisplayObject> container;
    };
    static std::vector<Shown> shownRects();

    Callback onTouch;
    Callback onDrag;
    Callback onRelease;
    std::any userinfo;
    // A margin round another area that only follows a touch begun there (a button's drag-off
    // room), not a place to start one.
    bool margin = false;

    // The latest record handled, as the runtime made it (finger id, time it was seen).
    const TouchRecord& touchRecord() const { return touch_record_; }
    bool isTouched() const { return is_touched_; }
    bool isTouchOver() const { return is_touch_over_; }
    Point touchPosition() const { return touch_position_; }
    double touchTime() const { return touch_time_; }
    std::optional<Point> touchStartPosition() const { return touch_start_position_; }
    double touchStartTime() const { return touch_start_time_; }
    std::optional<Point> dragDistance() const { return drag_distance_; }
    std::optional<Point> dragVelocity() const { return drag_velocity_; }
    std::optional<Point> lastTouchPosition() const { return last_touch_position_; }
    std::optional<Point> moveDistance() const { return move_distance_; }

private:
    void onBegin(const TouchRecord& record);
    void onMove(const TouchRecord& record);
    void onEnd(const TouchRecord& record);
    bool locate(const TouchRecord& record);
    void measureDrag();
    void call(const Callback& callback);

    Conversion conversion_;
    AreaTest test_;
    std::weak_ptr<DisplayObject> container_;
    std::optional<Rect> rect_;
    std::unique_ptr<EventHandler> handler_;

    TouchRecord touch_record_;
    bool is_touched_ = false;
    bool is_touch_over_ = false;
    Point touch_position_;
    double touch_time_ = 0;
    std::optional<Point> touch_start_position_;
    double touch_start_time_ = 0;
    std::optional<Point> drag_distance_;
    std::optional<Point> drag_velocity_;
    std::optional<Point> last_touch_position_;
    std::optional<Point> move_distance_;
};

} // namespace nubo
