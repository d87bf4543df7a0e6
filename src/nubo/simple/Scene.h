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
    // A fresh scene of the same kind for a screen of another size, laid out anew by its
    // addedToApp; null (the default) keeps this one, drawn at the new scale with its layout.
    virtual std::shared_ptr<Scene> remake() { return nullptr; }
    // The screen changed and this scene stays: it is drawn at the fit's display scale.
    void refitted(const ScreenFit& screen);
    // The application is about to go inactive (focus lost, minimised, sent to the background).
    virtual void focusLost() {}

    App* app() const { return app_; }
    const ScreenFit& screen() const { return screen_; }

private:
    App* app_ = nullptr;
    ScreenFit screen_;
};

} // namespace nubo
