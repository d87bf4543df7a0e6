#pragma once

#include <string_view>

#include "nubo/platform/display/Point.h"

namespace nubo {

// One pointer event, made by the runtime loop and handed on unchanged, a frame later, to the
// touch areas. Mouse and fingers share it; the id tells them apart for whoever needs to.
struct TouchRecord {
    enum class Type { TOUCH_BEGIN, TOUCH_MOVE, TOUCH_END };

    Type type = Type::TOUCH_MOVE;
    Point position;   // display-surface device pixels
    int id = 0;       // 0 for the mouse, else the touch point
    double time = 0;  // milliseconds since start when the runtime saw it

    // "TOUCH_BEGIN", "TOUCH_MOVE" or "TOUCH_END", for logs.
    static constexpr std::string_view typeName(Type type) {
        switch (type) {
        case Type::TOUCH_BEGIN: return "TOUCH_BEGIN";
        case Type::TOUCH_MOVE: return "TOUCH_MOVE";
        case Type::TOUCH_END: return "TOUCH_END";
        }
        return "TOUCH_MOVE";
    }
};

} // namespace nubo
