/*
 * Remembers a scene's app and screen fit, and scales its sprite from nominal points to device
 * pixels.
 */
#include "nubo/simple/Scene.h"

namespace nubo {

void Scene::addedToApp(App& app, const ScreenFit& screen) {
    app_ = &app;
    screen_ = screen;
    sprite()->setScale(screen.display_scale_factor);
}

void Scene::refitted(const ScreenFit& screen) {
    screen_ = screen;
    sprite()->setScale(screen.display_scale_factor);
}

} // namespace nubo
