#pragma once

#include <memory>
#include <string>

#include "orvane/app/overlays/SlideUpView.h"

namespace orvane {

// The credits page: a scrolling page from the art library with terms the player can expand and
// collapse, and a button that starts an e-mail to the game's feedback address.
class AboutView : public SlideUpView {
public:
    // The terms clip of this build and the platform word in the feedback subject.
    static const char* termsSymbol();
    static const char* platformWord();
    // What this build is made with, for the credits' "Built with" line: the browser build
    // shapes text and fetches without Pango or libcurl.
    static const char* builtWith();
    static constexpr double TERMS_X = -314;
    static constexpr double TERMS_Y = 382;
    // The volume strip's top-left corner on the page, between the credits and the terms: a
    // part of the page, so it keeps its full size at 480 x 320 and scrolls with the rest.
    static constexpr double VOLUME_X = -200;
    static constexpr double VOLUME_Y = 284;

    explicit AboutView(std::shared_ptr<nubo::Scene> scene, std::shared_ptr<nubo::SimpleNode> holder = nullptr);

    void expandTerms();
    void collapseTerms();
    void sendFeedback();
    // "mailto:" + the address + the subject naming this build's platform.
    static std::string feedbackUrl();

    bool expanded() const { return expanded_; }
    double top() const { return top_; }
    const std::shared_ptr<nubo::Clip>& content() const { return content_; }
    const std::shared_ptr<nubo::Clip>& terms() const { return terms_; }
    const std::shared_ptr<class VolumeControl>& volume() const { return volume_; }

protected:
    void addedToScene() override;
    void scrolled(double inner_y) override;

private:
    void placeFeedback();
    void showToggle(bool can_expand);
    void setExtent();

    std::shared_ptr<nubo::Clip> content_;
    std::shared_ptr<nubo::Clip> terms_;
    std::shared_ptr<nubo::DisplayObject> arrow_;
    std::shared_ptr<class VolumeControl> volume_;
    bool expanded_ = false;
    double top_ = 20;
};

} // namespace orvane
