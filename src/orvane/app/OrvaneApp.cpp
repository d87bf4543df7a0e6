#include "orvane/app/OrvaneApp.h"

#include "nubo/platform/DiagnosticOutput.h"

namespace orvane {

bool OrvaneApp::isiOS() { return is_ios_; }
bool OrvaneApp::isAndroid() { return is_android_; }

void OrvaneApp::setPlatformFlags(bool ios, bool android) {
    is_ios_ = ios;
    is_android_ = android;
}

void OrvaneApp::debug_log(std::string_view text) { nubo::logLine(text); }

} // namespace orvane
