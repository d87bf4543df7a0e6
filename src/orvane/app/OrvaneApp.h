#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "nubo/simple/App.h"

namespace orvane {

// The game's entry object: 480 x 320 layout, catch-up frame, pause on deactivate, back key.
class OrvaneApp : public nubo::App {
public:
    // Platform flags, set in begin() from the host's manufacturer text.
    static bool isiOS();
    static bool isAndroid();
    // One line of diagnostics (and the debug overlay when one is attached).
    static void debug_log(std::string_view text);

    // Hooks filled by the service wiring so the shell does not depend on those classes.
    static inline std::function<void()> onForeground;
    static inline std::function<void()> onBackground;
    static inline std::function<void()> onResetIntro;

    // Tests and the headless runner set the platform flags directly.
    static void setPlatformFlags(bool ios, bool android);

private:
    static inline bool is_ios_ = false;
    static inline bool is_android_ = false;
};

} // namespace orvane
