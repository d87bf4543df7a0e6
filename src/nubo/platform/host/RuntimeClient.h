#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "nubo/platform/host/TouchRecord.h"

namespace nubo {

// The vector layer of one drawn frame: premultiplied ARGB32 pixels at device size.
struct VectorFrame {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride_bytes = 0;
    bool changed = true; // false: same pixels as the last frame, no upload needed
    // When set: per band of band_rows rows, the columns [first, last) that may hold painted
    // pixels; everything outside them is clear. Without it any pixel may be painted.
    const std::pair<int, int>* bands = nullptr;
    int band_count = 0;
    int band_rows = 0;
};

// What the SDL loop and the headless runner drive: the application's entry points, called
// one after another on the frame thread, and the vector layer it draws.
class RuntimeClient {
public:
    virtual ~RuntimeClient() = default;
    // One pointer event, in window (device) pixels, stamped with the time it was seen.
    virtual void touch(const TouchRecord& touch) = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void backKey() = 0;
    // Other key presses (KeyCode: 13 Enter, 8 Backspace, 27 Escape, named keys, else the key's
    // character code) and typed text.
    virtual void keyDown(int /*key_code*/) {}
    // A mouse wheel turn in lines (positive scrolls down) at a window point.
    virtual void wheel(double /*lines*/, double /*x*/, double /*y*/) {}
    virtual void textInput(const std::string& /*utf8*/) {}
    // The picture now has this size in device pixels (a resized window, full screen on or off).
    virtual void resized(int /*width*/, int /*height*/) {}
    // The 30 Hz frame event: the app's logic frame(s) and the advance of playing clips.
    virtual void frameEvent() = 0;
    // Draws the vector layer at the given device size; the pixels stay valid until the next call.
    virtual VectorFrame vectorLayer(int width, int height) = 0;
};

} // namespace nubo
