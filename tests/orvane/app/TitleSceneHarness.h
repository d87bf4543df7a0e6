#pragma once

// The title screen headless: the game's app at a chosen size, the real art library, memory
// stores, a scripted backend, a recording browser and analytics. Touches go in as the runtime
// sends them, at the centre of instances found by name.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/host/Random.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/AnalyticsClient.h"
#include "orvane/app/OrvaneApp.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/field/PersonLook.h"
#include "support/HeadlessAppHarness.h"

namespace orvane::testing {

struct TitleAnalytics : AnalyticsClient {
    std::vector<std::string> events;
    std::vector<nlohmann::json> parameters;
    void startSession(const std::string&) override {}
    void endSession() override {}
    void logEvent(const std::string& name, const nlohmann::json& p) override {
        events.push_back(name);
        parameters.push_back(p);
    }
    void startTimedEvent(const std::string&) override {}
    void endTimedEvent(const std::string&) override {}
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& e : events) n += e == name;
        return n;
    }
};

class TitleSceneHarness : public testsupport::HeadlessAppHarness {
public:
    // Device pixels; the nominal stage is 480 x 320 at 480 x 320 and 568 x 320 at 1136 x 640.
    // `unreadable_progress`: the progress store stands in for a file that could not be read.
    explicit TitleSceneHarness(int width = 1136, int height = 640, int unlock_level = 0,
                               bool unreadable_progress = false)
        : HeadlessAppHarness(width, height) {
        nubo::Random::seed(3);
        if (unreadable_progress) stores[Unlocks::STORE_NAME] = nubo::MemoryKeyValueStore::standIn();
        if (unlock_level > 0) store(Unlocks::STORE_NAME).set("unlock_level", unlock_level);
        installServices();
        analytics = std::make_shared<TitleAnalytics>();
        Analytics::setClient(analytics);
        PersonLook::resetShared();
        auto& art = nubo::ArtLibrary::shared();
        if (!art.has("TitleClip")) {
            art.clear();
            art.loadDirectory(std::filesystem::path(ORVANE_TEST_FIXTURES) / ".." / ".." / "assets" / "art");
        }
        OrvaneApp::makeFirstScene = [this] {
            title = std::make_shared<TitleScene>();
            return title;
        };
        startApp();
        frame();
    }

    ~TitleSceneHarness() {
        stopApp();
        title.reset();
        PersonLook::resetShared();
    }

    using Type = nubo::TouchRecord::Type;
    void input(Type type, double x, double y) { app->input({type, {x, y}, 0, nubo::Clock::now()}); }
    // Down, a frame, up, then frames enough for the button's action (it runs a frame later).
    void tapDevice(nubo::Point p) {
        input(Type::TOUCH_BEGIN, p.x, p.y);
        frame();
        input(Type::TOUCH_END, p.x, p.y);
        frames(2);
    }
    bool tap(const std::shared_ptr<nubo::DisplayObject>& object) {
        if (!object) return false;
        tapDevice(centre(*object));
        return true;
    }
    bool tap(std::string_view name) { return tap(find(name)); }
    void drag(nubo::Point from, nubo::Point to, int steps, double ms_per_step) {
        input(Type::TOUCH_BEGIN, from.x, from.y);
        frame();
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            clock->advance(ms_per_step);
            input(Type::TOUCH_MOVE, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
            frame();
        }
        input(Type::TOUCH_END, to.x, to.y);
        frame();
    }

    // The topmost shown object of that name on the stage, or null.
    std::shared_ptr<nubo::DisplayObject> find(std::string_view name) const { return findIn(stage, name); }
    template <class T>
    std::shared_ptr<T> findAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(find(name));
    }
    static std::shared_ptr<nubo::DisplayObject> findIn(const std::shared_ptr<nubo::DisplayObject>& root,
                                                       std::string_view name) {
        auto c = std::dynamic_pointer_cast<nubo::DisplayContainer>(root);
        if (!c) return nullptr;
        const auto& kids = c->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            const auto& child = *it;
            if (!child->visible() || child->alpha() < 0.01) continue;
            if (auto found = findIn(child, name)) return found;
            if (child->name() == name) return child;
        }
        return nullptr;
    }

    std::shared_ptr<TitleAnalytics> analytics;
    std::shared_ptr<TitleScene> title;
};

} // namespace orvane::testing
