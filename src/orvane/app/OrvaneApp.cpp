#include "orvane/app/OrvaneApp.h"

#include <cmath>
#include <limits>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/Host.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/screens/LoadingScene.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/app/services/Resources.h"
#include "orvane/app/services/Unlocks.h"

namespace orvane {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

OrvaneApp::OrvaneApp() : last_frame_time_(kNaN) {
    GameScene::title_scene_factory = [] { return std::make_shared<TitleScene>(); };
}

OrvaneApp::~OrvaneApp() = default;

bool OrvaneApp::isiOS() { return AppEnvironment::isiOS(); }
bool OrvaneApp::isAndroid() { return AppEnvironment::isAndroid(); }
void OrvaneApp::setPlatformFlags(bool ios, bool android) { AppEnvironment::setPlatformFlags(ios, android); }
void OrvaneApp::debug_log(std::string_view text) { AppEnvironment::debug_log(text); }
void OrvaneApp::attachDebugOverlay(std::shared_ptr<nubo::Clip> overlay) {
    AppEnvironment::attachDebugOverlay(std::move(overlay));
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
    AppEnvironment::readPlatformFlags(nubo::Host::current().manufacturer());

    if (const auto& overlay = AppEnvironment::debugOverlay()) {
        // Above all content, at device pixels.
        root()->addChild(overlay);
        overlay->setScale(screen().display_scale_factor);
    }

    const int suffix = screen().asset_scale_factor < 4 ? screen().asset_scale_factor : 4;
    Resources::image_suffix = "x" + std::to_string(suffix);

    setScene(makeFirstScene ? makeFirstScene() : std::make_shared<LoadingScene>());
    Analytics::sharedInstance().foreground(stage().get());
}

void OrvaneApp::setScene(std::shared_ptr<nubo::Scene> scene) {
    App::setScene(std::move(scene));
    const auto& overlay = AppEnvironment::debugOverlay();
    if (overlay && overlay->parent() == root().get()) root()->addChild(overlay);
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
