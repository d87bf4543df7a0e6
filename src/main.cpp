// The desktop entry: reads the options, makes the game and runs it in a window or headless.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "nubo/platform/AssetLocator.h"
#include "nubo/platform/AudioBackend.h"
#include "nubo/platform/Clip.h"
#include "nubo/platform/DataDirectory.h"
#include "nubo/platform/DiagnosticOutput.h"
#include "nubo/platform/HeadlessRunner.h"
#include "nubo/platform/Host.h"
#include "nubo/platform/Random.h"
#include "nubo/platform/RunOptions.h"
#include "nubo/platform/RuntimeClient.h"
#include "nubo/platform/SdlAudio.h"
#include "nubo/platform/SdlRuntime.h"
#include "nubo/platform/Stage.h"
#include "nubo/platform/TestSceneClient.h"
#include "orvane/app/OrvaneApp.h"

namespace {

// The game seen from the runtime loop: raw events into the app, frames, and its picture.
class GameClient final : public nubo::RuntimeClient {
public:
    GameClient() {
        const auto size = nubo::Host::current().fullScreenSize();
        stage_ = std::make_shared<nubo::Stage>(size.width, size.height);
        stage_->setFullScreenSize(size.width, size.height);
        app_.start(stage_);
    }
    ~GameClient() override { app_.dispose(); }

    void rawInput(const nubo::RawInput& in) override {
        using Kind = nubo::App::RawInput::Kind;
        nubo::App::RawInput raw;
        const bool mouse = in.id == 0;
        switch (in.kind) {
        case nubo::RawInput::Kind::Down: raw.kind = mouse ? Kind::MouseDown : Kind::TouchBegin; break;
        case nubo::RawInput::Kind::Up: raw.kind = mouse ? Kind::MouseUp : Kind::TouchEnd; break;
        case nubo::RawInput::Kind::Move: raw.kind = mouse ? Kind::MouseMove : Kind::TouchMove; break;
        }
        raw.x = in.x;
        raw.y = in.y;
        raw.id = in.id;
        app_.input(raw);
    }
    void activate() override { app_.activate(); }
    void deactivate() override { app_.deactivate(); }
    void backKey() override { app_.backKey(); }
    void frameEvent() override {
        app_.frame();
        nubo::Clip::advanceAll(*stage_);
    }
    nubo::VectorFrame vectorLayer(int, int) override {
        // The vector layer joins here once the display list has a renderer.
        return {};
    }

private:
    std::shared_ptr<nubo::Stage> stage_;
    orvane::OrvaneApp app_;
};

std::unique_ptr<nubo::RuntimeClient> makeClient(const nubo::RunOptions& o) {
    if (o.test_scene) return std::make_unique<nubo::TestSceneClient>(o.width, o.height);
    return std::make_unique<GameClient>();
}

} // namespace

int main(int argc, char** argv) {
    const auto options = nubo::RunOptions::parse(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "orvane: %s\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(nubo::RunOptions::usage(argc > 0 ? "orvane" : "orvane").c_str(), stdout);
        return 0;
    }
    if (options.seed) nubo::Random::seed(*options.seed);
    // The services read these when they start, after this point.
    if (!options.data_dir.empty()) {
        nubo::DataDirectory::setOverride(options.data_dir);
        setenv("ORVANE_DATA_DIR", options.data_dir.c_str(), 1);
    }
    if (!options.api_url.empty()) setenv("ORVANE_API_URL", options.api_url.c_str(), 1);

    if (options.headless) {
        nubo::HeadlessRunner runner(options);
        if (!runner.prepare()) {
            std::fprintf(stderr, "orvane: %s\n", runner.error().c_str());
            return 2;
        }
        auto client = makeClient(options);
        return runner.run(*client);
    }

    nubo::SdlRuntime runtime(options);
    if (!runtime.open()) {
        std::fprintf(stderr, "orvane: %s\n", runtime.error().c_str());
        return 1;
    }
    if (auto audio = nubo::SdlAudio::open(nubo::AssetLocator::gameDir() / "sounds")) nubo::AudioBackend::setCurrent(audio);
    auto client = makeClient(options);
    if (auto* scene = dynamic_cast<nubo::TestSceneClient*>(client.get()))
        scene->on_square_moved = [&runtime](int x, int y) { runtime.probePixel(x, y); };
    const int status = runtime.run(*client);
    client.reset();
    nubo::AudioBackend::setCurrent(nullptr);
    return status;
}
