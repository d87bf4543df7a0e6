#include "orvane/app/OrvaneApp.h"

#include <cmath>
#include <limits>

#include "nubo/platform/Clip.h"
#include "nubo/platform/Clock.h"
#include "nubo/platform/DiagnosticOutput.h"
#include "nubo/platform/Host.h"
#include "nubo/platform/TextField.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/Analytics.h"
#include "orvane/app/LoadingScene.h"
#include "orvane/app/Resources.h"
#include "orvane/app/Unlocks.h"

namespace orvane {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

OrvaneApp::OrvaneApp() : last_frame_time_(kNaN) {}

OrvaneApp::~OrvaneApp() = default;

bool OrvaneApp::isiOS() { return is_ios_; }
bool OrvaneApp::isAndroid() { return is_android_; }

void OrvaneApp::setPlatformFlags(bool ios, bool android) {
    is_ios_ = ios;
    is_android_ = android;
}

void OrvaneApp::debug_log(std::string_view text) {
    nubo::logLine(text);
    if (!debug_overlay_) return;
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

void OrvaneApp::attachDebugOverlay(std::shared_ptr<nubo::Clip> overlay) {
    if (debug_overlay_) debug_overlay_->removeFromParent();
    debug_overlay_ = std::move(overlay);
    debug_lines_.clear();
}

nubo::ScreenFit OrvaneApp::getScreenFit(const std::shared_ptr<nubo::Stage>& stage) {
    return nubo::ScreenFit::forStage(stage, true, 480, 320);
}

void OrvaneApp::start(std::shared_ptr<nubo::Stage> stage) {
    const bool first = !started();
    App::start(std::move(stage));
    // Every launch begins its first game with the instructions.
    if (first && started()) Unlocks::sharedInstance().setHasSeenIntro(false);
}

void OrvaneApp::begin() {
    application_is_active_ = true;
    const std::string maker = nubo::Host::current().manufacturer();
    is_ios_ = maker.find("iOS") != std::string::npos;
    is_android_ = maker.find("Android") != std::string::npos;

    if (debug_overlay_) {
        // Above all content, at device pixels.
        root()->addChild(debug_overlay_);
        debug_overlay_->setScale(screen().display_scale_factor);
    }

    const int suffix = screen().asset_scale_factor < 4 ? screen().asset_scale_factor : 4;
    Resources::image_suffix = "x" + std::to_string(suffix);

    setScene(makeFirstScene ? makeFirstScene() : std::make_shared<LoadingScene>());
    Analytics::sharedInstance().foreground(stage().get());
}

void OrvaneApp::setScene(std::shared_ptr<nubo::Scene> scene) {
    App::setScene(std::move(scene));
    if (debug_overlay_ && debug_overlay_->parent() == root().get()) root()->addChild(debug_overlay_);
    last_frame_time_ = kNaN;
}

void OrvaneApp::onFrame() {
    if (!application_is_active_) {
        last_frame_time_ = kNaN;
        return;
    }
    const double now = nubo::Clock::now();
    // NaN compares false: no catch-up on the first frame or after a switch or a pause.
    if (now - last_frame_time_ >= CATCH_UP_MS) App::onFrame();
    App::onFrame();
    last_frame_time_ = now;
}

void OrvaneApp::activate() {
    nubo::Host::current().keepAwake(true);
    // Desktop windows report focus more than once; a repeat must not restart the music or
    // open a second analytics session.
    if (application_is_active_) return;
    nubo::Sounds::sharedInstance().pauseSounds(false);
    application_is_active_ = true;
    Analytics::sharedInstance().foreground(stage().get());
}

void OrvaneApp::deactivate() {
    if (!application_is_active_) return;
    nubo::Sounds::sharedInstance().pauseSounds(true);
    application_is_active_ = false;
    Analytics::sharedInstance().background();
}

bool OrvaneApp::backKey() {
    nubo::Host::current().exit();
    return true;
}

} // namespace orvane
