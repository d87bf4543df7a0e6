#pragma once

#include <string>

#include "nubo/platform/display/Point.h"

namespace nubo {

// One raw pointer event as the game sees it, a frame later, on the event bus.
struct TouchRecord {
    static inline const std::string BEGIN = "TOUCH_BEGIN";
    static inline const std::string MOVE = "TOUCH_MOVE";
    static inline const std::string END = "TOUCH_END";

    std::string type;  // also the event name it is sent under
    double x = 0;      // display-surface device pixels
    double y = 0;
    int id = 0;        // 0 for the mouse, else the touch point
    Point position;    // (x, y)
};

} // namespace nubo
