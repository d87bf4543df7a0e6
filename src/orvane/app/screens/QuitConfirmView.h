#pragma once

#include <memory>

#include "nubo/platform/display/Clip.h"
#include "nubo/simple/SimpleNode.h"

namespace orvane {

// The title's question before the game closes: Stay (or Escape) puts the title back, Quit ends
// the application. Takes all input while it is up.
class QuitConfirmView : public nubo::SimpleNode {
public:
    QuitConfirmView(double stage_width, double stage_height, std::function<void()> on_stay);
    ~QuitConfirmView() override;

    // Called once the view is its holder's child node and its container is in place.
    void addedToScene() override;
    void stay();
    void quit();
    void dispose() override;

    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }

private:
    double width_;
    double height_;
    std::function<void()> on_stay_;
    std::shared_ptr<nubo::Clip> clip_;
    bool bus_pushed_ = false;
    bool done_ = false;
};

} // namespace orvane
