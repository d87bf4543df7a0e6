#pragma once

#include <istream>
#include <string>
#include <vector>

#include "nubo/platform/host/TouchRecord.h"

namespace nubo {

class RuntimeClient;

// Timed input for headless runs. One event per line: "FRAME down|move|up X Y [ID]" (window
// pixels; ID 0, the mouse, when left out), "FRAME activate|deactivate|back", "FRAME key CODE"
// (13 Enter, 8 Backspace) or "FRAME key NAME" (escape, tab, backtab, enter, space, left, right,
// up, down, pageup, pagedown, backspace, or one printable character), "FRAME text WORD" (typed
// text, no spaces), "FRAME wheel LINES X Y" (positive scrolls down) or "FRAME resize W H" (the
// window's new size in pixels). An event of
// frame N reaches the app before frame N's frame event. Blank lines and '#' comments are skipped.
class InputScript {
public:
    struct Event {
        enum class Kind { Pointer, Activate, Deactivate, Back, Key, Text, Wheel, Resize };
        int frame = 0;
        Kind kind = Kind::Pointer;
        TouchRecord touch;  // its time is set when the runner hands it over
        int key = 0;
        double lines = 0;  // wheel
        int width = 0;     // resize
        int height = 0;
        std::string text;
    };

    // Empty error when the whole text parsed; otherwise the first bad line is named.
    static InputScript parse(std::istream& in);
    static InputScript load(const std::string& path);
    // The code of a key name, 0 when unknown.
    static int keyNamed(const std::string& name);

    // The events of one frame, in file order (the file need not be sorted by frame).
    std::vector<Event> eventsAt(int frame) const;
    // Hands an event to the client, a touch stamped with the time given. A resize is the
    // runner's own business: false, and nothing done.
    static bool deliver(const Event& event, RuntimeClient& client, double now_ms);
    const std::vector<Event>& events() const { return events_; }
    std::string error;

private:
    std::vector<Event> events_;
};

} // namespace nubo
