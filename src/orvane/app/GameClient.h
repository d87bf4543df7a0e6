#pragma once

#include <memory>

#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/platform/host/RuntimeClient.h"
#include "nubo/platform/display/Stage.h"
#include "orvane/app/OrvaneApp.h"

namespace orvane {

// The game as the runtime loop (window or headless) sees it: raw pointer events, application
// events and frame events go to OrvaneApp; the stage is drawn as the vector layer. Made after
// the runtime has installed its host, whose screen size becomes the stage's.
class GameClient final : public nubo::RuntimeClient {
public:
    GameClient();
    ~GameClient() override;

    void touch(const nubo::TouchRecord& touch) override;
    void activate() override;
    void deactivate() override;
    void backKey() override;
    void keyDown(int key_code) override;
    void textInput(const std::string& utf8) override;
    void wheel(double lines, double x, double y) override;
    void resized(int width, int height) override;
    void frameEvent() override;
    nubo::VectorFrame vectorLayer(int width, int height) override;

    OrvaneApp& app() { return app_; }
    const std::shared_ptr<nubo::Stage>& stage() const { return stage_; }
    const nubo::CairoRenderer& vectorRenderer() const { return renderer_; }

private:
    std::shared_ptr<nubo::Stage> stage_;
    nubo::CairoRenderer renderer_;
    OrvaneApp app_;
    int pending_width_ = 0;
    int pending_height_ = 0;
};

} // namespace orvane
