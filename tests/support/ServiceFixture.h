/*
 * Swaps the process-wide hooks of the services for test doubles before each test and takes them
 * out again afterwards. SetUp installs the doubles first and then resets the shared service
 * instances; the fixture keeps its own pointers to the doubles, so a test can inspect or drive
 * what the services use. Two hooks capture the fixture itself, so they must not outlive it.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/io/UrlOpener.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/app/OrvaneApp.h"
#include "orvane/app/services/Query.h"
#include "orvane/app/services/Settings.h"
#include "orvane/app/services/Sharing.h"
#include "orvane/app/services/Unlocks.h"
#include "support/ScriptedTransport.h"

namespace testsupport {

// Fresh services for each test: memory stores, a scripted transport, a recording browser,
// no analytics, the desktop platform and a wall clock the test moves.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stores.clear();
        // Opening a name again through the factory replaces its entry, so the map holds the newest
        // store.
        nubo::KeyValueStore::setFactory([this](const std::string& name) {
            auto s = std::make_shared<nubo::MemoryKeyValueStore>();
            stores[name] = s;
            return s;
        });
        orvane::Settings settings;
        settings.api_url = "http://api.test/";
        settings.request_log = false;
        orvane::Settings::setCurrent(settings);
        transport = std::make_shared<ScriptedTransport>();
        orvane::Query::setTransport(transport);
        browser = std::make_shared<nubo::RecordingUrlOpener>();
        nubo::UrlOpener::setCurrent(browser);
        orvane::Analytics::setClient(nullptr);
        orvane::OrvaneApp::setPlatformFlags(false, false);
        clock_ms = 1'700'000'000'000.0;
        // Reads clock_ms at every call: after a test adds 60'000, the next call returns
        // 1'700'000'060'000.
        orvane::Leaderboard::wallClock = [this] { return clock_ms; };
        orvane::Leaderboard::resetSharedInstance();
        orvane::Unlocks::resetSharedInstance();
        orvane::Sharing::resetSharedInstance();
    }

    void TearDown() override {
        orvane::Leaderboard::resetSharedInstance();
        orvane::Unlocks::resetSharedInstance();
        orvane::Sharing::setExtension(nullptr);
        orvane::Sharing::resetSharedInstance();
        orvane::Query::setTransport(nullptr);
        nubo::UrlOpener::setCurrent(nullptr);
        // The lambda holds this fixture's address, and gtest destroys the fixture after TearDown.
        orvane::Leaderboard::wallClock = nullptr;
        nubo::KeyValueStore::setFactory(nullptr);
    }

    // The store of that name, made now if nobody opened it yet.
    nubo::MemoryKeyValueStore& store(const std::string& name) {
        // Called for its side effect: the factory fills the map, and at() throws if the name has
        // no entry.
        nubo::KeyValueStore::named(name);
        return *stores.at(name);
    }

    std::map<std::string, std::shared_ptr<nubo::MemoryKeyValueStore>> stores;
    std::shared_ptr<ScriptedTransport> transport;
    std::shared_ptr<nubo::RecordingUrlOpener> browser;
    double clock_ms = 0;
};

} // namespace testsupport
