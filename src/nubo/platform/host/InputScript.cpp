/*
 * Turns a text of timed events into a list sorted by frame and hands those events to a client.
 * load() opens a file and passes it to parse(), which works line by line and stops at the first
 * bad one, leaving error set and no events. eventsAt() relies on the sorting to find a frame by
 * binary search, and deliver() turns an event into one client call, except for a resize, which it
 * leaves to the caller.
 */
#include "nubo/platform/host/InputScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "nubo/platform/host/KeyCode.h"
#include "nubo/platform/host/RuntimeClient.h"

namespace nubo {

namespace {
// Key names a script may use instead of codes.
constexpr std::pair<const char*, int> kKeyNames[] = {
    {"backspace", KeyCode::BACKSPACE}, {"tab", KeyCode::TAB},          {"backtab", KeyCode::BACK_TAB},
    {"enter", KeyCode::ENTER},         {"escape", KeyCode::ESCAPE},    {"space", KeyCode::SPACE},
    {"left", KeyCode::LEFT},           {"right", KeyCode::RIGHT},      {"up", KeyCode::UP},
    {"down", KeyCode::DOWN},           {"pageup", KeyCode::PAGE_UP},   {"pagedown", KeyCode::PAGE_DOWN},
};
} // namespace

// Tries the table first, with exact lower-case names, then a single character from '!' to '~',
// whose code is the character itself: "p" gives 112. 0 can mean unknown because no key in the
// table has that code.
int InputScript::keyNamed(const std::string& name) {
    for (const auto& [n, code] : kKeyNames)
        if (name == n) return code;
    // One printable character stands for itself.
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) > 32 && static_cast<unsigned char>(name[0]) < 127)
        return name[0];
    return 0;
}

InputScript InputScript::parse(std::istream& in) {
    InputScript script;
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // file.
        ++line_no;
        // Cut before the line is split into words, so a '#' ends the line wherever it stands: "5
        // text a#b" types only "a".
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string frame_text;
        if (!(words >> frame_text)) continue;
        // Events already read are dropped along with the bad line, so a script with an error never
        // plays in part.
        auto bad = [&](const std::string& why) {
            script.error = "input line " + std::to_string(line_no) + ": " + why;
            script.events_.clear();
        };
        Event e;
        std::size_t used = 0;
        try {
            e.frame = std::stoi(frame_text, &used);
        } catch (...) {
            used = 0;
        }
        // stoi accepts a leading number and ignores the rest: "12x" gives 12 with used at 2 of 3
        // characters, so the lengths must match. After an exception used is 0, which cannot match
        // because frame_text is not empty.
        if (used != frame_text.size() || e.frame < 1) {
            bad("frame number of at least 1 expected, got '" + frame_text + "'");
            return script;
        }
        std::string what;
        words >> what;
        if (what == "down" || what == "move" || what == "up") {
            e.kind = Event::Kind::Pointer;
            e.touch.type = what == "down" ? TouchRecord::Type::TOUCH_BEGIN
                           : what == "up" ? TouchRecord::Type::TOUCH_END
                                          : TouchRecord::Type::TOUCH_MOVE;
            auto& p = e.touch.position;
            if (!(words >> p.x >> p.y) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
                bad("'" + what + "' wants X Y");
                return script;
            }
            // The id is optional. A failed read that reached the end of the line counts as left
            // out and gives 0; one that stopped earlier is an error.
            if (!(words >> e.touch.id)) {
                if (!words.eof()) {
                    bad("touch id must be a whole number");
                    return script;
                }
                e.touch.id = 0;
            }
        } else if (what == "activate") {
            e.kind = Event::Kind::Activate;
        } else if (what == "deactivate") {
            e.kind = Event::Kind::Deactivate;
        } else if (what == "back") {
            e.kind = Event::Kind::Back;
        } else if (what == "key") {
            e.kind = Event::Kind::Key;
            std::string key;
            words >> key;
            std::size_t digits = 0;
            try {
                e.key = std::stoi(key, &digits);
            } catch (...) {
                digits = 0;
            }
            // A whole number is taken as a code before names are tried, so "9" is the Tab code 9
            // and not the character '9', which is 57. An empty word needs its own test, since its
            // length equals the digits count of 0.
            if (digits != key.size() || key.empty()) e.key = keyNamed(key);
            if (key.empty() || e.key <= 0) {
                bad("'key' wants a key code or name (escape, tab, enter, left, pagedown, p, ...)");
                return script;
            }
        } else if (what == "wheel") {
            e.kind = Event::Kind::Wheel;
            auto& p = e.touch.position;
            if (!(words >> e.lines >> p.x >> p.y) || !std::isfinite(e.lines) || !std::isfinite(p.x) ||
                !std::isfinite(p.y)) {
                bad("'wheel' wants LINES X Y");
                return script;
            }
        } else if (what == "resize") {
            e.kind = Event::Kind::Resize;
            if (!(words >> e.width >> e.height) || e.width < 1 || e.height < 1) {
                bad("'resize' wants a width and height of at least 1");
                return script;
            }
        } else if (what == "text") {
            e.kind = Event::Kind::Text;
            if (!(words >> e.text)) {
                bad("'text' wants the typed text");
                return script;
            }
        } else {
            bad("unknown event '" + what + "' (down, move, up, activate, deactivate, back, key, text, wheel, resize)");
            return script;
        }
        std::string extra;
        // A word left over after the event's own arguments is an error, so "5 text hello world"
        // fails at 'world'.
        if (words.clear(), words >> extra) {
            bad("unexpected '" + extra + "'");
            return script;
        }
        script.events_.push_back(e);
    }
    // Stable: events of the same frame keep their file order.
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return script;
}

InputScript InputScript::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        InputScript s;
        s.error = "cannot read input file '" + path + "'";
        return s;
    }
    return parse(in);
}

std::vector<InputScript::Event> InputScript::eventsAt(int frame) const {
    std::vector<Event> out;
    // Finds the first event whose frame is not below the one asked for; the loop then takes the
    // run of equal frames. With events at 2, 5, 5 and 9, frame 5 yields both fives, and frame 3
    // lands on a 5 and yields nothing.
    auto it = std::lower_bound(events_.begin(), events_.end(), frame,
                               [](const Event& e, int f) { return e.frame < f; });
    for (; it != events_.end() && it->frame == frame; ++it) out.push_back(*it);
    return out;
}

bool InputScript::deliver(const Event& e, RuntimeClient& client, double now_ms) {
    switch (e.kind) {
    case Event::Kind::Pointer: {
        auto touch = e.touch;
        // The stamp goes on a copy: the script's event is const and its time is known only at
        // delivery.
        touch.time = now_ms;
        client.touch(touch);
        return true;
    }
    case Event::Kind::Activate: client.activate(); return true;
    case Event::Kind::Deactivate: client.deactivate(); return true;
    case Event::Kind::Back: client.backKey(); return true;
    case Event::Kind::Key: client.keyDown(e.key); return true;
    case Event::Kind::Text: client.textInput(e.text); return true;
    case Event::Kind::Wheel: client.wheel(e.lines, e.touch.position.x, e.touch.position.y); return true;
    case Event::Kind::Resize: return false;
    }
    return false;
}

} // namespace nubo
