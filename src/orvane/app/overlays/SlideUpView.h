#pragma once

#include <memory>
#include <string>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/simple/Scene.h"
#include "nubo/simple/SimpleNode.h"

namespace nubo {
class ScrollBehaviour;
class TouchArea;
} // namespace nubo

namespace orvane {

// What the title's overlays have in common: a 568-wide clip centred on the stage with its close
// button 20 points from the right edge of the screen, a fresh event bus while it is up (only its
// own controls react), a slide up from the bottom edge and back down on close. The scrolling
// ones add a clipped list under the header driven by a ScrollBehaviour.
class SlideUpView : public nubo::SimpleNode {
public:
    static constexpr double CLIP_WIDTH = 568;
    static constexpr int SLIDE_FRAMES = 8;
    // The scroll area starts below the header strip.
    static constexpr double LIST_TOP = 30;
    // Points a list moves for one line of a wheel turn.
    static constexpr double WHEEL_LINE = 16;

    // `holder` is the node that has this view as its child (the scene when none).
    SlideUpView(std::shared_ptr<nubo::Scene> scene, std::shared_ptr<nubo::SimpleNode> holder);
    ~SlideUpView() override;

    // Slides out, then gives the input back and leaves its holder. Only the first call counts.
    void doClose();

    void onFrame() override;
    void dispose() override;

    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }
    bool closing() const { return closing_; }
    bool isOpen() const { return bus_pushed_; }
    // The scrolling list, when the view has one.
    const std::shared_ptr<nubo::DisplayContainer>& outer() const { return outer_; }
    const std::shared_ptr<nubo::DisplayContainer>& inner() const { return inner_; }
    const std::shared_ptr<nubo::ScrollBehaviour>& scroll() const { return scroll_; }

protected:
    double stageWidth() const;
    double stageHeight() const;
    const nubo::ScreenFit& screen() const { return screen_; }

    // Makes the clip, adds it, pushes the bus and binds btn_close. Null when the art is missing.
    std::shared_ptr<nubo::Clip> openClip(const std::string& symbol);
    // The clipped outer container at LIST_TOP with the moving inner one, and the scroll over it.
    void makeScrollList();
    // The inner container follows the offset; subclasses add to it.
    virtual void scrolled(double inner_y) { (void)inner_y; }
    void slideIn();

private:
    std::weak_ptr<nubo::Scene> scene_;
    std::weak_ptr<nubo::SimpleNode> holder_;
    nubo::ScreenFit screen_;
    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<nubo::DisplayContainer> outer_;
    std::shared_ptr<nubo::DisplayContainer> inner_;
    std::shared_ptr<nubo::TouchArea> area_;
    std::shared_ptr<nubo::ScrollBehaviour> scroll_;
    bool bus_pushed_ = false;
    bool closing_ = false;
};

} // namespace orvane
