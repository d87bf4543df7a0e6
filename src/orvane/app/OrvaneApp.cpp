/*
 * Carries the game from launch to exit: it makes the first scene, swaps scenes, fits the layout to
 * the window, paces the logic frames and pauses sound and analytics while the application is
 * inactive. A new window size arrives in screenChanged(), which either takes the new fit at once
 * or lets the current scene keep its layout and sets refit_pending_. In the second case setScene()
 * settles the pending fit when the next scene comes. The active flag set by begin(), activate()
 * and deactivate() decides whether onFrame() runs any logic.
 */
#include "orvane/app/OrvaneApp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/Host.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/io/UrlOpener.h"
#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/screens/LoadingScene.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Resources.h"
#include "orvane/app/services/Unlocks.h"

namespace orvane {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

OrvaneApp::OrvaneApp() : last_frame_time_(kNaN) {
    // The factory is static and captures nothing, so it stays usable after this object is gone.
    GameScene::title_scene_factory = [] { return std::make_shared<TitleScene>(); };
}

// The handler set in begin() is static and holds a bare this, so it must be cleared before the
// object goes away.
OrvaneApp::~OrvaneApp() { nubo::UrlOpener::on_unopened = nullptr; }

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
    // Read before App::start(), which can change the answer. A repeated start, or one that does
    // not take hold, leaves the intro flag alone.
    const bool first = !started();
    App::start(std::move(stage));
    // Every launch begins its first game with the instructions.
    if (first && started()) Unlocks::sharedInstance().setHasSeenIntro(false);
}

void OrvaneApp::begin() {
    application_is_active_ = true;
    AppEnvironment::readPlatformFlags(nubo::Host::current().manufacturer());

    // Added before the first scene; setScene() adds it again after each scene change so that it
    // stays on top.
    if (const auto& overlay = AppEnvironment::debugOverlay()) {
        // Above all content, at device pixels.
        root()->addChild(overlay);
        overlay->setScale(screen().display_scale_factor);
    }

    // Capped at 4: an asset scale of 3 gives "x3", one of 6 gives "x4". It is set before the first
    // scene is made, so that scene already finds the right suffix.
    const int suffix = screen().asset_scale_factor < 4 ? screen().asset_scale_factor : 4;
    Resources::image_suffix = "x" + std::to_string(suffix);

    setScene(makeFirstScene ? makeFirstScene() : std::make_shared<LoadingScene>());
    Analytics::sharedInstance().foreground(stage().get());
    nubo::UrlOpener::on_unopened = [this](const std::string& url) { showLinkNotice(url); };
}

void OrvaneApp::showLinkNotice(const std::string& url) {
    // Moving the pointer out empties link_notice_, so at most one notice is on show.
    if (auto old = std::move(link_notice_)) old->removeFromParent();
    const auto& fit = screen();
    // At a nominal width of 480 the panel is 440 wide; at 400 it shrinks to 380, which leaves 10
    // points on each side.
    const double w = std::min(440.0, fit.nominal_stage_width - 20.0);
    auto panel = std::make_shared<nubo::DisplayContainer>();
    panel->setName("link_notice");
    auto plate = std::make_shared<nubo::Shape>();
    plate->graphics().beginFill(0x2B2D42, 0.92);
    plate->graphics().drawRoundRect(0, 0, w, 44, 12, 12);
    plate->graphics().endFill();
    panel->addChild(plate);
    auto line = [&](const std::string& text, double y, bool bold) {
        auto t = std::make_shared<nubo::TextField>();
        t->setFont("Lato");
        t->setBold(bold);
        t->setSize(12);
        t->setColor(0xFFF8EC);
        t->setAlign(nubo::TextAlign::Center);
        t->setBox(w - 16, 18);
        t->setText(text);
        t->setPosition(8, y);
        panel->addChild(t);
    };
    // The two boxes are 18 high, so the lines fill 4 to 22 and 22 to 40 of the 44-point plate.
    line(LINK_NOTICE, 4, true);
    line(url, 22, false);
    // Near the top, above every scene and overlay, in nominal points like them.
    panel->setScale(fit.display_scale_factor);
    // The panel's scale does not apply to its own position, so the points are multiplied here.
    // With a width of 480, a panel of 440 and a scale of 2, it lands at (40, 16).
    panel->setPosition((fit.nominal_stage_width - w) / 2 * fit.display_scale_factor, 8 * fit.display_scale_factor);
    root()->addChild(panel);
    link_notice_ = panel;
    std::weak_ptr<nubo::DisplayObject> weak = panel;
    enterFrame().inFrames(LINK_NOTICE_FRAMES, [this, weak] {
        auto p = weak.lock();
        if (!p) return;
        p->removeFromParent();
        // A newer notice may have taken the field since this timer began; only the panel still
        // recorded there may clear it.
        if (link_notice_ == p) link_notice_ = nullptr;
    });
}

void OrvaneApp::takeFullFit(const nubo::ScreenFit& fit) {
    setScreen(fit);
    refit_pending_ = false;
    // Undoes the centring offset that screenChanged() gives the root while a run keeps its layout.
    root()->setPosition(0, 0);
    const int suffix = fit.asset_scale_factor < 4 ? fit.asset_scale_factor : 4;
    Resources::image_suffix = "x" + std::to_string(suffix);
    if (auto engine = GpuManager::engine()) {
        engine->setViewport({fit.viewport.x, fit.viewport.y, fit.viewport.width, fit.viewport.height});
        engine->setStageSize(fit.nominal_stage_width, fit.nominal_stage_height);
    }
}

