#pragma once

#include <string>
#include <vector>

#include "nubo/platform/host/Host.h"

namespace nubo {

// A host without an operating system: a fixed screen size, a chosen manufacturer text,
// and a record of the keep-awake and exit requests.
class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(int width = 480, int height = 320, std::string manufacturer = "Headless");

    ScreenSize fullScreenSize() const override { return size_; }
    std::string manufacturer() const override { return manufacturer_; }
    void keepAwake(bool on) override { keep_awake_calls.push_back(on); }
    void exit() override { ++exit_calls; }
    void setPointerToChildren(bool on) override { pointer_to_children = on; }
    void setTextInput(bool on) override { text_input = on; }
    void sceneShown(const std::string& kind) override { scenes_shown.push_back(kind); }

    void setSize(int width, int height) { size_ = {width, height}; }
    void setManufacturer(std::string text) { manufacturer_ = std::move(text); }

    std::vector<bool> keep_awake_calls;
    int exit_calls = 0;
    bool pointer_to_children = false;
    bool text_input = false;
    std::vector<std::string> scenes_shown;

private:
    ScreenSize size_;
    std::string manufacturer_;
};

} // namespace nubo
