#pragma once

#include <functional>
#include <string>

#include "nubo/platform/host/Host.h"

namespace nubo {

// The host of the desktop runtime (window or headless): the picture size chosen at start, a
// desktop maker text, keep-awake handed to the runtime, and an exit request the loop honours
// after the current frame.
class RuntimeHost final : public Host {
public:
    RuntimeHost(int width, int height, std::string manufacturer = "Desktop")
        : size_{width, height}, manufacturer_(std::move(manufacturer)) {}

    ScreenSize fullScreenSize() const override { return size_; }
    std::string manufacturer() const override { return manufacturer_; }
    void keepAwake(bool on) override {
        keep_awake_ = on;
        if (on_keep_awake) on_keep_awake(on);
    }
    void exit() override { exit_requested_ = true; }
    void setTextInput(bool on) override {
        text_input_ = on;
        if (on_text_input) on_text_input(on);
    }
    void sceneShown(const std::string& kind) override {
        if (on_scene_shown) on_scene_shown(kind);
    }

    // The window's new size after a resize or a full-screen change.
    void setSize(int width, int height) { size_ = {width, height}; }
    bool exitRequested() const { return exit_requested_; }
    bool keepingAwake() const { return keep_awake_; }
    bool textInputOn() const { return text_input_; }
    std::function<void(bool)> on_keep_awake;
    std::function<void(bool)> on_text_input;
    std::function<void(const std::string&)> on_scene_shown;

private:
    ScreenSize size_;
    std::string manufacturer_;
    bool keep_awake_ = false;
    bool exit_requested_ = false;
    bool text_input_ = false;
};

} // namespace nubo
