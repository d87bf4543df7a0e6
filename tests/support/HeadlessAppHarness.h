#pragma once

// The game's app headless for tests: a scripted clock, a headless desktop host, silent sound,
// recorded diagnostics and memory stores; on request the services too (test settings, a scripted
// backend, a recording browser, a fixed wall clock). A harness built on it installs its own
// first scene and analytics, then starts the app. Everything installed is undone on destruction,
// so the next test starts clean.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/host/HeadlessHost.h"
#include "nubo/platform/io/KeyValueStore.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/io/UrlOpener.h"
#include "nubo/platform/io/UserPreferences.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/app/OrvaneApp.h"
#include "orvane/app/services/Query.h"
#include "orvane/app/services/Settings.h"
#include "orvane/app/services/Unlocks.h"
#include "support/ScriptedTransport.h"

namespace testsupport {

class HeadlessAppHarness {
public:
    // Device pixels of the host; the stage takes the same size unless start() is told otherwise.
    HeadlessAppHarness(int width, int height) : width_(width), height_(height) {
        nubo::EventDispatch::resetShared();
        // The player's real preferences are never read or written by a test.
        prefs_dir = std::filesystem::temp_directory_path() /
                    ("orvane_prefs_" + std::to_string(::getpid()) + "_" + std::to_string(++harnesses_made_));
        std::filesystem::remove_all(prefs_dir);
        nubo::UserPreferences::setDirectoryOverride(prefs_dir);
        clock = std::make_shared<nubo::ManualClock>(1000);
        nubo::Clock::setCurrent(clock);
        host = std::make_shared<nubo::HeadlessHost>(width, height, "Desktop");
        nubo::Host::setCurrent(host);
        audio = std::make_shared<nubo::HeadlessAudio>();
        nubo::AudioBackend::setCurrent(audio);
        nubo::Sounds::resetShared();
        output = std::make_shared<nubo::RecordingOutput>();
        nubo::DiagnosticOutput::setCurrent(output);
        nubo::KeyValueStore::setFactory([this](const std::string& name) {
            auto& s = stores[name];
            if (!s) s = std::make_shared<nubo::MemoryKeyValueStore>();
            return s;
        });
    }

    ~HeadlessAppHarness() {
        stopApp();
        if (services_) {
            orvane::Query::setTransport(nullptr);
            nubo::UrlOpener::setCurrent(nullptr);
        }
        orvane::Unlocks::resetSharedInstance();
        nubo::KeyValueStore::setFactory(nullptr);
        nubo::Sounds::resetShared();
        nubo::AudioBackend::setCurrent(nullptr);
        nubo::Host::setCurrent(nullptr);
        nubo::DiagnosticOutput::setCurrent(nullptr);
        nubo::Clock::setCurrent(nullptr);
        nubo::EventDispatch::resetShared();
        nubo::UserPreferences::setDirectoryOverride({});
        std::error_code ec;
        std::filesystem::remove_all(prefs_dir, ec);
    }

    HeadlessAppHarness(const HeadlessAppHarness&) = delete;
    HeadlessAppHarness& operator=(const HeadlessAppHarness&) = delete;

    // The store of that name, made now if nobody opened it yet.
    nubo::MemoryKeyValueStore& store(const std::string& name) {
        nubo::KeyValueStore::named(name);
        return *stores.at(name);
    }

    // One runtime frame: 1/30 s on the clock, the logic frame, then playing clips move on.
    void frame() {
        clock->advance(1000.0 / 30.0);
        app->frame();
        nubo::Clip::advanceAll(*stage);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // The centre of what an object draws, in device pixels.
    static nubo::Point centre(const nubo::DisplayObject& object) {
        const auto b = object.getBounds(nullptr);
        return {b.x + b.width / 2, b.y + b.height / 2};
    }

    std::filesystem::path prefs_dir;
    std::shared_ptr<nubo::ManualClock> clock;
    std::shared_ptr<nubo::HeadlessHost> host;
    std::shared_ptr<nubo::HeadlessAudio> audio;
    std::shared_ptr<nubo::RecordingOutput> output;
    std::map<std::string, std::shared_ptr<nubo::MemoryKeyValueStore>> stores;
    std::shared_ptr<ScriptedTransport> transport;
    std::shared_ptr<nubo::RecordingUrlOpener> browser;
    std::shared_ptr<nubo::Stage> stage;
    std::unique_ptr<orvane::OrvaneApp> app;

protected:
    static inline int harnesses_made_ = 0;
    // Settings pointing at a test backend, answered by hand; a browser that only records; a
    // fixed wall clock for the leaderboard; fresh unlocks.
    void installServices() {
        services_ = true;
        orvane::Settings settings;
        settings.api_url = "http://api.test/";
        settings.request_log = false;
        orvane::Settings::setCurrent(settings);
        transport = std::make_shared<ScriptedTransport>();
        orvane::Query::setTransport(transport);
        browser = std::make_shared<nubo::RecordingUrlOpener>();
        nubo::UrlOpener::setCurrent(browser);
        orvane::Leaderboard::wallClock = [] { return 1'700'000'000'000.0; };
        orvane::Leaderboard::resetSharedInstance();
        orvane::Unlocks::resetSharedInstance();
    }

    // A stage of that size, full screen, and the app started on it.
    void startApp() { startApp(width_, height_); }
    void startApp(int width, int height) {
        stage = std::make_shared<nubo::Stage>(width, height);
        stage->setFullScreenSize(width, height);
        app = std::make_unique<orvane::OrvaneApp>();
        app->start(stage);
    }

    // Disposes the app and clears what it may call into; the platform stays until destruction.
    void stopApp() {
        if (app) app->dispose();
        app.reset();
        orvane::OrvaneApp::makeFirstScene = nullptr;
        nubo::Button::delayedCallbackFunction = nullptr;
        orvane::Analytics::setClient(nullptr);
        if (services_) {
            orvane::Leaderboard::resetSharedInstance();
            orvane::Leaderboard::wallClock = nullptr;
        }
    }

private:
    int width_, height_;
    bool services_ = false;
};

} // namespace testsupport
