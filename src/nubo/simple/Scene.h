#pragma once

#include "nubo/simple/ScreenFit.h"
#include "nubo/simple/SimpleNode.h"

namespace nubo {

class App;

// The one full-screen node the app shows; everything inside is laid out in nominal points.
class Scene : public SimpleNode {
public:
    // Called by App::setScene once the sprite is on the app's display root. Overrides build
    // their content here and call this first.
    virtual void addedToApp(App& app, const ScreenFit& screen);
    // The application is about to go inactive (focus lost, minimised, sent to the background).
    virtual void focusLost() {}

    App* app() const { return app_; }
    const ScreenFit& screen() const { return screen_; }

private:
    App* app_ = nullptr;
    ScreenFit screen_;
};

} // namespace nubo
