#pragma once

namespace nubo {

// One key press as carried by the event bus under KEY_DOWN; the first listener that acts on it
// marks it handled so the others and the focus ring leave it alone.
struct KeyPress {
    static constexpr const char* EVENT = "KEY_DOWN";
    int code = 0;
    bool handled = false;
};

// One turn of the mouse wheel in lines (positive brings later content up, as a page scrolled
// down), at a stage point; sent
// on the top bus under WHEEL.
struct WheelMove {
    static constexpr const char* EVENT = "WHEEL";
    double lines = 0;
    double x = 0;
    double y = 0;
    bool handled = false;
};

} // namespace nubo
