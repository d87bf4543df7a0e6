#pragma once

namespace nubo {

// The application shell: owns the current scene, the app-wide scheduler and the deferred input.
class App {
public:
    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App* sharedInstance();
};

} // namespace nubo
