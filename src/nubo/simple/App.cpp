/*
 * Connects the runtime's frames, touches, keys and wheel turns to the current scene and the event
 * bus. start() puts the root and the focus ring on the stage, picks the screen fit and opens the
 * entry points, which do nothing until then and again after dispose(). Touches wait in the event
 * handler until the next onFrame, while keys and wheel turns are dispatched at once. The screen
 * fit is shared by the whole process.
 */
#include "nubo/simple/App.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "nubo/platform/host/Host.h"
#include "nubo/simple/Scene.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/KeyPress.h"

namespace nubo {

namespace {
App* g_app = nullptr;
ScreenFit& sharedScreen() {
    static ScreenFit fit;
    return fit;
}

// "orvane::TitleScene" -> "title": the scene's class, as the host reports it.
std::string sceneKind(const Scene& scene) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(scene).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(scene).name();
    // The demangler allocates its buffer with malloc, so it is released with free; on failure the
    // pointer is null, which free accepts.
    std::free(demangled);
    if (const auto colon = name.rfind(':'); colon != std::string::npos) name = name.substr(colon + 1);
    // The length test keeps a class named just "Scene" from ending up with an empty name.
    if (name.size() > 5 && name.ends_with("Scene")) name.resize(name.size() - 5);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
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
    // A newer App may have taken the pointer since, and must keep it.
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
    // Added after the root so that the ring is drawn over the scenes.
    stage_->addChild(key_focus_.ring());
    sharedScreen() = getScreenFit(stage_);
    // A release arrives in step 1 of a frame, before this frame's tick, so two ticks put
    // every button action in step 2 of the next frame.
    std::weak_ptr<FrameDispatch> scheduler = enter_frame_;
    // The hook is static and can outlive this App, so it holds the scheduler weakly and drops the
    // action once that is gone.
    Button::delayedCallbackFunction = [scheduler](Button::Action action) {
        if (auto d = scheduler.lock()) d->inFrames(2, std::move(action));
    };
    listening_ = true;
    begin();
}

void App::setScreen(const ScreenFit& fit) { sharedScreen() = fit; }

void App::refit() {
    if (!started_ || !stage_) return;
    screenChanged(getScreenFit(stage_));
}

void App::screenChanged(const ScreenFit& fit) { setScreen(fit); }

void App::setScene(std::shared_ptr<Scene> scene) {
    // The old scene is detached before its dispose runs, so scene() returns null meanwhile and the
    // two scenes do not overlap.
    if (auto old = std::move(scene_)) {
        scene_ = nullptr;
        old->dispose();
    }
    if (!scene) return;
    scene_ = scene;
    root_->addChild(scene->sprite());
    // The sprite is already on the root and scene_ is set, so an override can rely on both.
    scene->addedToApp(*this, screen());
    Host::current().sceneShown(sceneKind(*scene));
}

void App::onFrame() {
    event_handler_->dispatchDeferred(EventDispatch::sharedInstance());
    if (auto d = enter_frame_) d->tick();
    // The local copy keeps the scene alive if it replaces itself during its own frame.
    if (auto s = scene_) s->onFrame();
    key_focus_.update(EventDispatch::sharedInstance().get());
}

void App::frame() {
    if (listening_) onFrame();
}

void App::input(const TouchRecord& touch) {
    if (!listening_) return;
    // The pointer is in use again: the keyboard focus ring goes until the next key.
    if (touch.type == TouchRecord::Type::TOUCH_BEGIN) key_focus_.hide();
    event_handler_->deferTouch(touch);
}

bool App::keyDown(int code) {
    if (!listening_) return false;
    auto bus = EventDispatch::sharedInstance();
    KeyPress press{code};
    bus->dispatch(KeyPress::EVENT, &press);
    if (press.handled) return true;
    // A key press of a button is a tap on its middle, so it takes the same road as a click.
    return key_focus_.key(code, bus.get(), [this](Point p) {
        // Both halves of the tap are queued in order and delivered together at the start of the
        // next frame.
        event_handler_->deferTouch({TouchRecord::Type::TOUCH_BEGIN, p, 0, 0});
        event_handler_->deferTouch({TouchRecord::Type::TOUCH_END, p, 0, 0});
    });
}

bool App::wheel(double lines, Point at) {
    if (!listening_) return false;
    WheelMove move{lines, at.x, at.y};
    EventDispatch::sharedInstance()->dispatch(WheelMove::EVENT, &move);
    return move.handled;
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
