#include "nubo/simple/App.h"

#include "nubo/platform/host/Host.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Button.h"

namespace nubo {

namespace {
App* g_app = nullptr;
ScreenFit& sharedScreen() {
    static ScreenFit fit;
    return fit;
}
} // namespace

App::App()
    : event_handler_(std::make_unique<EventHandler>()),
      enter_frame_(std::make_shared<FrameDispatch>()),
      root_(std::make_shared<DisplayContainer>()) {
    g_app = this;
    Host::current().setPointerToChildren(false);
}

App::~App() {
    dispose();
    if (g_app == this) g_app = nullptr;
}

App* App::sharedInstance() { return g_app; }

const ScreenFit& App::screen() { return sharedScreen(); }

ScreenFit App::getScreenFit(const std::shared_ptr<Stage>& stage) {
    return ScreenFit::forStage(stage, true, 480, 270, std::vector<double>{1, 1.5, 2, 4});
}

void App::start(std::shared_ptr<Stage> stage) {
    if (started_ || !stage) return;
    started_ = true;
    stage_ = std::move(stage);
    stage_->addChild(root_);
    sharedScreen() = getScreenFit(stage_);
    // A release arrives in step 1 of a frame, before this frame's tick, so two ticks put
    // every button action in step 2 of the next frame.
    std::weak_ptr<FrameDispatch> scheduler = enter_frame_;
    Button::delayedCallbackFunction = [scheduler](Button::Action action) {
        if (auto d = scheduler.lock()) d->inFrames(2, std::move(action));
    };
    listening_ = true;
    begin();
}

void App::setScene(std::shared_ptr<Scene> scene) {
    if (auto old = std::move(scene_)) {
        scene_ = nullptr;
        old->dispose();
    }
    if (!scene) return;
    scene_ = scene;
    root_->addChild(scene->sprite());
    scene->addedToApp(*this, screen());
}

void App::onFrame() {
    event_handler_->dispatchDeferred(EventDispatch::sharedInstance());
    if (auto d = enter_frame_) d->tick();
    if (auto s = scene_) s->onFrame();
}

void App::frame() {
    if (listening_) onFrame();
}

void App::input(const TouchRecord& touch) {
    if (listening_) event_handler_->deferTouch(touch);
}

void App::setPointerToChildren(bool on) {
    pointer_to_children_ = on;
    Host::current().setPointerToChildren(on);
}

void App::dispose() {
    setScene(nullptr);
    listening_ = false;
}

} // namespace nubo
