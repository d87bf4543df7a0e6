#pragma once

#include <functional>
#include <memory>

#include "nubo/platform/display/Point.h"
#include "nubo/platform/display/Rect.h"

namespace nubo {

class Button;
class EventDispatch;
class Shape;

// Keyboard and gamepad focus over the buttons of the top event bus: Tab and Shift+Tab step
// through them in reading order, arrows move to the nearest one that way, Return and Space
// press the focused one. A ring drawn round it shows where the focus is; pointer input hides it.
class KeyFocus {
public:
    using Press = std::function<void(Point stage_point)>;

    KeyFocus();
    ~KeyFocus();

    // True when the key moved or used the focus. `press` is called with the button's centre.
    bool key(int code, const EventDispatch* bus, const Press& press);
    // Follows the focused button as it moves; drops the focus when it is gone or hidden.
    void update(const EventDispatch* bus);
    void hide();

    Button* focused() const { return focused_; }
    const std::shared_ptr<Shape>& ring() const { return ring_; }

private:
    bool stillFocusable(const EventDispatch* bus) const;
    void drawRing();

    Button* focused_ = nullptr;
    Rect drawn_;
    std::shared_ptr<Shape> ring_;
};

} // namespace nubo
