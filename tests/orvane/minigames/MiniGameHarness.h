#pragma once

// Runs mini games headless for tests: the game's app at 1136 x 640 (display scale 2, a
// 568 x 320 stage), the real art library, silent sound, memory stores, and a small host that
// takes the place of the game scene. Touches go in as the runtime sends them.
//
//   MiniGameHarness h;
//   auto game = h.start<RetailGame>(/*difficulty*/ 2);
//   h.tapAt(game->sprite(), 240, 160);      // a point of the 480 x 320 design area
//   h.tap(h.find("btn_succeed"));           // the centre of an instance found by name
//   h.frames(30);
//   EXPECT_EQ(h.results(), (std::vector<bool>{true}));
//   h.shot("retail.png");

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/platform/host/Random.h"
#include "nubo/simple/App.h"
#include "nubo/simple/Scene.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/AnalyticsClient.h"
#include "orvane/app/OrvaneApp.h"
#include "orvane/app/services/Sharing.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/minigames/MiniGame.h"
#include "orvane/minigames/MiniGameHost.h"
#include "support/HeadlessAppHarness.h"

namespace orvane::testing {

// Analytics calls by event name.
struct HarnessAnalytics : AnalyticsClient {
    std::vector<std::string> events;
    void startSession(const std::string&) override {}
    void endSession() override {}
    void logEvent(const std::string& name, const nlohmann::json&) override { events.push_back(name); }
    void startTimedEvent(const std::string& name) override { events.push_back("start:" + name); }
    void endTimedEvent(const std::string& name) override { events.push_back("end:" + name); }
};

// Stands in for the game scene: a mini game layer inside a full-screen scene, and the results.
class HarnessHost : public nubo::Scene, public MiniGameHost {
public:
    void addedToApp(nubo::App& app, const nubo::ScreenFit& screen) override {
        Scene::addedToApp(app, screen);
        layer_ = std::make_shared<nubo::DisplayContainer>();
        layer_->setName("minigame_layer");
        sprite()->addChild(layer_);
    }
    const std::shared_ptr<nubo::DisplayContainer>& miniGameLayer() override { return layer_; }
    void miniGameResult(WaveJob& wavejob, bool success) override {
        results.push_back(success);
        reported.push_back(&wavejob);
        if (game) {
            game->sprite()->removeFromParent();
            auto g = game;
            game = nullptr;
            remove(g);
        }
    }

    std::shared_ptr<MiniGame> game;
    std::vector<bool> results;
    std::vector<const WaveJob*> reported;

private:
    std::shared_ptr<nubo::DisplayContainer> layer_;
};

class MiniGameHarness : public testsupport::HeadlessAppHarness {
public:
    static constexpr int WIDTH = 1136;
    static constexpr int HEIGHT = 640;

    static std::filesystem::path artDirectory() {
        return std::filesystem::path(ORVANE_TEST_FIXTURES) / ".." / ".." / "assets" / "art";
    }

    // `first_scene` replaces the mini game host as the app's first scene (game scene tests).
    explicit MiniGameHarness(std::uint64_t seed = 1, std::function<std::shared_ptr<nubo::Scene>()> first_scene = nullptr)
        : MiniGameHarness(seed, WIDTH, HEIGHT, std::move(first_scene)) {}
    // At another window size in device pixels.
    MiniGameHarness(std::uint64_t seed, int width, int height,
                    std::function<std::shared_ptr<nubo::Scene>()> first_scene = nullptr)
        : HeadlessAppHarness(width, height), width_(width), height_(height) {
        nubo::Random::seed(seed);
        // As the game client does: drawing into bitmaps goes through the vector renderer.
        nubo::CairoRenderer::installAsBitmapDrawer();
        installServices();
        Sharing::resetSharedInstance();
        analytics = std::make_shared<HarnessAnalytics>();
        Analytics::setClient(analytics);
        // The real library, loaded once per test program.
        static bool art_loaded = false;
        auto& art = nubo::ArtLibrary::shared();
        if (!art_loaded || !art.has("Button")) {
            art.clear();
            art.loadDirectory(artDirectory());
            art_loaded = true;
        }
        OrvaneApp::makeFirstScene = [this, first_scene] {
            if (first_scene) return first_scene();
            scene = std::make_shared<HarnessHost>();
            return std::static_pointer_cast<nubo::Scene>(scene);
        };
        startApp();
    }

    ~MiniGameHarness() {
        stopApp();
        Sharing::setExtension(nullptr);
        Sharing::resetSharedInstance();
    }

    // A wave job of the role at that difficulty, kept alive by the harness.
    std::shared_ptr<WaveJob> waveJob(int difficulty = 1, int job_id = 0) {
        auto wave = std::make_shared<Wave>(nullptr, 1);
        waves_.push_back(wave);
        return wave->addJob(Job::jobByID(job_id), difficulty, false);
    }

    // Adds the game as the game scene would (container into the layer, node as a child) and
    // begins it.
    template <class T>
    std::shared_ptr<T> start(int difficulty = 1, int job_id = 0) {
        return start(std::make_shared<T>(), difficulty, job_id);
    }
    template <class T>
    std::shared_ptr<T> start(std::shared_ptr<T> game, int difficulty = 1, int job_id = 0) {
        scene->game = game;
        scene->attach(game, scene->miniGameLayer().get());
        game->begin(scene.get(), waveJob(difficulty, job_id));
        return game;
    }

    // Frames until `done` holds, at most `limit`; true when it held.
    bool framesUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }

