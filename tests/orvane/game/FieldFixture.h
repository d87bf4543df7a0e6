/*
 * Gives field tests a prepared set of shared services and takes them down again afterwards. SetUp
 * seeds the random source, swaps in silent recording audio, resets the shared sounds and looks,
 * and then builds and loads the sprite sheet. The sheet and the animation table are generated from
 * loops, so their region names and frame lists come from code and not from art files. Tests then
 * read back what happened through the audio object, which the audio backend shares with the
 * fixture.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Resources.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/field/PersonLook.h"
#include "support/ServiceFixture.h"

// A tiny in-memory sheet holding every region the field asks for (minus any left out on
// purpose), the people's animation table, recording audio and a fresh progress store.
class FieldFixture : public testsupport::ServiceFixture {
protected:
    // Builds 855 names: 15 fixed ones, 15 desks, 17 explosion frames, 8 confetti pieces, and 5
    // animations of 10 frames with one legs and 15 body textures per frame (5 x 10 x 16 = 800).
    // Person names come from PersonLook itself, so the sheet follows its naming.
    static std::vector<std::string> fieldRegionNames() {
        std::vector<std::string> names = {"background_right", "background_left", "street", "Field_text01",
                                          "Field_text02", "Field_text03", "building", "shadow_building",
                                          "bin", "tree", "shadow_character", "duck", "DeskShadow_01",
                                          "Glow_01", "WhiteFlash"};
        for (int i = 1; i <= 15; ++i) names.push_back("Desk_" + orvane::PersonLook::twoDigits(i));
        for (int i = 1; i <= 17; ++i) names.push_back("Explosion_" + orvane::PersonLook::twoDigits(i));
        for (int i = 1; i <= 8; ++i) names.push_back("Confetti" + std::to_string(i));
        for (const char* a : {"Walk", "Happy", "Sad", "Idle01", "Idle02"}) {
            for (int f = 1; f <= 10; ++f) {
                names.push_back(orvane::PersonLook::legsTexture(a, f));
                for (int c = 1; c <= 15; ++c) names.push_back(orvane::PersonLook::bodyTexture(a, c, f));
            }
        }
        return names;
    }

    static std::string animationTable() {
        // Expands (frame, times) pairs into one entry per tick: {{1, 2}, {2, 2}} becomes 1, 1, 2,
        // 2.
        auto rep = [](std::vector<std::pair<int, int>> runs) {
            std::vector<int> out;
            for (auto [frame, times] : runs)
                for (int i = 0; i < times; ++i) out.push_back(frame);
            return out;
        };
        nlohmann::json t;
        t["Walk_legs"] = t["Walk_body"] = rep({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}});
        t["Happy_legs"] = t["Happy_body"] = rep({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}});
        t["Sad_legs"] = t["Sad_body"] = rep({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}});
        t["Idle01_legs"] = rep({{1, 26}});
        // Legs and body of one animation must expand to equal lengths to stay in step: 26 entries
        // each for Idle01, 44 each for Idle02.
        t["Idle01_body"] = rep({{1, 3}, {2, 3}, {3, 14}, {2, 3}, {1, 3}});
        t["Idle02_legs"] = rep({{1, 12}, {2, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 5}, {1, 9}});
        t["Idle02_body"] = rep({{1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 24}, {5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 1}});
        return t.dump();
    }

    void installSheet(const std::set<std::string>& leave_out = {}) {
        nlohmann::json table = nlohmann::json::array();
        for (const auto& n : fieldRegionNames()) {
            if (leave_out.count(n)) continue;
            // All regions get the same box and the full uv range, so they differ by name alone.
            table.push_back({{"name", n}, {"xy", {-5, -10, 5, 0}}, {"uv", {0, 0, 1, 1}}});
        }
        auto& store = orvane::Resources::sharedInstance();
        // The image is stored under the sheet name plus this suffix, the region table under the
        // bare name. Change the suffix and the "fieldtestx1" key together.
        orvane::Resources::image_suffix = "x1";
        auto png = std::make_shared<nubo::PngImage>();
        png->width = png->height = 10;
        // The pixel count must equal width times height, here 10 x 10.
        png->pixels.assign(100, 0xff336699u);
        store.put("fieldtestx1", png);
        store.put("fieldtest", bytes(table.dump()));
        store.put("animation", bytes(animationTable()));
        nubo::ScreenFit fit;
        // With both scales at 1 and a viewport as large as the stage, one stage unit is one pixel.
        fit.asset_scale_factor = fit.display_scale_factor = 1;
        fit.nominal_stage_width = W;
        fit.nominal_stage_height = H;
        fit.viewport = {0, 0, W, H};
        orvane::GpuManager::launch(fit, store, [] {});
        orvane::GpuManager::loadSpriteSheet("fieldtest", store);
    }

    // The sheet goes in last, after the base class and the resets have run.
    void SetUp() override {
        nubo::Random::seed(7);
        audio = std::make_shared<nubo::HeadlessAudio>();
        nubo::AudioBackend::setCurrent(audio);
        nubo::Sounds::resetShared();
        ServiceFixture::SetUp();
        orvane::PersonLook::resetShared();
        installSheet();
    }

    void TearDown() override {
        orvane::GpuManager::setScene(nullptr);
        orvane::PersonLook::resetShared();
        nubo::Sounds::resetShared();
        ServiceFixture::TearDown();
    }

    // Climbs the progress store to the given level.
    void setUnlockLevel(int level) {
        store(orvane::Unlocks::STORE_NAME).set("unlock_level", level);
        // Drops the shared instance so that the next use builds one after the new level was
        // written.
        orvane::Unlocks::resetSharedInstance();
    }

    int count(const std::string& sound) const {
        int n = 0;
        // Counts exact name matches; the comparison adds 1 or 0.
        for (const auto& name : audio->playedNames()) n += name == sound;
        return n;
    }

    // Copies the characters without a terminating null; empty text gives an empty buffer.
    static std::shared_ptr<const orvane::Resources::Bytes> bytes(const std::string& text) {
        return std::make_shared<const orvane::Resources::Bytes>(text.begin(), text.end());
    }

    static constexpr double W = 568;
    static constexpr double H = 320;
    // Typed as HeadlessAudio, not as the backend interface, so that tests can ask for the played
    // names.
    std::shared_ptr<nubo::HeadlessAudio> audio;
};
