// The desktop entry: reads the options, makes the game and runs it in a window or headless.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/io/DataDirectory.h"
#include "nubo/platform/io/HttpTransport.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/HeadlessRunner.h"
#include "nubo/platform/host/Host.h"
#include "nubo/platform/host/Random.h"
#include "nubo/platform/host/RunOptions.h"
#include "nubo/platform/host/RuntimeClient.h"
#include "nubo/platform/audio/SdlAudio.h"
#include "nubo/platform/host/SdlRuntime.h"
#include "nubo/platform/host/TestSceneClient.h"
#include "nubo/platform/vector/TextEngine.h"
#include "orvane/app/GameClient.h"
#include "orvane/app/overlays/VolumeControl.h"

namespace {

std::unique_ptr<nubo::RuntimeClient> makeClient(const nubo::RunOptions& o) {
    if (o.test_scene) return std::make_unique<nubo::TestSceneClient>(o.width, o.height);
    return std::make_unique<orvane::GameClient>();
}

} // namespace

int main(int argc, char** argv) {
    const auto options = nubo::RunOptions::parse(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "orvane: %s\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(nubo::RunOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orvane %s\n", ORVANE_VERSION);
        return 0;
    }
    if (options.seed) nubo::Random::seed(*options.seed);
    // The services read these when they start, after this point.
    if (!options.data_dir.empty()) nubo::DataDirectory::setOverride(options.data_dir);
    if (!options.api_url.empty()) setenv("ORVANE_API_URL", options.api_url.c_str(), 1);
    // The network is not needed before the title shows; libcurl is opened after it.
    nubo::HttpTransport::startingUp();

    // A broken art library stops the start with the loader's message; the game cannot draw without it.
    if (!options.test_scene) {
        // The fonts shipped with the game come first, so text looks the same on every machine.
        if (const auto fonts = nubo::AssetLocator::gameDir() / "fonts"; std::filesystem::is_directory(fonts))
            nubo::TextEngine::shared().addFontDirectory(fonts.string());
        try {
            const auto art = nubo::AssetLocator::gameDir() / "art";
            // Files are read as their symbols are first asked for; the title needs a few.
            nubo::ArtLibrary::shared().openDirectory(std::filesystem::is_directory(art) ? art
                                                     : std::filesystem::path(ORVANE_SOURCE_ASSETS) / "art");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvane: %s\n", e.what());
            return 1;
        }
    }

    if (options.headless) {
        nubo::HeadlessRunner runner(options);
        nubo::HeadlessRunner::stopOnSignals();
        if (!runner.prepare()) {
            std::fprintf(stderr, "orvane: %s\n", runner.error().c_str());
            return 2;
        }
        orvane::VolumeControl::applyStored();
        auto client = makeClient(options);
        return runner.run(*client);
    }

    nubo::SdlRuntime runtime(options);
    if (!runtime.open()) {
        std::fprintf(stderr, "orvane: %s\n", runtime.error().c_str());
        return 1;
    }
    if (auto audio = nubo::SdlAudio::open(nubo::AssetLocator::gameDir() / "sounds")) nubo::AudioBackend::setCurrent(audio);
    orvane::VolumeControl::applyStored();
    auto client = makeClient(options);
    if (auto* scene = dynamic_cast<nubo::TestSceneClient*>(client.get()))
        scene->on_square_moved = [&runtime](int x, int y) { runtime.probePixel(x, y); };
    const int status = runtime.run(*client);
    client.reset();
    nubo::AudioBackend::setCurrent(nullptr);
    return status;
}