// The current scene decides through remake(): a new scene means it can be replaced at the full
// fit, null means it must go on with the layout it has. With no scene at all, just the fit is
// taken.
void OrvaneApp::screenChanged(const nubo::ScreenFit& fresh) {
    const int old_assets = screen().asset_scale_factor;
    auto current = scene();
    auto next = current ? current->remake() : nullptr;
    if (!current || next) {
        // Must come before setScene(): it clears refit_pending_, so setScene() does not fit a
        // second time, and the new scene is added under the new fit.
        takeFullFit(fresh);
        // Bitmaps of another resolution need the loading scene; it goes on to the title.
        if (next && fresh.asset_scale_factor != old_assets) next = std::make_shared<LoadingScene>();
        if (next) setScene(std::move(next));
        debug_log("screen fitted to " + std::to_string(static_cast<int>(fresh.viewport.width)) + "x" +
                  std::to_string(static_cast<int>(fresh.viewport.height)));
        return;
    }
    // A run keeps its layout and bitmaps: drawn at the largest scale that fits, centred,
    // until the run ends and the next scene takes the full fit.
    const auto& laid = current->screen();
    // The fallback to 480 x 320 keeps the divisions below from dividing by zero.
    const double W = laid.nominal_stage_width > 0 ? laid.nominal_stage_width : 480;
    const double H = laid.nominal_stage_height > 0 ? laid.nominal_stage_height : 320;
    // Copied from the scene's own fit so that its nominal size and asset scale survive; the stage,
    // display scale and viewport are the parts replaced.
    nubo::ScreenFit kept = laid;
    kept.stage = fresh.stage;
    // The smaller ratio wins so that neither side overflows. A 480 x 320 layout in a 1000 x 600
    // window gets min(2.083, 1.875) = 1.875, a viewport of 900 x 600 and an offset of (50, 0).
    kept.display_scale_factor = std::min(fresh.viewport.width / W, fresh.viewport.height / H);
    kept.viewport.width = std::floor(W * kept.display_scale_factor);
    kept.viewport.height = std::floor(H * kept.display_scale_factor);
    kept.viewport.x = std::floor((fresh.viewport.width - kept.viewport.width) / 2);
    kept.viewport.y = std::floor((fresh.viewport.height - kept.viewport.height) / 2);
    setScreen(kept);
    refit_pending_ = true;
    root()->setPosition(kept.viewport.x, kept.viewport.y);
    current->refitted(kept);
    if (auto engine = GpuManager::engine()) {
        engine->setViewport({kept.viewport.x, kept.viewport.y, kept.viewport.width, kept.viewport.height});
        engine->setStageSize(W, H);
    }
    debug_log("screen kept at " + std::to_string(static_cast<int>(W)) + "x" + std::to_string(static_cast<int>(H)) +
              " scaled " + std::to_string(kept.display_scale_factor));
}

void OrvaneApp::setScene(std::shared_ptr<nubo::Scene> scene) {
    // screen() still holds the kept fit here, and with it the asset scale of the run. It has to be
    // read before takeFullFit() overwrites it.
    if (refit_pending_ && scene && started()) {
        // The run that kept its layout has ended: the next scene gets the window's own fit.
        const int old_assets = screen().asset_scale_factor;
        const auto fresh = getScreenFit(stage());
        takeFullFit(fresh);
        // The requested scene is dropped in favour of the loading scene when the asset scale
        // differs, for example 2 before and 3 now.
        if (fresh.asset_scale_factor != old_assets) scene = std::make_shared<LoadingScene>();
    }
    App::setScene(std::move(scene));
    const auto& overlay = AppEnvironment::debugOverlay();
    if (overlay && overlay->parent() == root().get()) root()->addChild(overlay);
    last_frame_time_ = kNaN;
}

// With a threshold of 50 ms, a gap of 33 ms runs one logic frame and a gap of 60 ms runs two. A
// gap of 500 ms also runs just two; the rest of the lost time is not made up.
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
    // Stands before the guard, so repeated activations renew the request too. Since begin()
    // already sets the active flag and opens the analytics session, an activation right after it
    // does nothing more than this.
    nubo::Host::current().keepAwake(true);
    // Desktop windows report focus more than once; a repeat must not restart the music or
    // open a second analytics session.
    if (application_is_active_) return;
    nubo::Sounds::sharedInstance().pauseSounds(false);
    application_is_active_ = true;
    Analytics::sharedInstance().foreground(stage().get());
}

// The guard pairs this with activate(): a second deactivation in a row does not reach the scene,
// the sounds or analytics again.
void OrvaneApp::deactivate() {
    if (!application_is_active_) return;
    if (auto s = scene()) s->focusLost();
    nubo::Sounds::sharedInstance().pauseSounds(true);
    application_is_active_ = false;
    Analytics::sharedInstance().background();
}

void OrvaneApp::shutdown() { Analytics::sharedInstance().close(); }

bool OrvaneApp::backKey() {
    nubo::Host::current().exit();
    return true;
}

} // namespace orvane
