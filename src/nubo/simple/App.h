#pragma once

#include <memory>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/host/TouchRecord.h"
#include "nubo/simple/ScreenFit.h"
#include "nubo/utils/EventHandler.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/KeyFocus.h"

namespace nubo {

class Scene;

// The application shell: fits the layout to the screen, runs the frame, holds the touch
// records of the runtime back until the start of the next frame, and holds the one current
// scene and the app-wide scheduler. The runtime loop drives it through start(), frame() and
// input().
class App {
public:
    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App* sharedInstance();
    // The screen fit chosen at start.
    static const ScreenFit& screen();

    // Initialisation, once the display surface exists: fit, button hook, then begin().
    virtual void start(std::shared_ptr<Stage> stage);
    virtual ScreenFit getScreenFit(const std::shared_ptr<Stage>& stage);
    virtual void begin() {}
    virtual void setScene(std::shared_ptr<Scene> scene);
    // The stage changed size: fits the layout to it again (screenChanged does the rest).
    void refit();
    // One frame of work: input, the app scheduler, the scene.
    virtual void onFrame();
    // Stops listening and lets the current scene go.
    virtual void dispose();

    // Runtime entry points.
    void frame();
    // Delivered at the start of the next frame, to the bus on top then.
    void input(const TouchRecord& touch);
    // A key goes to the KEY_DOWN listeners of the bus on top; what none of them takes moves or
    // presses the keyboard focus. True when something took it.
    bool keyDown(int code);
    // A wheel turn at a stage point, to the WHEEL listeners of the bus on top.
    bool wheel(double lines, Point at);
    KeyFocus& keyFocus() { return key_focus_; }

    EventHandler& eventHandler() { return *event_handler_; }
    FrameDispatch& enterFrame() { return *enter_frame_; }
    const std::shared_ptr<Scene>& scene() const { return scene_; }
    const std::shared_ptr<Stage>& stage() const { return stage_; }
    // What the app shows; scenes are added here, above anything the runtime put on the stage.
    const std::shared_ptr<DisplayContainer>& root() const { return root_; }
    bool started() const { return started_; }

    // Lets display objects take pointer events themselves (typed text input only).
    bool pointerToChildren() const { return pointer_to_children_; }
    void setPointerToChildren(bool on);

protected:
    // Given the fit for the stage's new size; the base takes it as the app's screen.
    virtual void screenChanged(const ScreenFit& fit);
    static void setScreen(const ScreenFit& fit);

private:
    std::unique_ptr<EventHandler> event_handler_;
    std::shared_ptr<FrameDispatch> enter_frame_;
    std::shared_ptr<Scene> scene_;
    std::shared_ptr<Stage> stage_;
    std::shared_ptr<DisplayContainer> root_;
    KeyFocus key_focus_;
    bool started_ = false;
    bool listening_ = false;
    bool pointer_to_children_ = false;
};

} // namespace nubo
