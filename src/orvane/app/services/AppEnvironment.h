#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace nubo {
class Clip;
}

namespace orvane {

// What every layer may ask of the running app without reaching up to the entry: the platform
// flags and the diagnostic log with its optional on-screen overlay.
class AppEnvironment {
public:
    static bool isiOS() { return is_ios_; }
    static bool isAndroid() { return is_android_; }
    static void setPlatformFlags(bool ios, bool android);
    // Reads the flags from the host's manufacturer text.
    static void readPlatformFlags(const std::string& manufacturer);

    // One line of diagnostics (and the debug overlay when one is attached).
    static void debug_log(std::string_view text);
    // A clip with a text field `txt` that shows the last lines of the log; null detaches.
    static void attachDebugOverlay(std::shared_ptr<nubo::Clip> overlay);
    static const std::shared_ptr<nubo::Clip>& debugOverlay() { return debug_overlay_; }
    static constexpr std::size_t DEBUG_LINES = 12;

private:
    static inline bool is_ios_ = false;
    static inline bool is_android_ = false;
    static inline std::shared_ptr<nubo::Clip> debug_overlay_;
    static inline std::deque<std::string> debug_lines_;
};

} // namespace orvane
