// The browser entry: the page has mounted the game's files under /game and set the options
// from its address; this makes the game and hands it to the browser's animation frames.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/audio/WebAudio.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/InputScript.h"
#include "nubo/platform/host/Random.h"
#include "nubo/platform/host/RunOptions.h"
#include "nubo/platform/host/SdlRuntime.h"
#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/DataDirectory.h"
#include "nubo/platform/io/UrlOpener.h"
#include "nubo/platform/io/WebUrlOpener.h"
#include "nubo/platform/vector/TextEngine.h"
#include "orvane/app/GameClient.h"
#include "orvane/app/overlays/VolumeControl.h"

namespace {

// The page shows this instead of the game.
void failed(const char* what) {
    std::fprintf(stderr, "orvane: %s\n", what);
    EM_ASM({ if (Module.onGameError) Module.onGameError(UTF8ToString($0)); }, what);
}

} // namespace

int main(int argc, char** argv) {
    const auto options = nubo::RunOptions::parse(argc, argv);
    if (!options.error.empty()) {
        failed(options.error.c_str());
        return 2;
    }
    if (options.seed) nubo::Random::seed(*options.seed);
    if (!options.api_url.empty()) setenv("ORVANE_API_URL", options.api_url.c_str(), 1);
    nubo::AssetLocator::setGameDir("/game");
    // Files the game writes live in memory; the stores keep what lasts in the browser.
    nubo::DataDirectory::setOverride("/data");

    nubo::TextEngine::shared().addFontDirectory("/game/fonts");
    try {
        nubo::ArtLibrary::shared().loadDirectory("/game/art");
    } catch (const std::exception& e) {
        failed(e.what());
        return 1;
    }
    nubo::UrlOpener::setCurrent(std::make_shared<nubo::WebUrlOpener>());

    // The browser calls frames after main has returned: the runtime and the game stay.
    static auto* runtime = new nubo::SdlRuntime(options);
    if (!runtime->open()) {
        failed(runtime->error().c_str());
        return 1;
    }
    // The page asks for a replay (?step=fixed) to compare pictures with a headless run; it
    // writes the input script to this file.
    if (const int stop = EM_ASM_INT({ return Module.replay ? (Module.replay.stop | 0) : -1; }); stop >= 0) {
        constexpr const char* kScript = "/replay-input.txt";
        nubo::InputScript script;
        if (std::filesystem::exists(kScript)) script = nubo::InputScript::load(kScript);
        if (!script.error.empty()) {
            failed(("replay input: " + script.error).c_str());
            return 2;
        }
        runtime->replay(std::move(script), stop);
    }
    if (auto audio = nubo::WebAudio::open("/game/sounds")) nubo::AudioBackend::setCurrent(audio);
    orvane::VolumeControl::applyStored();
    static auto* client = new orvane::GameClient();
    EM_ASM({ if (Module.onGameStarted) Module.onGameStarted(); });
    return runtime->run(*client);
}
