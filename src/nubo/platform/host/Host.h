#pragma once

#include <memory>
#include <string>

namespace nubo {

// What the shell needs from the operating system around it. The SDL runtime and the
// headless runner each provide one; application events (activate, deactivate, back key)
// go the other way, as calls the runtime loop makes on the app.
class Host {
public:
    struct ScreenSize {
        int width = 0;
        int height = 0;
    };

    virtual ~Host() = default;

    // The size of the whole screen in device pixels (the window size on the desktop).
    virtual ScreenSize fullScreenSize() const = 0;
    // The device maker text; contains "iOS" or "Android" on phones.
    virtual std::string manufacturer() const = 0;
    // Keep the screen from dimming or locking while the game runs.
    virtual void keepAwake(bool on) = 0;
    // Ends the application at once (back key); the runtime loop returns after this frame.
    virtual void exit() = 0;
    // Let display objects take pointer events directly (text input); off by default.
    virtual void setPointerToChildren(bool /*on*/) {}
    // Show or hide the text keyboard while an input field has focus (desktop: typed-text events).
    virtual void setTextInput(bool /*on*/) {}
    // The app shows another scene, by kind ("loading", "title", "game"): the page around a
    // browser build tells its scripts.
    virtual void sceneShown(const std::string& /*kind*/) {}

    // The process-wide host (a HeadlessHost of 480 x 320 unless one was set).
    static Host& current();
    static void setCurrent(std::shared_ptr<Host> host);
};

} // namespace nubo
