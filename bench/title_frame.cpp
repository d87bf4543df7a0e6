// One title-screen frame at 1136 x 640 on the software path: the game itself (baked sheets, the
// real art library) after the loading scene has handed over to the title, 20 walkers, two
// clouds and the bird on the move, timed from the logic frame to the composed picture of both
// layers.
//
//   bench_title_frame [--game DIR] [--frames N] [--shot FILE.png]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/io/DataDirectory.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/vector/FrameComposer.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/host/HeadlessHost.h"
#include "nubo/platform/io/KeyValueStore.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/host/Random.h"
#include "nubo/platform/vector/TextEngine.h"
#include "orvane/app/GameClient.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Settings.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/game/field/TitleField.h"

namespace {

constexpr int kW = 1136, kH = 640;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path game;
    int frames = 600;
    std::string shot;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--game") game = argv[i + 1];
        else if (a == "--frames") frames = std::max(10, std::atoi(argv[i + 1]));
        else if (a == "--shot") shot = argv[i + 1];
    }
    if (!game.empty()) nubo::AssetLocator::setGameDir(game);
    // Fonts and art as the game loads them: the baked copy, else the source tree's library.
    if (const auto fonts = nubo::AssetLocator::gameDir() / "fonts"; std::filesystem::is_directory(fonts))
        nubo::TextEngine::shared().addFontDirectory(fonts.string());
    auto art = nubo::AssetLocator::gameDir() / "art";
    if (!std::filesystem::is_directory(art)) art = std::filesystem::path(__FILE__).parent_path() / ".." / "assets" / "art";
    nubo::ArtLibrary::shared().loadDirectory(art);
    nubo::Random::seed(11);
    auto clock = std::make_shared<nubo::ManualClock>(1000);
    nubo::Clock::setCurrent(clock);
    nubo::Host::setCurrent(std::make_shared<nubo::HeadlessHost>(kW, kH, "Desktop"));
    nubo::AudioBackend::setCurrent(std::make_shared<nubo::HeadlessAudio>());
    nubo::DiagnosticOutput::setCurrent(std::make_shared<nubo::RecordingOutput>());
    nubo::KeyValueStore::setFactory([](const std::string&) { return std::make_shared<nubo::MemoryKeyValueStore>(); });
    // Nobody listens on port 9: the backend's requests fail at once and stay on this machine.
    orvane::Settings settings = orvane::Settings::current();
    settings.api_url = "http://127.0.0.1:9/api/";
    settings.request_log = false;
    orvane::Settings::setCurrent(settings);

    nubo::FrameComposer composer(kW, kH);
    auto client = std::make_unique<orvane::GameClient>();
    auto title = [&] { return std::dynamic_pointer_cast<orvane::TitleScene>(client->app().scene()); };
    // The loading scene reads the files in the background; give it real time.
    for (int i = 0; i < 3000 && !title(); ++i) {
        clock->advance(1000.0 / 30.0);
        client->frameEvent();
        composer.compose(client.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!title()) {
        std::fprintf(stderr, "bench_title_frame: the title screen never opened (game dir %s)\n",
                     nubo::AssetLocator::gameDir().string().c_str());
        return 1;
    }
    // Past the overlays' and the bird's first moves.
    for (int i = 0; i < 30; ++i) {
        clock->advance(1000.0 / 30.0);
        client->frameEvent();
        composer.compose(client.get());
    }
    std::vector<double> all, logic;
    for (int i = 0; i < frames; ++i) {
        clock->advance(1000.0 / 30.0);
        const auto t0 = std::chrono::steady_clock::now();
        client->frameEvent();
        const auto t1 = std::chrono::steady_clock::now();
        composer.compose(client.get());
        const auto t2 = std::chrono::steady_clock::now();
        all.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        logic.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const auto& field = title()->titleField();
    std::printf("title frame %dx%d, %zu walkers, %d frames: median %.2f ms, p99 %.2f ms (logic median %.3f ms)\n", kW, kH,
                field ? field->people().size() : 0, frames, percentile(all, 0.5), percentile(all, 0.99),
                percentile(logic, 0.5));
    if (!shot.empty()) {
        const auto error = composer.savePng(shot);
        if (!error.empty()) std::fprintf(stderr, "bench_title_frame: %s\n", error.c_str());
    }
    client.reset();
    orvane::GpuManager::setScene(nullptr);
    nubo::AudioBackend::setCurrent(nullptr);
    nubo::Host::setCurrent(nullptr);
    nubo::Clock::setCurrent(nullptr);
    return 0;
}