    // Raw pointer input in device pixels, as the runtime sends it (mouse = id 0).
    void down(double x, double y, int id = 0) { input(Type::TOUCH_BEGIN, x, y, id); }
    void move(double x, double y, int id = 0) { input(Type::TOUCH_MOVE, x, y, id); }
    void up(double x, double y, int id = 0) { input(Type::TOUCH_END, x, y, id); }

    // Device pixels of a point in an object's local coordinates (a mini game's sprite: the
    // 480 x 320 design area).
    static nubo::Point toDevice(const nubo::DisplayObject& space, double x, double y) {
        return space.localToGlobal({x, y});
    }
    // Device pixels of a point of the nominal stage (568 x 320 here), through the current scene.
    nubo::Point nominalToDevice(double x, double y) const {
        return app->scene()->sprite()->localToGlobal({x, y});
    }

    // A tap: down, a frame, up, a frame (the release reaches the bus on that frame).
    void tapDevice(double x, double y, int frames_between = 1) {
        down(x, y);
        frames(frames_between);
        up(x, y);
        frame();
    }
    void tapAt(const nubo::DisplayObject& space, double x, double y) {
        const auto p = toDevice(space, x, y);
        tapDevice(p.x, p.y);
    }
    void tapAt(const std::shared_ptr<nubo::DisplayContainer>& space, double x, double y) { tapAt(*space, x, y); }
    // Taps the centre of the object; false (and nothing happens) when it is null.
    bool tap(const std::shared_ptr<nubo::DisplayObject>& object) {
        if (!object) return false;
        const auto p = centre(*object);
        tapDevice(p.x, p.y);
        return true;
    }
    bool tap(std::string_view name) { return tap(find(name)); }
    // Taps a button by instance name and lets its action run (one frame after the release).
    bool press(std::string_view name) {
        if (!tap(name)) return false;
        frame();
        return true;
    }

    // A straight drag in device pixels over `steps` frames.
    void dragDevice(nubo::Point from, nubo::Point to, int steps = 6) {
        down(from.x, from.y);
        frame();
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            move(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
            frame();
        }
        up(to.x, to.y);
        frame();
    }
    void dragAt(const nubo::DisplayObject& space, nubo::Point from, nubo::Point to, int steps = 6) {
        dragDevice(toDevice(space, from.x, from.y), toDevice(space, to.x, to.y), steps);
    }

    // The first shown display object with that instance name anywhere on the stage (depth
    // first, topmost last drawn wins ties by being searched from the top), or null.
    std::shared_ptr<nubo::DisplayObject> find(std::string_view name, bool shown_only = true) const {
        return findIn(stage, name, shown_only);
    }
    template <class T>
    std::shared_ptr<T> findAs(std::string_view name, bool shown_only = true) const {
        return std::dynamic_pointer_cast<T>(find(name, shown_only));
    }
    static std::shared_ptr<nubo::DisplayObject> findIn(const std::shared_ptr<nubo::DisplayObject>& root,
                                                       std::string_view name, bool shown_only = true) {
        auto c = std::dynamic_pointer_cast<nubo::DisplayContainer>(root);
        if (!c) return nullptr;
        const auto& kids = c->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            const auto& child = *it;
            if (shown_only && (!child->visible() || child->alpha() < 0.01)) continue;
            if (child->name() == name) return child;
            if (auto hit = findIn(child, name, shown_only)) return hit;
        }
        return nullptr;
    }

    // Draws the vector layer at device pixels into a PNG (empty string on success).
    std::string shot(const std::string& path, std::uint32_t background = 0xFF7FD3F7) {
        nubo::CairoRenderer renderer(width_, height_);
        renderer.setBackground(background);
        nubo::CairoRenderer::installAsBitmapDrawer();
        renderer.render(*stage);
        return renderer.savePng(path);
    }
    // Where a test writes its shots: $ORVANE_SHOT_DIR or the system temp directory.
    static std::string shotPath(const std::string& file) {
        const char* dir = std::getenv("ORVANE_SHOT_DIR");
        return (std::filesystem::path(dir && *dir ? dir : std::filesystem::temp_directory_path().string()) / file)
            .string();
    }

    std::shared_ptr<HarnessAnalytics> analytics;
    std::shared_ptr<HarnessHost> scene;

    const std::vector<bool>& results() const { return scene->results; }

private:
    using Type = nubo::TouchRecord::Type;
    void input(Type type, double x, double y, int id) { app->input({type, {x, y}, id, nubo::Clock::now()}); }

    std::vector<std::shared_ptr<Wave>> waves_;
    int width_, height_;
};

// Takes symbols out of the shared art library for as long as it lives (a game must still end
// without them). Make it after the harness; the next harness loads the whole library again.
class MissingArt {
public:
    explicit MissingArt(const std::vector<std::string>& symbols) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(MiniGameHarness::artDirectory()))
            if (entry.path().extension() == ".json") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::pair<std::string, std::string>> documents;
        for (const auto& file : files) {
            std::ifstream in(file);
            auto doc = nlohmann::json::parse(in);
            for (const auto& name : symbols) doc["symbols"].erase(name);
            documents.emplace_back(file.filename().string(), doc.dump());
        }
        auto& art = nubo::ArtLibrary::shared();
        art.clear();
        art.loadTexts(documents);
        for (const auto& name : symbols) missing_ = missing_ && !art.has(name);
    }
    ~MissingArt() { nubo::ArtLibrary::shared().clear(); }
    MissingArt(const MissingArt&) = delete;
    MissingArt& operator=(const MissingArt&) = delete;

    // Every named symbol is gone while the rest is there.
    bool holds() const { return missing_ && nubo::ArtLibrary::shared().has("Button"); }

private:
    bool missing_ = true;
};

} // namespace orvane::testing
