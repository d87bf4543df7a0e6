/*
 * Takes the app from launch to the title in a chain of callbacks: addedToApp() shows the picture,
 * loadAssets() reads the files, assetsLoaded() launches the GPU layer, and layerUp() makes the
 * textures and changes the scene. Each link holds the scene weakly, so one that is gone by then
 * ends the chain quietly. Sheets the title does not need are only registered here, then decoded by
 * a job on the app's own frames that outlives this scene.
 */
#include "orvane/app/screens/LoadingScene.h"

#include <algorithm>
#include <exception>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/simple/App.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/field/Confetti.h"

namespace orvane {

namespace {

// Decoded ahead a slice a frame once the title is up; a few megabytes at most per frame.
constexpr std::size_t kAheadBytesPerFrame = 2u << 20;

// Both assetList() and layerUp() ask this, which keeps them in agreement: a sheet whose image is
// left out of the first load is also one that gets deferred.
bool titleNeeds(const std::string& sheet) {
    const auto& first = LoadingScene::titleSheets();
    return std::find(first.begin(), first.end(), sheet) != first.end();
}

// One slice of the sheets put off each frame, for as long as the app runs: sheets let go
// come back in line later.
constexpr const char* kAheadTag = "load sheets ahead";

// Each run books the next one, under the same tag, so removing that tag ends the whole chain at
// whatever link it has reached.
void loadAheadEachFrame(nubo::FrameDispatch& frames) {
    frames.inFrames(
        1,
        [&frames] {
            GpuManager::loadAhead(kAheadBytesPerFrame);
            loadAheadEachFrame(frames);
        },
        kAheadTag);
}

} // namespace

// Every sheet's description is listed, but the image only for title sheets. For "x2" that gives
// game/title1.json and game/title1x2.png, yet just game/background1.json: 12 files in all.
std::vector<std::string> LoadingScene::assetList(const std::string& suffix) {
    std::vector<std::string> files;
    for (const char* sheet : {"background1", "background2", "title1", "title2", "field", "characters", "effects"}) {
        files.push_back(std::string("game/") + sheet + ".json");
        if (titleNeeds(sheet)) files.push_back(std::string("game/") + sheet + suffix + ".png");
    }
    files.emplace_back("game/animation.json");
    return files;
}

const std::vector<std::string>& LoadingScene::titleSheets() {
    static const std::vector<std::string> sheets = {"title1", "title2", "effects", "characters"};
    return sheets;
}

const std::vector<std::string>& LoadingScene::titleOnlySheets() {
    static const std::vector<std::string> sheets = {"title1", "title2"};
    return sheets;
}

const std::vector<std::string>& LoadingScene::sheetOrder() {
    static const std::vector<std::string> order = {"background1", "background2", "title1", "title2",
                                                   "effects",     "field",       "characters"};
    return order;
}

void LoadingScene::addedToApp(nubo::App& app, const nubo::ScreenFit& screen) {
    Scene::addedToApp(app, screen);
    nubo::Sounds::sharedInstance().setEnabled(Unlocks::sharedInstance().sounds_enabled());

    clip_ = nubo::ArtLibrary::shared().create("LoadingClip");
    if (clip_) {
        // The picture is laid out for 480 x 320 and centred: on a 568 x 320 stage it sits at 44,
        // 0.
        clip_->setPosition((screen.nominal_stage_width - 480) / 2.0, (screen.nominal_stage_height - 320) / 2.0);
        sprite()->addChild(clip_);
    }
    // One frame later, so the loading picture is on screen before the work starts.
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    dispatch().inFrames(1, [weak] {
        if (auto self = std::static_pointer_cast<LoadingScene>(weak.lock())) self->loadAssets();
    });
}

void LoadingScene::loadAssets() {
    AppEnvironment::debug_log("loading resources");
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    // The tracker is kept so that dispose() can cancel a load still under way.
    tracker_ = Resources::sharedInstance().loadResources(assetList(Resources::image_suffix), [weak](Resources&) {
        if (auto self = std::static_pointer_cast<LoadingScene>(weak.lock()); self && !self->disposed())
            self->assetsLoaded();
    });
}

void LoadingScene::assetsLoaded() {
    tracker_.reset();
    AppEnvironment::debug_log("loaded");
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    GpuManager::launch(screen(), Resources::sharedInstance(), [weak] {
        if (auto self = std::static_pointer_cast<LoadingScene>(weak.lock()); self && !self->disposed())
            self->layerUp();
    });
}

// An exception while making the sheets is logged and the title opens all the same; sheets later in
// the order are then neither loaded nor deferred by this pass.
void LoadingScene::layerUp() {
    auto& resources = Resources::sharedInstance();
    try {
        for (const auto& sheet : sheetOrder()) {
            if (titleNeeds(sheet)) GpuManager::loadSpriteSheet(sheet, resources);
            else GpuManager::deferSpriteSheet(sheet, resources);
        }
        Confetti::prepareTurns();
        AppEnvironment::debug_log("has loaded sprite sheets");
    } catch (const std::exception& e) {
        AppEnvironment::debug_log("exception loading sprite sheets");
        AppEnvironment::debug_log(e.what());
    }
    // Keeps this scene alive while the app disposes it.
    auto keep = shared_from_this();
    if (nubo::App* a = app()) {
        a->setScene(makeNextScene ? makeNextScene() : std::make_shared<TitleScene>());
        // The rest once the title's first picture is out.
        auto& frames = a->enterFrame();
        // One chain per app, even when a new window size remade the loading scene.
        frames.remove(kAheadTag);
        frames.inFrames(2, [&frames] { loadAheadEachFrame(frames); }, kAheadTag);
    }
}

// The tracker is moved out before it is cancelled, so tracker_ is already empty if the cancel
// leads back here.
void LoadingScene::dispose() {
    if (disposed()) return;
    if (auto t = std::move(tracker_)) t->cancel();
    clip_.reset();
    Scene::dispose();
}

std::shared_ptr<nubo::Scene> LoadingScene::remake() { return std::make_shared<LoadingScene>(); }

} // namespace orvane
