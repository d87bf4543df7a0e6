/*
 * Holds the platform flags and writes diagnostics to the log, mirroring them in an overlay's text
 * field when one is attached. The state is static, shared by all callers.
 */
#include "orvane/app/services/AppEnvironment.h"

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/DiagnosticOutput.h"

namespace orvane {

void AppEnvironment::setPlatformFlags(bool ios, bool android) {
    is_ios_ = ios;
    is_android_ = android;
}

void AppEnvironment::readPlatformFlags(const std::string& manufacturer) {
    setPlatformFlags(manufacturer.find("iOS") != std::string::npos,
                     manufacturer.find("Android") != std::string::npos);
}

void AppEnvironment::debug_log(std::string_view text) {
    nubo::logLine(text);
    if (!debug_overlay_) return;
    // Lines are kept just while an overlay is attached. With DEBUG_LINES at 12, a thirteenth line
    // pushes out the first.
    debug_lines_.emplace_back(text);
    while (debug_lines_.size() > DEBUG_LINES) debug_lines_.pop_front();
    if (auto txt = debug_overlay_->childAs<nubo::TextField>("txt")) {
        std::string joined;
        for (const auto& line : debug_lines_) {
            if (!joined.empty()) joined += '\n';
            joined += line;
        }
        txt->setText(joined);
    }
}

void AppEnvironment::attachDebugOverlay(std::shared_ptr<nubo::Clip> overlay) {
    if (debug_overlay_) debug_overlay_->removeFromParent();
    debug_overlay_ = std::move(overlay);
    // A new overlay starts empty instead of showing its predecessor's lines.
    debug_lines_.clear();
}

} // namespace orvane
